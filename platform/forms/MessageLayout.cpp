/*
 * Works out where the parts of a message box go, using integer arithmetic only and leaving text
 * measurement to a callback. WindowMessageParts turns a density and the caller's measured sizes
 * into a MessageParts, and LayOutMessage turns that, the text and a work area into wrapped lines
 * and rectangles. The two Least functions give the smallest outer size for the same parts. No
 * state is kept between calls.
 */
#include "platform/seam/MessageLayout.h"

#include <algorithm>

namespace platform {
namespace {

// The overhang is added to each line, even an empty one; no lines at all give 0.
int Widest(const std::vector<std::string_view>& lines, const TextMeasure& measure, int overhang) {
  int widest = 0;
  for (const std::string_view line : lines) widest = std::max(widest, measure(line) + overhang);
  return widest;
}

int Tall(const std::vector<std::string_view>& lines, int line_height) {
  return static_cast<int>(lines.size()) * line_height;
}

}  // namespace

MessageParts WindowMessageParts(int pixels_per_inch, bool error, int text_size, int line_height, int ok_height_at_96,
                                int scrollbar, int frame_width, int frame_height) {
  // At least 1, so no scaled length vanishes at a low density.
  const auto px = [pixels_per_inch](int at96) { return std::max(1, ScaleFrom96(at96, pixels_per_inch)); };
  MessageParts parts;
  parts.margin_x = parts.margin_top = parts.gap = parts.margin_bottom = px(12);
  // Zero sizes stand for "no mark": the sums below then need no separate case for a plain message.
  parts.mark_width = parts.mark_height = error ? px(32) : 0;
  parts.mark_gap = error ? parts.margin_x : 0;
  parts.ok_width = px(88);
  parts.ok_height = px(ok_height_at_96);
  parts.least_content_width = px(160);
  parts.scrollbar = scrollbar;
  parts.line_height = std::max(1, line_height);
  parts.text_overhang = 1;
  parts.preferred_text_width = px(480);
  parts.edge_room = px(24);
  parts.least_text_width = 2 * text_size;  // two characters
  parts.frame_width = frame_width;
  parts.frame_height = frame_height;
  return parts;
}

MessageGeometry LayOutMessage(std::string_view text, const MessageParts& parts, const MessageRect& work_area,
                              const TextMeasure& measure) {
  MessageGeometry geometry;
  // Everything across the window that is not text, frame included.
  const int beside_text = parts.frame_width + 2 * parts.margin_x + parts.mark_width + parts.mark_gap;
  // Can be negative on a very narrow work area; the wrap width then takes its second branch, which
  // stays at least 1. With no frame, margins of 12, a mark of 32, its gap of 12 and edge room of
  // 24, a work area of 800 leaves 800 - 68 - 24 = 708, and the text wraps at max(480, 400) = 480.
  const int room = work_area.width - beside_text - parts.edge_room;
  // Where even the least text would not fit beside the edge room, the text takes that room too.
  const int wrap_width = room >= parts.least_text_width
                             ? std::min(std::max(parts.preferred_text_width, work_area.width / 2), room)
                             : std::max(1, work_area.width - beside_text);
  const int above_and_below = parts.frame_height + parts.margin_top + parts.gap + parts.ok_height + parts.margin_bottom;
  const auto content_width = [&parts](int text_width, int scrollbar) {
    return std::max({text_width + scrollbar + parts.mark_width + parts.mark_gap, parts.ok_width,
                     parts.least_content_width});
  };

  geometry.lines = WrapText(text, wrap_width, measure);
  geometry.text_width = Widest(geometry.lines, measure, parts.text_overhang);
  geometry.text_height = Tall(geometry.lines, parts.line_height);
  // Judged on the first wrapping, without a scroll bar, and not revised if the text is wrapped
  // again below.
  geometry.fits_whole =
      content_width(geometry.text_width, 0) + 2 * parts.margin_x + parts.frame_width <= work_area.width &&
      above_and_below + std::max(geometry.text_height, parts.mark_height) <= work_area.height;
  // Text no taller than the mark never scrolls, since the mark claims that height anyway.
  geometry.scrolls = geometry.text_height > std::max(work_area.height - above_and_below, parts.mark_height);
  if (geometry.scrolls) {
    // The scroll bar takes its width from the text, so the lines must be wrapped and measured
    // again; later sizes use these new values.
    geometry.lines = WrapText(text, std::max(1, wrap_width - parts.scrollbar), measure);
    geometry.text_width = Widest(geometry.lines, measure, parts.text_overhang);
    geometry.text_height = Tall(geometry.lines, parts.line_height);
  }
  const int scrollbar = geometry.scrolls ? parts.scrollbar : 0;

  geometry.client_width = std::max(1, std::min(content_width(geometry.text_width, scrollbar) + 2 * parts.margin_x,
                                               work_area.width - parts.frame_width));
  // The frame is in above_and_below but not in the client area, so it is taken out again.
  geometry.client_height =
      std::max(1, std::min(above_and_below - parts.frame_height + std::max(geometry.text_height, parts.mark_height),
                           work_area.height - parts.frame_height));
  const int outer_width = geometry.client_width + parts.frame_width;
  const int outer_height = geometry.client_height + parts.frame_height;
  // Centred by the outer size, offset by the work area's own origin.
  geometry.window = {work_area.x + (work_area.width - outer_width) / 2,
                     work_area.y + (work_area.height - outer_height) / 2, outer_width, outer_height};

  if (parts.mark_width > 0) geometry.mark = {parts.margin_x, parts.margin_top, parts.mark_width, parts.mark_height};
  const int view_x = parts.margin_x + parts.mark_width + parts.mark_gap;
  const int right_of_view = std::max(1, geometry.client_width - view_x - parts.margin_x);
  if (geometry.scrolls) {
    // The view takes the width to the margin, its scroll bar at the right, and the height down to
    // the gap above OK.
    geometry.view = {view_x, parts.margin_top, right_of_view,
                     std::max(1, geometry.client_height - parts.margin_top - parts.gap - parts.ok_height -
                                     parts.margin_bottom)};
  } else {
    // Beside a taller mark, the text stands in the middle of its height.
    geometry.view = {view_x, parts.margin_top + std::max(0, (parts.mark_height - geometry.text_height) / 2),
                     std::min(geometry.text_width, right_of_view), geometry.text_height};
  }
  // Placed up from the bottom edge, so it keeps its margin when the height was cut to the work
  // area.
  geometry.ok = {(geometry.client_width - parts.ok_width) / 2,
                 geometry.client_height - parts.margin_bottom - parts.ok_height, parts.ok_width, parts.ok_height};
  return geometry;
}

// Reserves the scroll bar whether or not a text needs it, but leaves out edge_room and
// least_content_width, which are only preferences.
int LeastMessageWidth(const MessageParts& parts) {
  return parts.frame_width + 2 * parts.margin_x +
         std::max(parts.ok_width, parts.mark_width + parts.mark_gap + parts.least_text_width + parts.scrollbar);
}

// Room for one text line or the mark, whichever is taller: margins and gap of 12 each, an OK of
// 25, a line of 16 and a mark of 32 give 36 + 25 + 32 = 93 plus the frame.
int LeastMessageHeight(const MessageParts& parts) {
  return parts.frame_height + parts.margin_top + parts.gap + parts.margin_bottom + parts.ok_height +
         std::max(parts.line_height, parts.mark_height);
}

}  // namespace platform
