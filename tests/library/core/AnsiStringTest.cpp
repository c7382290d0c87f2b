/*
 * Exercises the string class as a plain value: appending, copying, comparing, holding raw bytes,
 * growing and being moved. Each test builds its own strings and shares nothing with the others, so
 * they can run in any order.
 */
#include "platform/AnsiString.h"

#include <gtest/gtest.h>

#include "MessageTexts.h"

TEST(AnsiString, AppendsEveryKindOfPieceInOrder) {
  AnsiString text = "tablica:\n";
  text += AnsiString("0");
  text += " ";
  text += '1';
  // The bracketed part puts a literal on the left of operator+. The expected 19 is 9 bytes for the
  // heading with its newline and 10 for "0 1 2 3 4 ".
  const AnsiString joined = text + AnsiString(" 2") + " 3" + ' ' + ("4" + AnsiString(" "));
  EXPECT_STREQ(joined.c_str(), kOneDimensionalText);
  EXPECT_EQ(joined.Length(), 19);
  EXPECT_STREQ(text.c_str(), "tablica:\n0 1") << "operator+ must not change its left side";
}

TEST(AnsiString, HasValueSemantics) {
  AnsiString original = "abc";
  AnsiString copy = original;
  copy += "def";
  EXPECT_EQ(original, AnsiString("abc"));
  EXPECT_EQ(copy, AnsiString("abcdef"));
  EXPECT_LT(original, copy);
  EXPECT_NE(original, copy);
}

TEST(AnsiString, KeepsEveryByteAsItIs) {
  const AnsiString bytes("\xd9\xab%<&\x7f", 6);
  EXPECT_EQ(bytes.Length(), 6);
  EXPECT_EQ(bytes.View(), std::string_view("\xd9\xab%<&\x7f"));
  EXPECT_STREQ(AnsiString().c_str(), "");
  EXPECT_TRUE(AnsiString(nullptr).IsEmpty());
}

TEST(AnsiString, GrowsPastItsInlineRoomAndAppendsItselfSafely) {
  AnsiString text = "0123456789";
  // Growth must not release the old bytes before they are copied, since they are also the source.
  for (int i = 0; i < 4; ++i) text += text;  // 160 bytes, its own bytes appended each time
  EXPECT_EQ(text.Length(), 160);
  EXPECT_EQ(text.View().substr(150), "0123456789");
  EXPECT_EQ(std::string_view(text.c_str()).size(), 160U) << "terminated where it ends";

  AnsiString moved = std::move(text);
  EXPECT_EQ(moved.Length(), 160);
  EXPECT_TRUE(text.IsEmpty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
  text = moved;
  EXPECT_EQ(text, moved);
  AnsiString small = "short";
  // Moves a long text over a short one; the next assignment goes the other way.
  small = std::move(moved);
  EXPECT_EQ(small.Length(), 160);
  moved = AnsiString("inline again");
  EXPECT_STREQ(moved.c_str(), "inline again");
}
