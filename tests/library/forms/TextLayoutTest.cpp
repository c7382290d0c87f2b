#include "platform/seam/TextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Wrap(std::string_view text, int width) {
  std::vector<std::string> lines;
  for (const std::string_view line : platform::WrapText(text, width, &platform::Cells)) lines.emplace_back(line);
  return lines;
}

TEST(TextLayout, WrapsEachLineAtTheLastSpaceThatFits) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"abc def", 7, {"abc def"}},                              // exact fit
      {"abc def", 6, {"abc ", "def"}},                          // the space stays with its line
      {"abcdefgh ij", 4, {"abcd", "efgh", " ij"}},              // a longer word is broken
      {"ab   cd", 4, {"ab  ", " cd"}},                          // several spaces
      {"one\n\ntwo", 10, {"one", "", "two"}},                   // empty lines stay
      {"", 10, {""}},
      {"tablica:\n0 1 2 3 4 ", 40, {"tablica:", "0 1 2 3 4 "}},   // trailing space
      {"tablica:\n0 1 2 \n1 2 3 \n", 40, {"tablica:", "0 1 2 ", "1 2 3 "}},  // a trailing line feed ends the last line
      {"one\n\n", 10, {"one", ""}},                            // only the last one: an empty line stays
      {"\n", 10, {""}},
      {"0 1 2 3 4 ", 9, {"0 1 2 3 ", "4 "}},
      {"żółw źdźbło", 6, {"żółw ", "źdźbło"}},                   // counted in characters, not bytes
      {"ääää", 3, {"äää", "ä"}},                                // never inside a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Wrap(c.text, c.width), c.lines);
  }
}

TEST(TextLayout, ALineNarrowerThanOneCharacterStillTakesOneEach) {
  EXPECT_EQ(Wrap("aé", 0), (std::vector<std::string>{"a", "é"}));
}

TEST(TextLayout, SizesScaleFromTheDesignDensityRoundingHalfAwayFromZero) {
  struct Case {
    int value, numerator, denominator, scaled;
  };
  const Case cases[] = {{75, 96, 120, 60}, {32, 144, 120, 38}, {16, 192, 120, 26}, {-13, 96, 120, -10},
                        {5, 1, 2, 3},      {-5, 1, 2, -3},     {0, 7, 3, 0}};
  for (const Case& c : cases) EXPECT_EQ(platform::Scale(c.value, c.numerator, c.denominator), c.scaled);
  EXPECT_EQ(platform::ScaleFrom96(platform::kDefaultTextPixels, 96), 14);
  EXPECT_EQ(platform::ScaleFrom96(platform::kDefaultTextPixels, 120), 18);
}

}  // namespace
