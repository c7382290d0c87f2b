#pragma once

#include <string>
#include <vector>

namespace platform {

struct Resource;

// The lines of an XPM picture (the quoted strings of its C source), checked against its header
// line. Raises an Exception naming the resource when it is not a well-formed XPM picture.
std::vector<std::string> XpmLines(const Resource& resource);

}  // namespace platform
