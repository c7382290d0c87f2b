/*
 * Turns character offsets in a message's UTF-8 text into pixel boxes, and its wrapped lines into
 * the offsets they start at. Offsets count code points while lines are views into the text, so
 * both queries go through byte positions, found by subtracting the text's data pointer from a
 * line's. This holds only while the string stays alive and unchanged.
 */
#include "LaidOutText.h"

#include <utility>

namespace platform {
namespace {

bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

LaidOutText::LaidOutText(const std::string& text, std::vector<std::string_view> lines, int x, int y, int line_height,
                         Measure width, Style style)
    : text_(text), lines_(std::move(lines)), x_(x), y_(y), line_height_(line_height), width_(std::move(width)),
      style_(std::move(style)) {}

// Counting starts at -1 so that the first character is number 0: in "éa", offset 1 gives byte 2. A
// negative offset matches nothing and gives the text's length.
std::size_t LaidOutText::ByteOf(int offset) const {
  std::size_t byte = 0;
  for (int seen = -1; byte < text_.size(); ++byte)
    if (StartsCharacter(text_[byte]) && ++seen == offset) return byte;
  return text_.size();
}

DrawnText::Box LaidOutText::CharacterBox(int offset) const {
  const std::size_t byte = ByteOf(offset);
  // The last line that starts at or before the character holds it, or ends just before it
  // (a line feed, not drawn).
  std::size_t line = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (static_cast<std::size_t>(lines_[i].data() - text_.data()) <= byte) line = i;
  const int top = y_ + static_cast<int>(line) * line_height_;
  if (lines_.empty()) return {x_, top, 0, line_height_};
  const std::string_view drawn = lines_[line];
  const std::size_t into = byte - static_cast<std::size_t>(drawn.data() - text_.data());
  if (into >= drawn.size()) return {x_ + width_(drawn), top, 0, line_height_};
  std::size_t length = 1;
  while (into + length < drawn.size() && !StartsCharacter(drawn[into + length])) ++length;
  const int left = width_(drawn.substr(0, into));
  // The difference of two prefix widths, so that each box ends exactly where the next one on the
  // line begins.
  return {x_ + left, top, width_(drawn.substr(0, into + length)) - left, line_height_};
}

std::vector<int> LaidOutText::LineStarts() const {
  std::vector<int> starts;
  int offset = 0;
  std::size_t byte = 0;
  // Byte and offset carry over between lines, so the text is walked once; this needs the lines in
  // text order.
  for (const std::string_view line : lines_) {
    const auto start = static_cast<std::size_t>(line.data() - text_.data());
    for (; byte < start; ++byte)
      if (StartsCharacter(text_[byte])) ++offset;
    starts.push_back(offset);
  }
  return starts;
}

}  // namespace platform
