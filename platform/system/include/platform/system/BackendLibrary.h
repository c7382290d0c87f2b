#pragma once

#include <memory>
#include <string>

#include "platform/seam/Backend.h"

// A backend built as a module, a plugin that the system library loads when it picks that
// backend. Its one entry point, found by name:
//
//   extern "C" ARRAYS_BACKEND_ENTRY void ArraysConnectBackend(const platform::ApplicationIdentity&,
//                                                             std::unique_ptr<platform::Backend>&,
//                                                             std::string& why);
//
// fills in the backend, or leaves it empty and says why (as ConnectBackend's reasons read).
// Beside it each carries its stamp, which the system library compares with the one it expects
// before it calls anything:
//
//   extern "C" ARRAYS_BACKEND_ENTRY const char ArraysModuleStamp[] = ARRAYS_MODULE_STAMP("x11");
//
// the program's version, the interface below, and which backend the library is.

#define ARRAYS_BACKEND_ENTRY __attribute__((visibility("default")))

// Raised whenever Backend, ApplicationIdentity, WindowLayout or the entry point change: a library
// built against another interface is not called.
#define ARRAYS_BACKEND_INTERFACE "2"
// ARRAYS_VERSION is the program's version, given by the build.
#define ARRAYS_MODULE_STAMP(kind) "arrays " ARRAYS_VERSION ", backend interface " ARRAYS_BACKEND_INTERFACE ", " kind

namespace platform {

using ConnectBackendFunction = void(const ApplicationIdentity& identity, std::unique_ptr<Backend>& backend,
                                    std::string& why);
inline constexpr char kConnectBackendSymbol[] = "ArraysConnectBackend";
inline constexpr char kModuleStampSymbol[] = "ArraysModuleStamp";

}  // namespace platform
