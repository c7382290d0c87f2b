#pragma once

#include <climits>
#include <string_view>
#include <vector>

#include "platform/seam/TextLayout.h"

// Where every part of a message goes, by one rule for every backend: the text beside the error
// mark, OK centred below, the whole message centred in the work area, the text wrapped to a
// width that reads well and scrolling when it is taller than the work area leaves room for.
// Pure: the backend hands it the sizes of the parts and the text's measure, in its own units
// (pixels in a window, character cells in a terminal), and sets its windows where it says.

namespace platform {

// A rectangle in a backend's units: a place on the screen, or inside the message.
struct MessageRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const MessageRect&, const MessageRect&) = default;
};

// The sizes of a message's parts, in the backend's units.
struct MessageParts {
  int margin_x = 0;       // left and right of the content
  int margin_top = 0;     // above the text and the mark
  int gap = 0;            // between the text (or the mark) and OK
  int margin_bottom = 0;  // below OK
  int mark_width = 0, mark_height = 0;  // the error mark; 0 for information
  int mark_gap = 0;                     // between the mark and the text
  int ok_width = 0, ok_height = 0;
  int least_content_width = 0;  // the content (mark, text, OK) is never narrower
  int scrollbar = 0;            // the scroll bar's width beside a text that scrolls
  int line_height = 1;
  int text_overhang = 0;  // added to the widest line's measure: the last glyph's ink past its advance
  // The widest the text wraps at, where the work area has room: this, or half the work area where
  // that is more. A wide screen then shows a short line as one, and a long text in lines of a
  // length that reads well.
  int preferred_text_width = INT_MAX;
  int edge_room = 0;           // left free of the work area's width, for a window manager's frame
  int least_text_width = 1;    // below this the edge room is given up to the text
  // The system's frame around the client area (Windows' caption and border, which the program
  // sizes); 0 where the window manager adds its own, and in a terminal.
  int frame_width = 0, frame_height = 0;
};

// A message in a window at `pixels_per_inch`, the sizes of its parts given at 96 and scaled:
// margins of 12, a 32-pixel stop mark, OK 88 wide, a content at least 160 wide, lines of 480 or
// half the work area, 24 pixels left at the work area's edges. What the two window systems give
// differently comes in: the text's size and line height (each system's font); OK's height at 96,
// which follows each system's own push buttons (Windows' dialog button is 26 high with the
// message font, the toolkit's button around its caption 28); the scroll bar's width (the system's
// metric); and Windows' frame, which the program sizes with its window there.
MessageParts WindowMessageParts(int pixels_per_inch, bool error, int text_size, int line_height, int ok_height_at_96,
                                int scrollbar, int frame_width = 0, int frame_height = 0);

// A laid-out message. The window's place is on the screen, frame included; every other place is
// inside its client area.
struct MessageGeometry {
  std::vector<std::string_view> lines;  // the text as wrapped, in `text`'s own bytes
  int text_width = 0, text_height = 0;  // the wrapped text's measured size
  bool scrolls = false;                 // the text is taller than its view, which scrolls it
  bool fits_whole = false;              // the whole message, unscrolled, fits the work area
  MessageRect window;                   // the outer window, on the screen
  int client_width = 0, client_height = 0;
  MessageRect mark;  // the error mark (empty for information)
  MessageRect view;  // where the text shows: all of it, or the part in view, scroll bar included
  MessageRect ok;
};

// Lays out `text` with `parts` in `work_area`, each line's width told by `measure`; the work area
// is the one of the monitor that holds the main window (the backend asks its system which). The
// text wraps at the preferred width, no wider than the work area leaves beside the mark, the
// margins and the edge room; where it is taller than the work area leaves above OK it scrolls,
// wrapped again narrower by the scroll bar, so that the message keeps its width and OK stays in
// view. The message is never larger than the work area, and is centred in it.
MessageGeometry LayOutMessage(std::string_view text, const MessageParts& parts, const MessageRect& work_area,
                              const TextMeasure& measure);

// The least a message can be, its text one line of the least width beside the mark and the
// scroll bar: a work area smaller than this cannot show one.
int LeastMessageWidth(const MessageParts& parts);
int LeastMessageHeight(const MessageParts& parts);

}  // namespace platform
