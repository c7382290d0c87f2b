#pragma once

#include <exception>
#include <utility>

namespace platform::win32 {

// Windows calls a window procedure from inside its own code (DispatchMessage, SendMessage,
// CreateWindowEx, ...), whose frames carry no unwind information for C++: an exception must not
// leave a window procedure. Every procedure of this backend runs its work through Guard, which
// keeps what escapes, and the backend's own code rethrows it with Rethrow once Windows has
// returned to it (after each dispatched message and each call that may run a procedure).
class PendingException {
 public:
  template <class Work, class Result>
  static Result Guard(Work&& work, Result if_failed) noexcept {
    try {
      return std::forward<Work>(work)();
    } catch (...) {
      Keep(std::current_exception());
      return if_failed;
    }
  }

  // Rethrows the exception kept since the last call, if any.
  static void Rethrow();

 private:
  static void Keep(std::exception_ptr failure) noexcept;
};

}  // namespace platform::win32
