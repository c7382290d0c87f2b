#pragma once

#include <string>

namespace platform::win32 {

// Raises an Exception "`what`: <the system's own text for GetLastError()>", for a Windows call
// that failed. `what` says what could not be done, e.g. "Cannot create the main window".
[[noreturn]] void ThrowLastError(const std::string& what);

}  // namespace platform::win32
