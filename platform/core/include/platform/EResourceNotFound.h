#pragma once

#include "platform/Exception.h"

// A resource the program looks up by name is not compiled into it.
class EResourceNotFound : public Exception {
 public:
  using Exception::Exception;
};
