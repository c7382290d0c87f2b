// The floor for the program's figures: the least an X program can do to show the same window
// with anti-aliased captions. Raw Xlib and one Xft font (the same family and size as the form's),
// the two buttons drawn as framed rectangles, and on a button's release a new top-level window
// titled "arrays" with the message's text, dismissed with Enter, Space, Escape or keypad Enter
// (Button1: three in turn, Button2: one). No toolkit, no input method, no double buffering.
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MessageTexts.h"

namespace {

// Position and size are in pixels within the main window. `messages` must hold at least one text,
// since a click takes the first without checking.
struct Button {
  int x, y, width, height;
  const char* caption;
  std::vector<std::string> messages;  // shown in turn, each a list of lines
};

// All the state the drawing and event code share. At most one message window is open at a time:
// `message` is 0 and `message_draw` null while there is none.
struct Floor {
  Display* display = nullptr;
  int screen = 0;
  Window main = 0;
  Window message = 0;
  XftFont* font = nullptr;
  XftColor text{};
  XftDraw* main_draw = nullptr;
  XftDraw* message_draw = nullptr;
  Atom delete_window = 0;
  std::vector<Button> buttons;
  std::vector<std::string> queue;  // messages still to show after the open one
  std::string shown;
};

void DrawText(Floor& floor, XftDraw* draw, int x, int baseline, const std::string& text) {
  XftDrawStringUtf8(draw, &floor.text, floor.font, x, baseline, reinterpret_cast<const FcChar8*>(text.data()),
                    static_cast<int>(text.size()));
}

void DrawMain(Floor& floor) {
  const GC gc = DefaultGC(floor.display, floor.screen);
  XSetForeground(floor.display, gc, BlackPixel(floor.display, floor.screen));
  for (const Button& button : floor.buttons) {
    // XDrawRectangle's outline covers one pixel more than the width and height it is given, so 74
    // draws a frame 75 pixels wide.
    XDrawRectangle(floor.display, floor.main, gc, button.x, button.y, static_cast<unsigned>(button.width - 1),
                   static_cast<unsigned>(button.height - 1));
    XGlyphInfo extents{};
    XftTextExtentsUtf8(floor.display, floor.font, reinterpret_cast<const FcChar8*>(button.caption),
                       static_cast<int>(std::strlen(button.caption)), &extents);
    // Centres the font's ascent plus descent in the button. With height 25, ascent 12 and descent
    // 3 the baseline is 17 below the top, leaving 5 pixels above the text and 5 below.
    const int baseline = button.y + (button.height + floor.font->ascent - floor.font->descent) / 2;
    // xOff is the distance the text advances, not the width of its ink.
    DrawText(floor, floor.main_draw, button.x + (button.width - extents.xOff) / 2, baseline, button.caption);
  }
}

// Xft draws a newline as no line break, so the text is cut at each one and drawn line by line, a
// font height apart.
void DrawMessage(Floor& floor) {
  std::size_t start = 0;
  int baseline = 12 + floor.font->ascent;
  while (start <= floor.shown.size()) {
    // Without a further newline, find gives npos and min turns it into the text's size. For "a\nb"
    // the first line ends at 1 and the second at 3; start then becomes 4, past the size of 3, and
    // the loop ends.
    const std::size_t end = std::min(floor.shown.find('\n', start), floor.shown.size());
    DrawText(floor, floor.message_draw, 12, baseline, floor.shown.substr(start, end - start));
    baseline += floor.font->height;
    start = end + 1;
  }
}

void OpenMessage(Floor& floor, const std::string& text) {
  constexpr int kWidth = 200;
  constexpr int kHeight = 100;
  const int x = (DisplayWidth(floor.display, floor.screen) - kWidth) / 2;
  const int y = (DisplayHeight(floor.display, floor.screen) - kHeight) / 2;
  floor.shown = text;
  floor.message = XCreateSimpleWindow(floor.display, RootWindow(floor.display, floor.screen), x, y, kWidth, kHeight,
                                      0, BlackPixel(floor.display, floor.screen),
                                      WhitePixel(floor.display, floor.screen));
  XStoreName(floor.display, floor.message, "arrays");
  // Events are selected before the window is mapped, or its first Expose could be missed and the
  // text never drawn.
  XSelectInput(floor.display, floor.message, ExposureMask | KeyPressMask);
  XMapWindow(floor.display, floor.message);
  // Sends the map request at once, ahead of the setting up of the Xft drawing below.
  XFlush(floor.display);
  floor.message_draw = XftDrawCreate(floor.display, floor.message, DefaultVisual(floor.display, floor.screen),
                                     DefaultColormap(floor.display, floor.screen));
}

// Closes the open message and, if others are queued, opens the next, so a chain of messages
// advances by one for each dismissal. The Xft drawing is destroyed before the window it draws on.
void CloseMessage(Floor& floor) {
  XftDrawDestroy(floor.message_draw);
  floor.message_draw = nullptr;
  XDestroyWindow(floor.display, floor.message);
  floor.message = 0;
  if (!floor.queue.empty()) {
    // A copy, because erasing the front element would destroy the text before it is shown.
    const std::string next = floor.queue.front();
    floor.queue.erase(floor.queue.begin());
    OpenMessage(floor, next);
  }
}

}  // namespace

