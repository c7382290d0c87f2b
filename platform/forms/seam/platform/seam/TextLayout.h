#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/seam/Backend.h"

// Sizes and text layout shared by the forms layer and every backend, so that a window, a
// message and a terminal box follow the same rules.

namespace platform {

// value * numerator / denominator, rounded half away from zero.
int Scale(int value, int numerator, int denominator);

// Sizes in this library are given for a screen of 96 pixels per inch; this is the same size on
// a screen of `pixels_per_inch`.
constexpr int kDesignPixelsPerInch = 96;
int ScaleFrom96(int pixels, int pixels_per_inch);

// The height of text, in pixels at 96 pixels per inch, where nothing else gives one.
constexpr int kDefaultTextPixels = 14;

// `layout` on a screen of `pixels_per_inch`: every size, and every place inside the window,
// scaled from the layout's density; the window's corner as it is; the text's size scaled too,
// or the default one at that density. The one step from design to screen: each backend takes
// it once, at the density of the screen it shows the window on.
WindowLayout ScaledLayout(const WindowLayout& layout, int pixels_per_inch);

// Greedy word wrap of every line of `text` to `width`, each piece measured with `measure`
// (pixels in a window, character cells in a terminal). A line breaks after the last space that
// fits; a word wider than the line is broken between characters (never inside a UTF-8
// sequence). A line feed ends the line before it, so a text that ends in one has no empty line
// after it (as the system's own message boxes show it); an empty text is one empty line. Every
// byte of the text but the line feeds ends up in exactly one line, in order.
using TextMeasure = std::function<int(std::string_view)>;
std::vector<std::string_view> WrapText(std::string_view text, int width, const TextMeasure& measure);

// Character cells a UTF-8 text takes, one a character.
int Cells(std::string_view text);

}  // namespace platform
