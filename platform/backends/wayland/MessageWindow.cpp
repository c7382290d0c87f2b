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

// OK's height at 96 pixels per inch, as the X11 backend's toolkit button has it: the same look,
// drawn here.
constexpr int kOkHeightAt96 = 28;

}  // namespace

// The message by the shared rule (MessageLayout.h), at 96 pixels per inch: the compositor scales
// the buffer to the output. No scroll bar: a text taller than the output is cut off at the foot
// of its view, above OK. The compositor, not the program, places the window.
struct MessageWindow::Layout {
  MessageParts parts;
  MessageGeometry geometry;

  Layout(const std::string& text, bool error, const TextFont& font, int screen_w, int screen_h)
      : parts(WindowMessageParts(kDesignPixelsPerInch, error, font.pixels(), font.LineHeight(), kOkHeightAt96, 0)) {
    if (screen_w <= 0) screen_w = 1024;  // no output told its size: a common one
    if (screen_h <= 0) screen_h = 768;
    geometry = LayOutMessage(text, parts, {0, 0, screen_w, screen_h},
                             [&font](std::string_view piece) { return font.Width(piece); });
  }
};

MessageWindow::MessageWindow(Connection& connection, const Identity& identity, const std::string& text, bool error,
                             const Toplevel* parent, const TextFont& font, int screen_w, int screen_h)
    : MessageWindow(connection, identity, text, error, parent, font, Layout(text, error, font, screen_w, screen_h)) {}

MessageWindow::MessageWindow(Connection& connection, const Identity& identity, const std::string& text, bool error,
                             const Toplevel* parent, const TextFont& font, Layout layout)
    : Toplevel(connection, identity, layout.geometry.window.width, layout.geometry.window.height, parent),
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
  text_x_ = layout.geometry.view.x;
  text_y_ = layout.geometry.view.y;
  ok_x_ = layout.geometry.ok.x;
  ok_y_ = layout.geometry.ok.y;
}

void MessageWindow::Paint(cairo_t* cairo) {
  PaintBackground(cairo, width(), height());
  if (error_) PaintStopMark(cairo, margin_, margin_, mark_);
  // Lines below the window's foot (a text taller than the output) are cut off there.
  cairo_save(cairo);
  cairo_rectangle(cairo, 0, 0, width(), std::max(0, ok_y_ - margin_));
  cairo_clip(cairo);
  for (std::size_t i = 0; i < lines_.size(); ++i)
    PaintText(cairo, text_x_, text_y_ + static_cast<int>(i) * font_.LineHeight(), lines_[i], font_);
  cairo_restore(cairo);
  // OK never shows the focus: keys go to the message, which knows which of them may dismiss it.
  PaintButton(cairo, ok_x_, ok_y_, ok_w_, ok_h_, "OK", font_, ok_pressed_ && on_ok_, false);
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
  if (!IsDismissKey(key.symbol) || key.control) return;
  if (std::find(held_keys_.begin(), held_keys_.end(), key.symbol) == held_keys_.end()) dismissed_ = true;
}

bool MessageWindow::OnOk(double x, double y) const {
  return x >= ok_x_ && x < ok_x_ + ok_w_ && y >= ok_y_ && y < ok_y_ + ok_h_;
}

void MessageWindow::PointerMoved(double x, double y) {
  const bool on = OnOk(x, y);
  if (on == on_ok_) return;
  on_ok_ = on;
  if (ok_pressed_) Redraw();
}

void MessageWindow::PointerButton(bool pressed) {
  if (pressed) {
    ok_pressed_ = on_ok_;
    if (ok_pressed_) Redraw();
    return;
  }
  if (!ok_pressed_) return;
  ok_pressed_ = false;
  Redraw();
  if (on_ok_) dismissed_ = true;
}

void MessageWindow::PointerLeft() {
  on_ok_ = false;
  if (ok_pressed_) Redraw();
}

}  // namespace platform::wayland
