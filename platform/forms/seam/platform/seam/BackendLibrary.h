#pragma once

#include <memory>
#include <string>

#include "platform/seam/Backend.h"

// A backend built as a library of its own, which the system library loads when it picks that
// backend. Its one entry point, found by name:
//
//   extern "C" ARRAYS_BACKEND_ENTRY void ArraysConnectBackend(const platform::ApplicationIdentity&,
//                                                             std::unique_ptr<platform::Backend>&,
//                                                             std::string& why);
//
// fills in the backend, or leaves it empty and says why (as ConnectBackend's reasons read).

#define ARRAYS_BACKEND_ENTRY __attribute__((visibility("default")))

namespace platform {

using ConnectBackendFunction = void(const ApplicationIdentity& identity, std::unique_ptr<Backend>& backend,
                                    std::string& why);
inline constexpr char kConnectBackendSymbol[] = "ArraysConnectBackend";

}  // namespace platform
