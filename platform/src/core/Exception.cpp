/*
 * Supplies exception texts and turns failed allocations into EOutOfMemory.
 */
#include "platform/Exception.h"

#include "platform/EOutOfMemory.h"

Exception::Exception(const AnsiString& message) : message_(message) {}

// A literal takes precedence over message_, so the out-of-memory text needs no allocation when
// memory has run out.
const char* Exception::what() const noexcept { return literal_ != nullptr ? literal_ : message_.c_str(); }

EOutOfMemory::EOutOfMemory() noexcept : Exception(Literal{"Out of memory"}) {}

const char* EOutOfMemory::what() const noexcept { return Exception::what(); }

namespace platform {

void InstallOutOfMemoryHandler() noexcept {
  std::set_new_handler([] { throw EOutOfMemory(); });
}

}  // namespace platform
