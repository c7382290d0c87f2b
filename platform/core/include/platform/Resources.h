#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// A file compiled into the program (see embed_resources in the build).
struct Resource {
  std::string_view name;    // what the program looks it up by, e.g. "TForm1" or "MAINICON"
  std::string_view origin;  // the file it came from, without folder or extension, e.g. "Unit1"
  std::string_view bytes;
};

// Registers a resource at start-up; one object per embedded file.
class ResourceRegistration {
 public:
  ResourceRegistration(const char* name, const char* origin, const unsigned char* bytes, std::size_t size);
};

// Raises EResourceNotFound, naming the resource, when nothing is registered under that name.
const Resource& FindEmbeddedResource(std::string_view name);
// nullptr when nothing is registered under that name.
const Resource* LookupResource(std::string_view name) noexcept;

}  // namespace platform
