// The Wayland backend's entry point, as a module (see platform/system/BackendLibrary.h).
#include "WaylandBackend.h"
#include "platform/system/BackendLibrary.h"

// Exports two C-linkage symbols: a stamp made for "wayland", and a function that hands back a
// connected backend, or null with `why` filled in.
extern "C" ARRAYS_BACKEND_ENTRY const char ArraysModuleStamp[] = ARRAYS_MODULE_STAMP("wayland");

extern "C" ARRAYS_BACKEND_ENTRY void ArraysConnectBackend(const platform::ApplicationIdentity& identity,
                                                          std::unique_ptr<platform::Backend>& backend,
                                                          std::string& why) {
  // C linkage leaves parameter types out of the symbol name, so a signature differing from the
  // shared type must fail here, at compile time.
  static_assert(std::is_same_v<decltype(ArraysConnectBackend), platform::ConnectBackendFunction>);
  backend = platform::wayland::ConnectWaylandBackend(identity, why);
}
