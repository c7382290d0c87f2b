#include "platform/seam/MessageLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::LayOutMessage;
using platform::MessageGeometry;
using platform::MessageParts;
using platform::MessageRect;
using platform::WindowMessageParts;

// A made-up font: every character the same width.
platform::TextMeasure Advance(int pixels) {
  return [pixels](std::string_view text) { return pixels * platform::Cells(text); };
}

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

const std::string kShort = "tablica:\n0 1 2 3 4 ";  // 8 and 10 characters

// Parts at 96 pixels per inch as the X11 backend has them: text 14 high in lines of 16, OK 28
// high, a scroll bar 16 wide.
MessageParts AtDesignDensity(bool error = false) { return WindowMessageParts(96, error, 14, 16, 28, 16); }

TEST(MessageLayout, PlacesEveryPartByTheOneRule) {
  struct Case {
    const char* what;
    std::string text;
    MessageParts parts;
    MessageRect work_area;
    int advance;
    std::size_t lines;
    bool scrolls;
    MessageRect window, view, ok;
  };
  const Case cases[] = {
      {"a short text: the least content, centred", kShort, AtDesignDensity(), {0, 0, 1280, 1024}, 7, 2, false,
       {548, 464, 184, 96}, {12, 12, 71, 32}, {48, 56, 88, 28}},
      {"a long line wraps at half a wide work area", std::string(100, 'a'), AtDesignDensity(), {0, 0, 1280, 1024}, 7,
       2, false, {309, 464, 662, 96}, {12, 12, 638, 32}, {287, 56, 88, 28}},
      {"and at 480 on a narrower one", std::string(100, 'a'), AtDesignDensity(), {0, 0, 800, 600}, 7, 2, false,
       {149, 252, 501, 96}, {12, 12, 477, 32}, {206, 56, 88, 28}},
      {"more lines than fit: the text scrolls, OK stays in view", Repeat("0 1 2 \n", 100), AtDesignDensity(),
       {0, 0, 1280, 600}, 7, 100, true, {548, 0, 184, 600}, {12, 12, 160, 536}, {48, 560, 88, 28}},
      {"long lines that scroll wrap again beside the scroll bar", Repeat(std::string(91, 'a') + "\n", 40),
       AtDesignDensity(), {0, 0, 1280, 600}, 7, 80, true, {308, 0, 664, 600}, {12, 12, 640, 536},
       {288, 560, 88, 28}},
      {"a tiny work area: all of it, the text scrolling", kShort, AtDesignDensity(), {0, 0, 100, 80}, 7, 5, true,
       {0, 0, 100, 80}, {12, 12, 76, 16}, {6, 40, 88, 28}},
      {"a work area off the origin: centred in it", kShort, AtDesignDensity(), {1280, 24, 1280, 1000}, 7, 2, false,
       {1828, 476, 184, 96}, {12, 12, 71, 32}, {48, 56, 88, 28}},
      {"high density: every part twice as large", kShort, WindowMessageParts(192, false, 28, 32, 28, 32),
       {0, 0, 2560, 2048}, 14, 2, false, {1096, 928, 368, 192}, {24, 24, 141, 64}, {96, 112, 176, 56}},
      {"an error: the text beside the mark, in the middle of its height", "Boom", AtDesignDensity(true),
       {0, 0, 1280, 1024}, 7, 1, false, {548, 464, 184, 96}, {56, 20, 29, 16}, {48, 56, 88, 28}},
      {"a frame the program sizes: the window is the client area and the frame",
       kShort, WindowMessageParts(96, false, 16, 16, 26, 17, 8, 30), {0, 0, 1280, 1024}, 7, 2, false,
       {544, 450, 192, 124}, {12, 12, 71, 32}, {48, 56, 88, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MessageGeometry layout = LayOutMessage(c.text, c.parts, c.work_area, Advance(c.advance));
    EXPECT_EQ(layout.lines.size(), c.lines);
    EXPECT_EQ(layout.scrolls, c.scrolls);
    EXPECT_EQ(layout.window, c.window);
    EXPECT_EQ(layout.view, c.view);
    EXPECT_EQ(layout.ok, c.ok);
    // Whatever the case: the whole message inside the work area, OK inside it below the text.
    const MessageRect& w = layout.window;
    EXPECT_TRUE(w.x >= c.work_area.x && w.y >= c.work_area.y && w.x + w.width <= c.work_area.x + c.work_area.width &&
                w.y + w.height <= c.work_area.y + c.work_area.height);
    EXPECT_EQ(w.width, layout.client_width + c.parts.frame_width);
    EXPECT_EQ(w.height, layout.client_height + c.parts.frame_height);
    EXPECT_GE(layout.ok.x, 0);
    EXPECT_LE(layout.ok.y + layout.ok.height, layout.client_height);
    EXPECT_LE(layout.view.y + layout.view.height, layout.ok.y);
    EXPECT_EQ(layout.text_height, static_cast<int>(layout.lines.size()) * c.parts.line_height);
    EXPECT_EQ(layout.fits_whole, !c.scrolls);
  }
}

TEST(MessageLayout, TheMarkStandsInTheTopLeftMarginForAnErrorOnly) {
  EXPECT_EQ(LayOutMessage("Boom", AtDesignDensity(true), {0, 0, 1280, 1024}, Advance(7)).mark,
            (MessageRect{12, 12, 32, 32}));
  EXPECT_EQ(LayOutMessage("Boom", AtDesignDensity(false), {0, 0, 1280, 1024}, Advance(7)).mark, MessageRect{});
}

TEST(MessageLayout, InCellsTheTextTakesTheScreensWidthAndTheEdgeRoomGoesFirst) {
  // A terminal's parts: a frame and a blank column each side, two more columns of the screen
  // free, no preferred width, OK one row, lines one row each.
  MessageParts cells;
  cells.margin_x = 2;
  cells.margin_top = 2;
  cells.gap = 1;
  cells.margin_bottom = 1;
  cells.ok_width = 6;
  cells.ok_height = 1;
  cells.least_content_width = 8;
  cells.edge_room = 4;
  cells.least_text_width = 8;
  const std::string long_line(300, 'a');
  struct Case {
    int columns, rows;
    std::size_t lines;
    int text_width;
    bool scrolls;
    int view_rows;
  };
  const Case cases[] = {
      {80, 24, 5, 72, false, 5},  // 80 less 4 for the sides, less 4 free
      {40, 6, 10, 32, true, 1},   // one line in view of ten
      {16, 24, 38, 8, true, 19},  // the least text width, still beside the free columns
      {15, 24, 28, 11, true, 19},  // narrower: the free columns go to the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " by " + std::to_string(c.rows));
    const MessageGeometry layout = LayOutMessage(long_line, cells, {0, 0, c.columns, c.rows}, &platform::Cells);
    EXPECT_EQ(layout.lines.size(), c.lines);
    EXPECT_EQ(layout.text_width, c.text_width);
    EXPECT_EQ(layout.scrolls, c.scrolls);
    EXPECT_EQ(layout.view.height, c.view_rows);
    EXPECT_LE(layout.window.width, c.columns);
    EXPECT_LE(layout.window.height, c.rows);
  }
}

TEST(MessageLayout, TheLeastMessageIsItsMarginsOkAndOneLineOfTheLeastWidth) {
  // Text 20 high: two characters, the mark, its gap and the scroll bar are wider than OK.
  const MessageParts error = WindowMessageParts(96, true, 20, 24, 28, 16);
  EXPECT_EQ(platform::LeastMessageWidth(error), 24 + 32 + 12 + 40 + 16);
  EXPECT_EQ(platform::LeastMessageHeight(error), 3 * 12 + 28 + 32);
  const MessageParts information = WindowMessageParts(96, false, 20, 24, 28, 16);
  EXPECT_EQ(platform::LeastMessageWidth(information), 24 + 88);
  EXPECT_EQ(platform::LeastMessageHeight(information), 3 * 12 + 28 + 24);
}

}  // namespace
