/*
 * Checks how AnsiString joins text, copies and compares, and keeps raw bytes.
 */
#include "platform/AnsiString.h"

#include <gtest/gtest.h>

TEST(AnsiString, AppendsEveryKindOfPieceInOrder) {
  AnsiString text = "tablica:\n";
  text += AnsiString("0");
  text += " ";
  text += '1';
  const AnsiString joined = text + AnsiString(" 2") + " 3" + ' ' + ("4" + AnsiString(" "));
  EXPECT_STREQ(joined.c_str(), "tablica:\n0 1 2 3 4 ");
  // Nine characters up to and including the line break, then ten for the digits and spaces.
  EXPECT_EQ(joined.Length(), 19);
  EXPECT_STREQ(text.c_str(), "tablica:\n0 1") << "operator+ must not change its left side";
}

TEST(AnsiString, HasValueSemantics) {
  AnsiString original = "abc";
  AnsiString copy = original;
  copy += "def";
  EXPECT_EQ(original, AnsiString("abc"));
  EXPECT_EQ(copy, AnsiString("abcdef"));
  // A string sorts before a longer one that begins with it.
  EXPECT_LT(original, copy);
  EXPECT_NE(original, copy);
}

TEST(AnsiString, KeepsEveryByteAsItIs) {
  const AnsiString bytes("\xd9\xab%<&\x7f", 6);
  EXPECT_EQ(bytes.Length(), 6);
  EXPECT_EQ(bytes.View(), std::string_view("\xd9\xab%<&\x7f"));
  EXPECT_STREQ(AnsiString().c_str(), "");
  // A null pointer must give an empty string.
  EXPECT_TRUE(AnsiString(nullptr).IsEmpty());
}
