#pragma once

#include <new>

#include "platform/Exception.h"

// Raised when the free store cannot satisfy a request. It is an Exception, so the entry routine
// and the message loop report it like any other failure, and a std::bad_alloc, so standard code
// that handles exhaustion still recognises it. It allocates nothing itself.
class EOutOfMemory : public Exception, public std::bad_alloc {
 public:
  EOutOfMemory() noexcept;
  const char* what() const noexcept override;
};

namespace platform {
// From now on a failing operator new raises EOutOfMemory instead of a plain std::bad_alloc.
void InstallOutOfMemoryHandler() noexcept;
}  // namespace platform
