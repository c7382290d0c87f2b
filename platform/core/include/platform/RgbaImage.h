#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct Resource;

// A picture as 32-bit pixels, row after row, each 0xAARRGGBB (alpha 0 is transparent).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Decodes an XPM picture (its C source, as the icon is kept). Colours are "#RRGGBB", "#RGB" or
// "None". Raises an Exception naming the resource when it is not such a picture.
RgbaImage DecodeXpm(const Resource& resource);

}  // namespace platform
