/*
 * Cuts a text into pieces by listing sorted cut offsets and finding the two around a given offset.
 * At clamps the offset, has Boundaries build the list and searches it; Before and After go through
 * At twice, the second time from just outside the piece found. No list is kept between calls, so a
 * walk through a long text scans it again at each step.
 */
#include "TextBoundaries.h"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace platform {

TextBoundaries::TextBoundaries(std::u32string text, std::vector<int> line_starts)
    : text_(std::move(text)), line_starts_(std::move(line_starts)) {}

// A mark needs a letter or digit directly on both sides: in "1..5" neither full stop is inside a
// word.
bool TextBoundaries::InWord(int offset) const {
  if (offset < 0 || offset >= Length()) return false;
  const auto alphanumeric = [this](int at) { return at >= 0 && at < Length() && g_unichar_isalnum(text_[at]); };
  if (alphanumeric(offset)) return true;
  const char32_t c = text_[offset];
  return (c == U'.' || c == U',' || c == U'\'') && alphanumeric(offset - 1) && alphanumeric(offset + 1);
}

// The line feed is left out so that the backward scan for a sentence's punctuation stops at it: in
// "a.\n b" a sentence starts at 3, after the feed, and not again at 4.
bool TextBoundaries::Blank(int offset) const {
  return offset >= 0 && offset < Length() && text_[offset] != U'\n' && g_unichar_isspace(text_[offset]);
}

std::vector<int> TextBoundaries::Boundaries(Kind kind) const {
  const int length = Length();
  std::vector<int> found{0};
  switch (kind) {
    case Kind::kCharacter:
      for (int at = 1; at < length; ++at) found.push_back(at);
      break;
    case Kind::kWordStart:
    case Kind::kWordEnd:
      for (int at = 1; at < length; ++at) {
        const bool start = InWord(at) && !InWord(at - 1);
        const bool end = InWord(at - 1) && !InWord(at);
        if (kind == Kind::kWordStart ? start : end) found.push_back(at);
      }
      break;
    case Kind::kSentenceStart:
    case Kind::kSentenceEnd:
      for (int at = 1; at < length; ++at) {
        // A sentence starts after a line feed, or after a full stop and the blanks that follow it.
        bool starts = text_[at - 1] == U'\n';
        if (!starts && !Blank(at) && Blank(at - 1)) {
          int before = at - 1;
          while (Blank(before)) --before;
          starts = before >= 0 && (text_[before] == U'.' || text_[before] == U'!' || text_[before] == U'?');
        }
        if (!starts) continue;
        if (kind == Kind::kSentenceStart) {
          found.push_back(at);
        } else {  // where the sentence before it ends: after its last character that is not blank
          // In "Hi. Yo" the next sentence starts at 4, and stepping back over the blank gives the
          // end 3.
          int end = at;
          while (end > 0 && (Blank(end - 1) || text_[end - 1] == U'\n')) --end;
          found.push_back(end);
        }
      }
      break;
    case Kind::kLineStart:
      for (const int start : line_starts_)
        if (start > 0 && start < length) found.push_back(start);
      break;
    // "ab\ncd" with line starts 0 and 3 gives 0, 2 and 5; a wrapped line has no feed and ends
    // where the next one starts.
    case Kind::kLineEnd:
      // A line ends before the line feed that ends it: the feed starts the piece of the next.
      for (const int start : line_starts_)
        if (start > 0 && start <= length) found.push_back(text_[start - 1] == U'\n' ? start - 1 : start);
      if (length > 0 && text_[length - 1] == U'\n') found.push_back(length - 1);  // the last line's
      break;
    case Kind::kParagraph:
      for (int at = 1; at < length; ++at)
        if (text_[at - 1] == U'\n') found.push_back(at);
      break;
  }
  found.push_back(length);
  // At's binary search needs order, and a repeated offset would only add an empty piece: two line
  // feeds in a row give the same sentence end twice, and an empty text gives 0 twice.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

TextBoundaries::Piece TextBoundaries::At(Kind kind, int offset) const {
  const int length = Length();
  offset = std::clamp(offset, 0, length);
  // Past this return the offset is below the length, which is the last boundary, so the search
  // finds one above it and never yields end().
  if (offset == length) return {length, length};
  const std::vector<int> boundaries = Boundaries(kind);
  const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), offset);  // never the first
  return {*(after - 1), *after};
}

TextBoundaries::Piece TextBoundaries::Before(Kind kind, int offset) const {
  const Piece at = At(kind, offset);
  if (at.start == 0) return {0, 0};
  // From the end of the text, where At gives an empty piece, this reaches the last piece.
  return At(kind, at.start - 1);
}

TextBoundaries::Piece TextBoundaries::After(Kind kind, int offset) const {
  const Piece at = At(kind, offset);
  return At(kind, at.end);
}

}  // namespace platform
