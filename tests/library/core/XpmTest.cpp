/*
 * Decodes XPM picture text through one helper that always names the resource ICON. A good picture
 * is compared pixel by pixel, and each malformed one must throw an exception whose whole text
 * matches.
 */
#include "platform/Xpm.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/Resources.h"

namespace {

platform::RgbaImage Decode(std::string_view text) { return platform::DecodeXpm({"ICON", "Icon", text}); }

TEST(RgbaImage, DecodesAnXpmPictureWithItsPaletteAndTransparency) {
  const platform::RgbaImage image = Decode(R"(/* XPM */
static const char* const icon[] = {
/* columns rows colours chars-per-pixel */
"3 2 3 2",
"   c None",
"ab c #1040A0",
"cd c #fa0",
"  abcd",
"cdab  "};
)");
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  // Pixels are 0xAARRGGBB, row by row from the top. At two characters a pixel, "  abcd" reads as
  // None, #1040A0, #fa0. None becomes 0, a defined colour gets alpha ff, and the short form
  // doubles each digit: fa0 becomes ffaa00.
  EXPECT_EQ(image.pixels,
            (std::vector<std::uint32_t>{0x00000000, 0xff1040a0, 0xffffaa00, 0xffffaa00, 0xff1040a0, 0x00000000}));
}

TEST(RgbaImage, RejectsAMalformedPictureNamingTheResource) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"nothing quoted", "it holds no strings"},
      {R"("2 1 1 1", "a c #000000", "a")", "row 1 is not 2 pixels wide"},
      {R"("1 2 1 1", "a c #000000", "a")", "expected 4 strings, found 3"},
      {R"("1 1 1 1", "a c red", "a")", "colour \"red\" is not #RRGGBB, #RGB or None"},
      {R"("1 1 1 1", "a c #000000", "b")", "row 1 uses a colour that is not defined"},
      {R"("one 1 1 1")", "bad header \"one 1 1 1\""},
      {R"("1 1 1 1", "a c #000000", "a)", "a string is not closed"},
  };
  for (const auto& c : cases) {
    try {
      Decode(c.text);
      // Reached only if Decode returns.
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const Exception& failure) {
      EXPECT_EQ(std::string(failure.what()), std::string("Resource \"ICON\" is not a valid XPM picture: ") + c.why);
    }
  }
}

}  // namespace
