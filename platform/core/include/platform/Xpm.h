#pragma once

#include "platform/RgbaImage.h"

namespace platform {

struct Resource;

// Decodes an XPM picture (its C source, as the icon is kept). Colours are "#RRGGBB", "#RGB" or
// "None". Raises an Exception naming the resource when it is not such a picture.
RgbaImage DecodeXpm(const Resource& resource);

}  // namespace platform
