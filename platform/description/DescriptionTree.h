#pragma once

#include <string>
#include <vector>

namespace platform {

// A window description as read, before anything is created from it.
struct DescriptionValue {
  enum class Kind { kInteger, kString, kIdentifier, kSet } kind = Kind::kInteger;
  long long integer = 0;
  std::string text;                // the string, or the identifier
  std::vector<std::string> items;  // the identifiers of a set
  std::string source;              // the value as written, for messages
};

struct DescriptionProperty {
  std::string key;
  DescriptionValue value;
  int line = 0;
};

struct DescriptionObject {
  std::string name;
  std::string class_name;
  int line = 0;
  std::vector<DescriptionProperty> properties;
  std::vector<DescriptionObject> children;
};

}  // namespace platform
