/*
 * Copies the old value before overwriting it, and keeps an unset variable apart from one set to
 * empty text.
 */
#include "EnvironmentOverride.h"

#include <cstdlib>

namespace platform {

EnvironmentOverride::EnvironmentOverride(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  setenv(name, value, 1);
}

EnvironmentOverride::~EnvironmentOverride() {
  if (old_) {
    setenv(name_, old_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

}  // namespace platform
