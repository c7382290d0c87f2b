#pragma once

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "Drawing.h"
#include "Toplevel.h"

namespace platform::wayland {

// A modal message: the text word-wrapped by the shared rule, one OK button, a stop mark for an
// error; a toplevel whose parent is the main window. It takes every key while it is open.
// Enter, Space and Escape dismiss it, as does OK or the close request; Ctrl+C and Ctrl+Insert
// copy its text; a key that was already
// down when it opened dismisses it only after it was released and pressed again, so that a held
// key cannot run through a series of messages. A text taller than the output scrolls in its
// view, beside a scroll bar, as on X11: with the arrow keys, Page Up, Page Down, Home and End, the
// wheel, and the scroll bar's arrows, trough and slider; OK stays in view.
class MessageWindow final : public Toplevel {
 public:
  // `font` the text's (it outlives the message); `screen_w` by `screen_h` the room the output gives (0 when
  // unknown).
  MessageWindow(Connection& connection, const Identity& identity, const std::string& text, bool error,
                const Toplevel* parent, const TextFont& font, int screen_w, int screen_h);

  bool dismissed() const { return dismissed_; }
  void Dismiss() { dismissed_ = true; }
  // Keys down as the message opens, or as it gets the keyboard: they count only once released.
  void HoldKeys(const std::vector<xkb_keysym_t>& keys);

  void Key(const KeyEvent& key) override;
  void PointerMoved(double x, double y) override;
  void PointerButton(bool pressed) override;
  void PointerLeft() override;
  void PointerWheel(int steps, double pixels) override;
  void CloseRequested() override { dismissed_ = true; }

  // For a screen reader: the text, its lines as drawn from (text_x, text_y), its font, and OK.
  const std::string& text() const { return text_; }
  const std::vector<std::string_view>& lines() const { return lines_; }
  const TextFont& font() const { return font_; }
  int text_x() const { return text_x_; }
  int text_y() const { return text_y_; }
  void OkBox(int& x, int& y, int& w, int& h) const {
    x = ok_x_;
    y = ok_y_;
    w = ok_w_;
    h = ok_h_;
  }
  // Where the text scrolls: the view's size beside the scroll bar, and how far it is scrolled
  // (0 by 0, and 0, where the whole text shows).
  int view_width() const { return view_w_; }
  int view_height() const { return view_h_; }
  int scroll_offset() const { return offset_; }

 protected:
  void Paint(cairo_t* cairo) override;

 private:
  struct Layout;
  MessageWindow(Connection& connection, const Identity& identity, const std::string& text, bool error,
                const Toplevel* parent, const TextFont& font, Layout layout);
  bool OnOk(double x, double y) const;
  // The text scrolled to `offset` pixels from its top, within what the view can show.
  void ScrollTo(int offset);
  bool ScrollKey(xkb_keysym_t symbol);
  int MostOffset() const { return std::max(0, text_h_ - view_h_); }
  // The parts of the scroll bar a press can be on.
  enum class Part { kNone, kLineUp, kPageUp, kSlider, kPageDown, kLineDown };
  Part PartAt(double x, double y) const;
  int ArrowHeight() const;
  // The scroll bar's slider: its top and height in the window.
  void Slider(int& top, int& height) const;
  void PaintScrollBar(cairo_t* cairo) const;

  std::string text_;
  const TextFont& font_;
  std::vector<std::string_view> lines_;
  bool error_;
  int margin_, mark_, ok_w_, ok_h_;
  int text_x_ = 0, text_y_ = 0, ok_x_ = 0, ok_y_ = 0;
  // Where the text scrolls: its view (the text's part of it, beside the scroll bar), the whole
  // text's height, and how far it is scrolled; a view of 0 pixels where the text shows whole.
  bool scrolls_ = false;
  int view_w_ = 0, view_h_ = 0, text_h_ = 0, bar_x_ = 0, bar_w_ = 0;
  int offset_ = 0;
  double pointer_x_ = -1, pointer_y_ = -1;
  int drag_from_ = -1;  // where on the slider the pointer took it, while it drags it
  Part pressed_part_ = Part::kNone;  // the part of the scroll bar the pointer went down on
  bool dismissed_ = false;
  bool ok_pressed_ = false, on_ok_ = false;
  std::vector<xkb_keysym_t> held_keys_;
};

}  // namespace platform::wayland
