#pragma once

#include <string>

namespace platform::win32 {

// Raises an Exception "`what`: <the system's own text for GetLastError()>", for a Windows call
// that failed; where the call set no error, "`what` for a reason the system did not give". `what`
// says what could not be done, e.g. "Cannot create the main window". The caller clears the
// error (SetLastError(ERROR_SUCCESS)) before the call, so that an older one is not reported.
[[noreturn]] void ThrowLastError(const std::string& what);

}  // namespace platform::win32
