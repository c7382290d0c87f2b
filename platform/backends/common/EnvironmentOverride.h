#pragma once

#include <optional>
#include <string>

namespace platform {

// Sets an environment variable for as long as this object lives, then gives it back the value
// it had, or none. Only while no other thread reads the environment: it is not thread-safe.
class EnvironmentOverride {
 public:
  EnvironmentOverride(const char* name, const char* value);
  ~EnvironmentOverride();
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace platform
