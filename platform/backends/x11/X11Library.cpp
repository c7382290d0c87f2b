// The X11 backend's entry point, as a module (see platform/system/BackendLibrary.h).
#include "X11Backend.h"
#include "platform/system/BackendLibrary.h"

extern "C" ARRAYS_BACKEND_ENTRY const char ArraysModuleStamp[] = ARRAYS_MODULE_STAMP("x11");

extern "C" ARRAYS_BACKEND_ENTRY void ArraysConnectBackend(const platform::ApplicationIdentity& identity,
                                                          std::unique_ptr<platform::Backend>& backend,
                                                          std::string& why) {
  // A C-linkage name carries no parameter types, so a signature that drifted from
  // ConnectBackendFunction could go unnoticed by name; this stops the build instead.
  static_assert(std::is_same_v<decltype(ArraysConnectBackend), platform::ConnectBackendFunction>);
  // A failed connection leaves the caller's backend null, with the reason in why.
  backend = platform::x11::ConnectX11Backend(identity, why);
}
