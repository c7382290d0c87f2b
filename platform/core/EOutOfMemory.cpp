/*
 * Once InstallOutOfMemoryHandler has run, a failed operator new throws EOutOfMemory, whose message
 * is a literal.
 */
#include "platform/EOutOfMemory.h"

EOutOfMemory::EOutOfMemory() noexcept : Exception(Literal{"Out of memory"}) {}

const char* EOutOfMemory::what() const noexcept { return Exception::what(); }

namespace platform {

void InstallOutOfMemoryHandler() noexcept {
  std::set_new_handler([] { throw EOutOfMemory(); });
}

}  // namespace platform
