#include "MessageWindow.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>

#include "Connection.h"
#include "platform/seam/MessageLayout.h"

namespace platform::wayland {
namespace {

constexpr xkb_keysym_t kDismissKeys[] = {XKB_KEY_Return, XKB_KEY_KP_Enter, XKB_KEY_space, XKB_KEY_Escape};

bool IsDismissKey(xkb_keysym_t key) {
  return std::find(std::begin(kDismissKeys), std::end(kDismissKeys), key) != std::end(kDismissKeys);
}

// OK's height and the scroll bar's width at 96 pixels per inch, as the X11 backend's toolkit
// has them: the same look, drawn here.
constexpr int kOkHeightAt96 = 28;
constexpr int kScrollbarAt96 = 16;
// What the message leaves of the output's height for the frame the compositor (or libdecor)
// draws around it, which the program cannot measure: room for a title bar above and below, as a
// compositor may centre the content rather than the frame (sway does), leaving half of it above.
constexpr int kFrameHeightAt96 = 60;
// The least height of the scroll bar's slider, so that it can still be taken.
constexpr int kLeastSliderAt96 = 12;

}  // namespace

// The message by the shared rule (MessageLayout.h), at 96 pixels per inch: the compositor scales
// the buffer to the output. A text taller than the output scrolls in its view, and the message
// is no taller than the output less a frame's room, so that OK shows. The compositor, not the
// program, places the window.
struct MessageWindow::Layout {
  MessageParts parts;
  MessageGeometry geometry;

