/*
 * Keeps a process-wide map of embedded files, filled by ResourceRegistration constructors and read
 * by the two lookups. The map is created on first use, so registrations running during start-up
 * find it ready in whatever order they come.
 */
#include "platform/Resources.h"

#include <map>

#include "platform/EResourceNotFound.h"

namespace platform {
namespace {

std::map<std::string_view, Resource, std::less<>>& Registry() {
  static std::map<std::string_view, Resource, std::less<>> resources;
  return resources;
}

}  // namespace

ResourceRegistration::ResourceRegistration(const char* name, const char* origin, const unsigned char* bytes,
                                           std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  // Key and views point at the caller's memory, which must outlive every lookup. A repeated name
  // replaces the earlier entry.
  Registry().insert_or_assign(name, Resource{name, origin, text});
}

const Resource* LookupResource(std::string_view name) noexcept {
  const auto& resources = Registry();
  const auto found = resources.find(name);
  return found != resources.end() ? &found->second : nullptr;
}

const Resource& FindEmbeddedResource(std::string_view name) {
  if (const Resource* resource = LookupResource(name)) return *resource;
  throw EResourceNotFound(AnsiString("Resource \"") + AnsiString(name) + "\" is not compiled into the program");
}

}  // namespace platform
