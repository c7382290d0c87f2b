#pragma once

#include <string>
#include <vector>

#include "platform/RgbaImage.h"

// What the icon tools share: reading INPUT.xpm, decoding its picture, handing it to the tool's
// encoder and writing what that returns to OUTPUT. `origin` names the picture in errors.
using XpmEncoder = std::vector<unsigned char> (*)(const platform::RgbaImage& image, const std::string& origin);

// Runs a tool called as `tool INPUT.xpm OUTPUT.extension`. Returns the process status: 0, 1 for
// a failure (said in one line naming the tool and what failed), 2 for a wrong call.
int ConvertXpm(int argc, char** argv, const char* tool, const char* extension, XpmEncoder encode);