  Layout(const std::string& text, bool error, const TextFont& font, int screen_w, int screen_h)
      : parts(WindowMessageParts(kDesignPixelsPerInch, error, font.pixels(), font.LineHeight(), kOkHeightAt96,
                                 kScrollbarAt96, 0, kFrameHeightAt96)) {
    if (screen_w <= 0) screen_w = 1024;  // no output told its size: a common one
    if (screen_h <= 0) screen_h = 768;
    // Never smaller than the least message, which a smaller output shows in part.
    screen_w = std::max(screen_w, LeastMessageWidth(parts));
    screen_h = std::max(screen_h, LeastMessageHeight(parts));
    geometry = LayOutMessage(text, parts, {0, 0, screen_w, screen_h},
                             [&font](std::string_view piece) { return font.Width(piece); });
  }
};

MessageWindow::MessageWindow(Connection& connection, const Identity& identity, const std::string& text, bool error,
                             const Toplevel* parent, const TextFont& font, int screen_w, int screen_h)
    : MessageWindow(connection, identity, text, error, parent, font, Layout(text, error, font, screen_w, screen_h)) {}

MessageWindow::MessageWindow(Connection& connection, const Identity& identity, const std::string& text, bool error,
                             const Toplevel* parent, const TextFont& font, Layout layout)
    : Toplevel(connection, identity, layout.geometry.client_width, layout.geometry.client_height, parent),
      text_(text),
      font_(font),
      error_(error),
      margin_(layout.parts.gap),
      mark_(layout.parts.mark_width),
      ok_w_(layout.geometry.ok.width),
      ok_h_(layout.geometry.ok.height) {
  // The lines as laid out, in this message's own copy of the text.
  for (const std::string_view line : layout.geometry.lines)
    lines_.push_back(std::string_view(text_).substr(static_cast<std::size_t>(line.data() - text.data()), line.size()));
  const MessageRect& view = layout.geometry.view;
  text_x_ = view.x;
  text_y_ = view.y;
  ok_x_ = layout.geometry.ok.x;
  ok_y_ = layout.geometry.ok.y;
  if (layout.geometry.scrolls) {
    scrolls_ = true;
    bar_w_ = layout.parts.scrollbar;
    bar_x_ = view.x + view.width - bar_w_;
    view_w_ = std::max(1, view.width - bar_w_);
    view_h_ = view.height;
    text_h_ = layout.geometry.text_height;
  }
}

void MessageWindow::Paint(cairo_t* cairo) {
  PaintBackground(cairo, width(), height());
  if (error_) PaintStopMark(cairo, margin_, margin_, mark_);
  cairo_save(cairo);
  if (scrolls_) {
    cairo_rectangle(cairo, text_x_, text_y_, view_w_, view_h_);
  } else {
    cairo_rectangle(cairo, 0, 0, width(), std::max(0, ok_y_ - margin_));
  }
  cairo_clip(cairo);
  // Only the lines in view are drawn: a text of thousands of lines costs no more than a short one.
  const int line_h = font_.LineHeight();
  const int first = std::max(0, offset_ / line_h);
  const int last = scrolls_ ? (offset_ + view_h_) / line_h : static_cast<int>(lines_.size()) - 1;
  for (int i = first; i <= last && i < static_cast<int>(lines_.size()); ++i)
    PaintText(cairo, text_x_, text_y_ + i * line_h - offset_, lines_[static_cast<std::size_t>(i)], font_);
  cairo_restore(cairo);
  if (scrolls_) PaintScrollBar(cairo);
  // OK never shows the focus: keys go to the message, which knows which of them may dismiss it.
  PaintButton(cairo, ok_x_, ok_y_, ok_w_, ok_h_, "OK", font_, ok_pressed_ && on_ok_, false);
}

int MessageWindow::ArrowHeight() const {
  // Square arrows at both ends, where the bar has room for them beside a slider.
  return view_h_ >= 3 * bar_w_ + kLeastSliderAt96 ? bar_w_ : 0;
}

void MessageWindow::Slider(int& top, int& height) const {
  const int track_top = text_y_ + ArrowHeight(), track = view_h_ - 2 * ArrowHeight();
  height = std::min(track, std::max(kLeastSliderAt96, track * view_h_ / std::max(1, text_h_)));
  const int room = track - height;
  top = track_top + (MostOffset() > 0 ? room * offset_ / MostOffset() : 0);
}

namespace {

// A scroll bar's arrow: a raised square with a dark triangle pointing up or down.
void PaintArrow(cairo_t* cairo, int x, int y, int size, bool up, const TextFont& font, bool pressed) {
  PaintButton(cairo, x, y, size, size, "", font, pressed, false);
  const double middle = x + size / 2.0, half = size / 4.0;
  const double tip = up ? y + size * 0.35 : y + size * 0.65, base = up ? y + size * 0.62 : y + size * 0.38;
  cairo_save(cairo);
  cairo_set_source_rgb(cairo, 0.2, 0.2, 0.2);
  cairo_move_to(cairo, middle, tip);
  cairo_line_to(cairo, middle + half, base);
  cairo_line_to(cairo, middle - half, base);
  cairo_close_path(cairo);
  cairo_fill(cairo);
  cairo_restore(cairo);
}

}  // namespace

void MessageWindow::PaintScrollBar(cairo_t* cairo) const {
  // A sunken trough the height of the view, an arrow at each end, and the slider in it as a
  // raised button.
  cairo_save(cairo);
  cairo_rectangle(cairo, bar_x_ + 0.5, text_y_ + 0.5, bar_w_ - 1, view_h_ - 1);
  cairo_set_source_rgb(cairo, 0.66, 0.66, 0.66);
  cairo_fill_preserve(cairo);
  cairo_set_source_rgb(cairo, 0.38, 0.38, 0.38);
  cairo_set_line_width(cairo, 1);
  cairo_stroke(cairo);
  cairo_restore(cairo);
  if (const int arrow = ArrowHeight(); arrow > 0) {
    PaintArrow(cairo, bar_x_, text_y_, arrow, true, font_, pressed_part_ == Part::kLineUp);
    PaintArrow(cairo, bar_x_, text_y_ + view_h_ - arrow, arrow, false, font_, pressed_part_ == Part::kLineDown);
  }
  int top = 0, height = 0;
  Slider(top, height);
  PaintButton(cairo, bar_x_, top, bar_w_, height, "", font_, drag_from_ >= 0, false);
}

void MessageWindow::ScrollTo(int offset) {
  offset = std::clamp(offset, 0, MostOffset());
  if (offset == offset_) return;
  offset_ = offset;
  Redraw();
}

bool MessageWindow::ScrollKey(xkb_keysym_t symbol) {
  // A line at a time, a view less a line at a time (the line at the edge stays in view), or to
  // either end.
  const int line = font_.LineHeight(), page = std::max(line, view_h_ - line);
  switch (symbol) {
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up:
      ScrollTo(offset_ - line);
      return true;
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down:
      ScrollTo(offset_ + line);
      return true;
    case XKB_KEY_Page_Up:
    case XKB_KEY_KP_Page_Up:
      ScrollTo(offset_ - page);
      return true;
    case XKB_KEY_Page_Down:
    case XKB_KEY_KP_Page_Down:
      ScrollTo(offset_ + page);
      return true;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home:
      ScrollTo(0);
      return true;
    case XKB_KEY_End:
    case XKB_KEY_KP_End:
      ScrollTo(MostOffset());
      return true;
    default:
      return false;
  }
}

void MessageWindow::HoldKeys(const std::vector<xkb_keysym_t>& keys) {
  for (const xkb_keysym_t key : keys)
    if (IsDismissKey(key) && std::find(held_keys_.begin(), held_keys_.end(), key) == held_keys_.end())
      held_keys_.push_back(key);
}

void MessageWindow::Key(const KeyEvent& key) {
  if (!key.pressed) {
    std::erase(held_keys_, key.symbol);  // a release ends a key's hold: repeats are presses only
    return;
  }
  if (key.control && (key.symbol == XKB_KEY_c || key.symbol == XKB_KEY_C || key.symbol == XKB_KEY_Insert)) {
    connection().Copy(text_);  // the text as it is, for pasting elsewhere
    return;
  }
  if (scrolls_ && !key.control && !key.alt && ScrollKey(key.symbol)) return;
  if (!IsDismissKey(key.symbol) || key.control) return;
  if (std::find(held_keys_.begin(), held_keys_.end(), key.symbol) == held_keys_.end()) dismissed_ = true;
}

bool MessageWindow::OnOk(double x, double y) const {
  return x >= ok_x_ && x < ok_x_ + ok_w_ && y >= ok_y_ && y < ok_y_ + ok_h_;
}

void MessageWindow::PointerMoved(double x, double y) {
  pointer_x_ = x;
  pointer_y_ = y;
  if (drag_from_ >= 0) {
    // The slider follows the pointer, where it took it; the text follows the slider.
    int top = 0, height = 0;
    Slider(top, height);
    const int room = view_h_ - 2 * ArrowHeight() - height;
    if (room > 0) ScrollTo(static_cast<int>((y - drag_from_ - text_y_ - ArrowHeight()) * MostOffset() / room));
  }
  const bool on = OnOk(x, y);
  if (on == on_ok_) return;
  on_ok_ = on;
  if (ok_pressed_) Redraw();
}

MessageWindow::Part MessageWindow::PartAt(double x, double y) const {
  if (!scrolls_ || x < bar_x_ || x >= bar_x_ + bar_w_ || y < text_y_ || y >= text_y_ + view_h_) return Part::kNone;
  const int arrow = ArrowHeight();
  if (y < text_y_ + arrow) return Part::kLineUp;
  if (y >= text_y_ + view_h_ - arrow) return Part::kLineDown;
  int top = 0, height = 0;
  Slider(top, height);
  return y < top ? Part::kPageUp : y >= top + height ? Part::kPageDown : Part::kSlider;
}

void MessageWindow::PointerButton(bool pressed) {
  if (pressed) {
    // On the scroll bar: its arrows scroll by a line, its trough by a view, toward the pointer;
    // the slider is taken to drag.
    const Part part = PartAt(pointer_x_, pointer_y_);
    if (part != Part::kNone) {
      int top = 0, height = 0;
      Slider(top, height);
      pressed_part_ = part;
      const int before = offset_;
      if (part == Part::kSlider) {
        drag_from_ = static_cast<int>(pointer_y_) - top;
      } else {
        ScrollKey(part == Part::kLineUp     ? XKB_KEY_Up
                  : part == Part::kLineDown ? XKB_KEY_Down
                  : part == Part::kPageUp   ? XKB_KEY_Page_Up
                                            : XKB_KEY_Page_Down);
      }
      if (offset_ == before) Redraw();  // the part shown pressed, though nothing scrolled
      return;
    }
    ok_pressed_ = on_ok_;
    if (ok_pressed_) Redraw();
    return;
  }
  if (pressed_part_ != Part::kNone) {
    pressed_part_ = Part::kNone;
    drag_from_ = -1;
    Redraw();
    return;
  }
  if (!ok_pressed_) return;
  ok_pressed_ = false;
  Redraw();
  if (on_ok_) dismissed_ = true;
}

void MessageWindow::PointerWheel(int steps, double pixels) {
  // A notch of the wheel is a line, as the arrow keys'; a touchpad's distance as it is.
  if (scrolls_) ScrollTo(steps != 0 ? offset_ + steps * font_.LineHeight() : offset_ + static_cast<int>(pixels));
}

void MessageWindow::PointerLeft() {
  on_ok_ = false;
  if (ok_pressed_) Redraw();
}

}  // namespace platform::wayland
