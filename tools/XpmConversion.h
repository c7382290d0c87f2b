#pragma once

#include <string>
#include <vector>

#include "platform/Xpm.h"

// What the icon tools share. An icon image is named on their command line by an XPM file and a
// whole factor it is scaled up by ("MAINICON.xpm 4" is the 32-pixel picture at 128): pixel art
// is enlarged only so, each pixel a square of factor by factor pixels of its own colour, never
// blended; the sizes no whole factor reaches are drawn by hand as XPMs of their own.
struct IconImage {
  platform::RgbaImage image;
  std::string origin;  // names the image in errors: "MAINICON.xpm at 4 times"
};

// Reads and decodes the XPM at `path` and scales it up by `factor` (the text of a number, 1 to 16).
// Raises an Exception naming the file or the factor when either is wrong.
IconImage ReadIconImage(const std::string& path, const std::string& factor);

// Writes `bytes` to `path`; raises an Exception naming the file when it cannot.
void WriteIconFile(const std::string& path, const std::vector<unsigned char>& bytes);
