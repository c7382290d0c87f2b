#include "PendingException.h"

namespace platform::win32 {
namespace {
// One GUI thread: the message loop and every window procedure run on it.
std::exception_ptr pending;
}  // namespace

void PendingException::Keep(std::exception_ptr failure) noexcept {
  // The first failure is the one to report; a later one is most often a consequence of it.
  if (!pending) pending = std::move(failure);
}

void PendingException::Rethrow() {
  if (!pending) return;
  std::exception_ptr failure = std::move(pending);
  pending = nullptr;
  std::rethrow_exception(failure);
}

}  // namespace platform::win32