int main() {
  Floor floor;
  floor.display = XOpenDisplay(nullptr);
  if (floor.display == nullptr) {
    std::fprintf(stderr, "floor_window: cannot open the display\n");
    return 1;
  }
  floor.screen = DefaultScreen(floor.display);
  floor.font = XftFontOpen(floor.display, floor.screen, XFT_FAMILY, XftTypeString, "MS Sans Serif", XFT_PIXEL_SIZE,
                           XftTypeDouble, 13.0, nullptr);
  if (floor.font == nullptr) {
    std::fprintf(stderr, "floor_window: no font\n");
    return 1;
  }
  XRenderColor black{0, 0, 0, 0xffff};
  XftColorAllocValue(floor.display, DefaultVisual(floor.display, floor.screen),
                     DefaultColormap(floor.display, floor.screen), &black, &floor.text);
  const std::string one_dimensional = kOneDimensionalText;
  floor.buttons = {{32, 16, 75, 25, "Button1", {one_dimensional, one_dimensional, one_dimensional}},
                   {120, 16, 75, 25, "Button2", {kTwoDimensionalText}}};

  floor.main = XCreateSimpleWindow(floor.display, RootWindow(floor.display, floor.screen), 200, 123, 435, 300, 0,
                                   BlackPixel(floor.display, floor.screen), 0xd9d9d9);
  XStoreName(floor.display, floor.main, "Form1");
  floor.delete_window = XInternAtom(floor.display, "WM_DELETE_WINDOW", False);
  // With this protocol registered, a request to close arrives as a ClientMessage that the loop can
  // answer.
  XSetWMProtocols(floor.display, floor.main, &floor.delete_window, 1);
  XSelectInput(floor.display, floor.main, ExposureMask | ButtonReleaseMask);
  XMapWindow(floor.display, floor.main);
  floor.main_draw = XftDrawCreate(floor.display, floor.main, DefaultVisual(floor.display, floor.screen),
                                  DefaultColormap(floor.display, floor.screen));

  while (true) {
    XEvent event;
    XNextEvent(floor.display, &event);
    switch (event.type) {
      case Expose:
        // A nonzero count means more Expose events for this window follow; drawing waits for the
        // last of them.
        if (event.xexpose.count != 0) break;
        if (event.xexpose.window == floor.main) DrawMain(floor);
        // An Expose left over from a message already destroyed matches neither window and is
        // dropped.
        if (event.xexpose.window == floor.message && floor.message != 0) DrawMessage(floor);
        XFlush(floor.display);
        break;
      case ButtonRelease:
        // Clicks on the main window are ignored while a message is open, as with a modal dialog.
        // Button1 here is Xlib's constant for the first mouse button, not the button with that
        // caption.
        if (floor.message != 0 || event.xbutton.button != Button1) break;
        for (const Button& button : floor.buttons) {
          // The right and bottom edges are exclusive: the first button, at 32 and 75 wide, takes x
          // from 32 to 106.
          if (event.xbutton.x < button.x || event.xbutton.x >= button.x + button.width ||
              event.xbutton.y < button.y || event.xbutton.y >= button.y + button.height)
            continue;
          // The first text is shown at once and the rest wait in the queue: a click on the first
          // button opens one message and queues two.
          floor.queue.assign(button.messages.begin() + 1, button.messages.end());
          OpenMessage(floor, button.messages.front());
        }
        break;
      case KeyPress: {
        if (event.xkey.window != floor.message) break;
        // Index 0 asks for the key's symbol without modifiers, so Shift or Num Lock makes no
        // difference.
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        if (key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape) CloseMessage(floor);
        break;
      }
      case ClientMessage:
        // The only way out of the loop. The drawing and the font need the display, so they are
        // released before it is closed.
        if (static_cast<Atom>(event.xclient.data.l[0]) == floor.delete_window) {
          XftDrawDestroy(floor.main_draw);
          XftFontClose(floor.display, floor.font);
          XCloseDisplay(floor.display);
          return 0;
        }
        break;
      default:
        break;
    }
  }
}
