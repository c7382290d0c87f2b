/*
 * Scales a design-time window layout to a screen's density and wraps text to a width. Both sizes
 * and default text go through Scale, so they round alike. WrapText splits at line feeds and asks
 * LongestFit for the widest prefix of each overlong piece; the caller's measure sets the unit.
 */
#include "platform/seam/TextLayout.h"

#include <algorithm>

namespace platform {
namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest start of `line` that fits `width`, at a character boundary; at least one
// character, so that every call makes progress.
std::size_t LongestFit(std::string_view line, int width, const TextMeasure& measure) {
  // Binary search on byte count; it relies on a longer prefix never measuring narrower.
  std::size_t low = 0;
  std::size_t high = line.size();
  while (low < high) {
    // Rounds up: with low 3 and high 4, rounding down would pick 3 again and loop forever.
    const std::size_t middle = (low + high + 1) / 2;
    if (measure(line.substr(0, middle)) <= width) low = middle; else high = middle - 1;
  }
  while (low > 0 && low < line.size() && IsContinuationByte(line[low])) --low;
  if (low == 0) {  // not even one character fits: take one anyway
    low = 1;
    while (low < line.size() && IsContinuationByte(line[low])) ++low;
  }
  return low;
}

}  // namespace

int Scale(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  // Division truncates towards zero, so half is added to the magnitude and the sign restored: -5 *
  // 144 / 96 gives -(768 / 96) = -8.
  return static_cast<int>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

int ScaleFrom96(int pixels, int pixels_per_inch) { return Scale(pixels, pixels_per_inch, kDesignPixelsPerInch); }

WindowLayout ScaledLayout(const WindowLayout& layout, int pixels_per_inch) {
  const auto scaled = [&](int value) { return Scale(value, pixels_per_inch, layout.pixels_per_inch); };
  WindowLayout on_screen = layout;
  on_screen.pixels_per_inch = pixels_per_inch;
  on_screen.width = scaled(layout.width);
  on_screen.height = scaled(layout.height);
  // The default is a size at 96 pixels per inch, so the layout's own density must not enter.
  on_screen.font_pixels = layout.font_pixels != 0 ? scaled(layout.font_pixels)
                                                  : ScaleFrom96(kDefaultTextPixels, pixels_per_inch);
  for (ButtonLayout& button : on_screen.buttons) {
    button.left = scaled(button.left);
    button.top = scaled(button.top);
    button.width = scaled(button.width);
    button.height = scaled(button.height);
  }
  return on_screen;
}

int Cells(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

std::vector<std::string_view> WrapText(std::string_view text, int width, const TextMeasure& measure) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> lines;
  if (text.ends_with('\n')) text.remove_suffix(1);  // it ends the last line; no empty one follows
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view rest = text.substr(0, end);
    // Runs once even for an empty line, which still yields a piece.
    do {
      std::size_t take = rest.size();
      if (measure(rest) > width) {
        take = LongestFit(rest, width, measure);
        // Break after the last space that fits, unless the line would start empty.
        const std::size_t space = rest.substr(0, take).rfind(' ');
        // The space stays on the upper line: "ab cd" at 4 cells becomes "ab " and "cd".
        if (space != std::string_view::npos && space > 0) take = space + 1;
      }
      lines.push_back(rest.substr(0, take));
      rest.remove_prefix(take);
    } while (!rest.empty());
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace platform
