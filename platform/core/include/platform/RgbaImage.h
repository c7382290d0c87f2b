#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// A picture as 32-bit pixels, row after row, each 0xAARRGGBB (alpha 0 is transparent).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

}  // namespace platform
