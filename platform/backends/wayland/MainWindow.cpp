#include "MainWindow.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include "Connection.h"

namespace platform::wayland {

MainWindow::MainWindow(Connection& connection, const Identity& identity, const WindowLayout& layout)
    // The layout's size is the content's: the frame, where there is one, is around it.
    : Toplevel(connection, identity, layout.width, layout.height, nullptr),
      connection_(connection),
      layout_(layout),
      font_(layout.font_name, layout.font_pixels) {}

void MainWindow::Paint(cairo_t* cairo) {
  PaintBackground(cairo, width(), height());
  for (int i = 0; i < static_cast<int>(layout_.buttons.size()); ++i) {
    const ButtonLayout& button = layout_.buttons[i];
    PaintButton(cairo, button.left, button.top, button.width, button.height, button.caption, font_,
                pressed_ == i && under_pointer_ == i, focus_ == i);
  }
}

int MainWindow::ButtonAt(double x, double y) const {
  for (int i = 0; i < static_cast<int>(layout_.buttons.size()); ++i) {
    const ButtonLayout& b = layout_.buttons[i];
    if (x >= b.left && x < b.left + b.width && y >= b.top && y < b.top + b.height) return i;
  }
  return -1;
}

void MainWindow::Click(int button) {
  // A copy: the command runs from the loop, after the event, and may outlive nothing of it.
  const std::function<void()> on_click = layout_.buttons[button].on_click;
  if (on_click) connection_.Later(on_click);
}

void MainWindow::Key(const KeyEvent& key) {
  if (!enabled_ || !key.pressed || layout_.buttons.empty()) return;
  const int count = static_cast<int>(layout_.buttons.size());
  if (key.symbol == XKB_KEY_Tab || key.symbol == XKB_KEY_ISO_Left_Tab) {
    if (key.control || key.alt || key.logo) return;
    const bool back = key.shift || key.symbol == XKB_KEY_ISO_Left_Tab;
    focus_ = (focus_ + (back ? count - 1 : 1)) % count;
    Redraw();
  } else if (key.symbol == XKB_KEY_Return || key.symbol == XKB_KEY_KP_Enter || key.symbol == XKB_KEY_space) {
    if (key.control || key.alt || key.logo) return;
    Click(focus_);
  }
}

void MainWindow::PointerMoved(double x, double y) {
  const int under = ButtonAt(x, y);
  if (under == under_pointer_) return;
  under_pointer_ = under;
  if (pressed_ >= 0) Redraw();  // the pressed button comes up while the pointer is off it
}

void MainWindow::PointerButton(bool pressed) {
  if (pressed) {
    if (!enabled_ || under_pointer_ < 0) return;
    pressed_ = under_pointer_;
    focus_ = pressed_;  // a button clicked takes the keyboard focus
    Redraw();
    return;
  }
  const int was = pressed_;
  pressed_ = -1;
  if (was < 0) return;
  Redraw();
  if (was == under_pointer_ && enabled_) Click(was);
}

void MainWindow::PointerLeft() {
  under_pointer_ = -1;
  if (pressed_ >= 0) Redraw();
}

void MainWindow::CloseRequested() {
  // Asked while a message is open too: the form decides. From the loop, as a click's command.
  if (layout_.on_close) connection_.Later(layout_.on_close);
}

}  // namespace platform::wayland
