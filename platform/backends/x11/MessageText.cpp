/*
 * Draws a message's ready-wrapped lines and answers where each character was drawn. CharacterBox
 * works from the same position, line height and font as draw, so the two agree. The layout is
 * built anew for each question, and so follows the widget if it moves.
 */
#include "MessageText.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cmath>

namespace platform::x11 {
namespace {

int Width(const char* text, std::size_t bytes) {
  return static_cast<int>(std::lround(fl_width(text, static_cast<int>(bytes))));
}

DrawnText::Colour ColourOf(Fl_Color colour) {
  unsigned char red = 0, green = 0, blue = 0;
  Fl::get_color(colour, red, green, blue);
  return {red, green, blue};
}

}  // namespace

MessageText::MessageText(int x, int y, int w, int h, const std::string& text, std::vector<std::string_view> lines,
                         Fl_Font font, int size, int line_height, int pixels_per_inch)
    : Fl_Widget(x, y, w, h),
      text_(text),
      lines_(std::move(lines)),
      font_(font),
      size_(size),
      line_height_(line_height),
      pixels_per_inch_(pixels_per_inch) {}

void MessageText::draw() {
  fl_font(font_, size_);
  fl_color(FL_FOREGROUND_COLOR);
  // fl_draw takes the baseline: with a line height of 18 and a descent of 4, the lines sit 14, 32
  // and 50 pixels below y().
  const int ascent = line_height_ - fl_descent();
  for (std::size_t i = 0; i < lines_.size(); ++i)
    fl_draw(lines_[i].data(), static_cast<int>(lines_[i].size()), x(), y() + static_cast<int>(i) * line_height_ + ascent);
}

LaidOutText MessageText::Laid() const {
  return LaidOutText(text_, lines_, x(), y(), line_height_,
                     [](std::string_view piece) { return Width(piece.data(), piece.size()); }, {});
}

DrawnText::Box MessageText::CharacterBox(int offset) const {
  fl_font(font_, size_);  // measures as drawn
  return Laid().CharacterBox(offset);
}

std::vector<int> MessageText::LineStarts() const { return Laid().LineStarts(); }

DrawnText::Style MessageText::TextStyle() const {
  const char* const name = Fl::get_font_name(font_);
  // Pixels become points: 14 pixels at 96 per inch give 14 * 72 / 96 = 10.5. Outside a window, the
  // toolkit's background colour stands in.
  return {name != nullptr ? name : "Sans", static_cast<double>(size_) * 72.0 / pixels_per_inch_, 400,
          ColourOf(FL_FOREGROUND_COLOR), ColourOf(window() != nullptr ? window()->color() : FL_BACKGROUND_COLOR)};
}

}  // namespace platform::x11
