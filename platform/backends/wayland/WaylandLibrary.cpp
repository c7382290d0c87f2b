// The Wayland backend's entry point as a library of its own (see platform/seam/BackendLibrary.h).
#include "WaylandBackend.h"
#include "platform/seam/BackendLibrary.h"

extern "C" ARRAYS_BACKEND_ENTRY const char ArraysBackendStamp[] = ARRAYS_BACKEND_STAMP("wayland");

extern "C" ARRAYS_BACKEND_ENTRY void ArraysConnectBackend(const platform::ApplicationIdentity& identity,
                                                          std::unique_ptr<platform::Backend>& backend,
                                                          std::string& why) {
  static_assert(std::is_same_v<decltype(ArraysConnectBackend), platform::ConnectBackendFunction>);
  backend = platform::wayland::ConnectWaylandBackend(identity, why);
}
