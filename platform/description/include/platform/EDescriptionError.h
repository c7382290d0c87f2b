#pragma once

#include "platform/Exception.h"

// A window description cannot be read or applied; the message gives its origin and line.
class EDescriptionError : public Exception {
 public:
  using Exception::Exception;
};
