#include "MessageWindow.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>

#include "Connection.h"
#include "platform/seam/TextLayout.h"

namespace platform::wayland {
namespace {

constexpr xkb_keysym_t kDismissKeys[] = {XKB_KEY_Return, XKB_KEY_KP_Enter, XKB_KEY_space, XKB_KEY_Escape};

bool IsDismissKey(xkb_keysym_t key) {
  return std::find(std::begin(kDismissKeys), std::end(kDismissKeys), key) != std::end(kDismissKeys);
}

int Px(int at96) { return std::max(1, ScaleFrom96(at96, kDesignPixelsPerInch)); }

// The width the text's lines may take on a screen `screen_w` wide: at most half the screen (but
// no narrower than 480 pixels), with room left for a frame, and never wider than the screen.
int LineWidth(int beside_text, int text_pixels, int screen_w) {
  const int room = std::max(1, screen_w - beside_text - Px(24));
  return std::max(std::min(std::max(Px(480), screen_w / 2), room), std::min(2 * text_pixels, screen_w - beside_text));
}

}  // namespace

// The message's measures, as the X11 backend's message takes them at 96 pixels per inch.
struct MessageWindow::Layout {
  int margin, mark, mark_gap, button_w, button_h, line_w, width, height, text_h;

  Layout(const std::string& text, bool error, const TextFont& font, int screen_w, int screen_h) {
    margin = Px(12);
    button_w = Px(88);
    button_h = Px(28);
    mark = error ? Px(32) : 0;
    mark_gap = error ? margin : 0;
    if (screen_w <= 0) screen_w = 1024;  // no output told its size: a common one
    if (screen_h <= 0) screen_h = 768;
    line_w = LineWidth(2 * margin + mark + mark_gap, font.pixels(), screen_w);
    const auto measure = [&font](std::string_view piece) { return font.Width(piece); };
    const std::vector<std::string_view> lines = WrapText(text, line_w, measure);
    int text_w = 0;
    for (const auto& line : lines) text_w = std::max(text_w, font.Width(line) + 1);
    text_h = static_cast<int>(lines.size()) * font.LineHeight();
    const int content_w = std::max(text_w + mark + mark_gap, std::max(button_w, Px(160)));
    width = std::min(content_w + 2 * margin, screen_w);
    height = std::min(margin + std::max(text_h, mark) + 2 * margin + button_h, screen_h);
  }
};

MessageWindow::MessageWindow(Connection& connection, const Identity& identity, const std::string& text, bool error,
                             const Toplevel* parent, const TextFont& font, int screen_w, int screen_h)
    : MessageWindow(connection, identity, text, error, parent, font, Layout(text, error, font, screen_w, screen_h)) {}

MessageWindow::MessageWindow(Connection& connection, const Identity& identity, const std::string& text, bool error,
                             const Toplevel* parent, const TextFont& font, Layout layout)
    : Toplevel(connection, identity, layout.width, layout.height, parent),
      text_(text),
      font_(font),
      error_(error),
      margin_(layout.margin),
      mark_(layout.mark),
      ok_w_(layout.button_w),
      ok_h_(layout.button_h) {
  lines_ = WrapText(text_, layout.line_w, [this](std::string_view piece) { return font_.Width(piece); });
  text_x_ = margin_ + mark_ + layout.mark_gap;
  text_y_ = margin_ + std::max(0, (mark_ - layout.text_h) / 2);
  ok_x_ = (width() - ok_w_) / 2;
  ok_y_ = height() - margin_ - ok_h_;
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
