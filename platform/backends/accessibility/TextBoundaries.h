#pragma once

#include <string>
#include <vector>

namespace platform {

// Where a text breaks into characters, words, sentences, lines and paragraphs, as a screen
// reader walks it: each kind of boundary cuts the text into pieces, and a reader asks for the
// piece at an offset, the one before it or the one after it. Offsets count characters.
//
// A word is a run of letters and digits, with a '.', ',' or '\'' between two of them inside it
// ("1.5" is one word); a word's start is where it begins, its end where it ends. A sentence ends
// after '.', '!' or '?' and the blanks after it, or after a line feed. Lines are the drawn ones
// (a line feed or wrapping ends one); a paragraph ends after a line feed. The pieces between
// two starts hold what follows a word or sentence (the blanks, the line feed), as GTK's label
// gives them: "0 " is a word.
class TextBoundaries {
 public:
  enum class Kind { kCharacter, kWordStart, kWordEnd, kSentenceStart, kSentenceEnd, kLineStart, kLineEnd, kParagraph };
  struct Piece {
    int start, end;
  };

  TextBoundaries(std::u32string text, std::vector<int> line_starts);

  // The piece that holds `offset`; empty at the end of the text.
  Piece At(Kind kind, int offset) const;
  Piece Before(Kind kind, int offset) const;
  Piece After(Kind kind, int offset) const;
  int Length() const { return static_cast<int>(text_.size()); }

 private:
  // Every boundary of that kind, in order, with the text's start and end among them.
  std::vector<int> Boundaries(Kind kind) const;
  bool InWord(int offset) const;
  bool Blank(int offset) const;

  std::u32string text_;
  std::vector<int> line_starts_;
};

}  // namespace platform
