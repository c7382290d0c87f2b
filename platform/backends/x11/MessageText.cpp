#include "MessageText.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cmath>

namespace platform::x11 {
namespace {

bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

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
  const int ascent = line_height_ - fl_descent();
  for (std::size_t i = 0; i < lines_.size(); ++i)
    fl_draw(lines_[i].data(), static_cast<int>(lines_[i].size()), x(), y() + static_cast<int>(i) * line_height_ + ascent);
}

std::size_t MessageText::ByteOf(int offset) const {
  std::size_t byte = 0;
  for (int seen = -1; byte < text_.size(); ++byte)
    if (StartsCharacter(text_[byte]) && ++seen == offset) return byte;
  return text_.size();
}

DrawnText::Box MessageText::CharacterBox(int offset) const {
  const std::size_t byte = ByteOf(offset);
  fl_font(font_, size_);  // measures as drawn
  // The last line that starts at or before the character holds it, or ends just before it
  // (a line feed, not drawn).
  std::size_t line = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (static_cast<std::size_t>(lines_[i].data() - text_.data()) <= byte) line = i;
  const int top = y() + static_cast<int>(line) * line_height_;
  if (lines_.empty()) return {x(), top, 0, line_height_};
  const std::string_view drawn = lines_[line];
  const std::size_t into = byte - static_cast<std::size_t>(drawn.data() - text_.data());
  if (into >= drawn.size()) return {x() + Width(drawn.data(), drawn.size()), top, 0, line_height_};
  std::size_t length = 1;
  while (into + length < drawn.size() && !StartsCharacter(drawn[into + length])) ++length;
  const int left = Width(drawn.data(), into);
  return {x() + left, top, Width(drawn.data(), into + length) - left, line_height_};
}

std::vector<int> MessageText::LineStarts() const {
  std::vector<int> starts;
  int offset = 0;
  std::size_t byte = 0;
  for (const std::string_view line : lines_) {
    const auto start = static_cast<std::size_t>(line.data() - text_.data());
    for (; byte < start; ++byte)
      if (StartsCharacter(text_[byte])) ++offset;
    starts.push_back(offset);
  }
  return starts;
}

DrawnText::Style MessageText::TextStyle() const {
  const char* const name = Fl::get_font_name(font_);
  return {name != nullptr ? name : "Sans", static_cast<double>(size_) * 72.0 / pixels_per_inch_, 400,
          ColourOf(FL_FOREGROUND_COLOR), ColourOf(window() != nullptr ? window()->color() : FL_BACKGROUND_COLOR)};
}

}  // namespace platform::x11
