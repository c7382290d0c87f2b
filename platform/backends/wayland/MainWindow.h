#pragma once

#include <functional>
#include <memory>

#include "Drawing.h"
#include "Toplevel.h"
#include "platform/seam/Backend.h"

namespace platform::wayland {

// The program's main window: the form's buttons at their places, in tab order, the first with
// the keyboard focus. A button is pressed by a click (press and release on it) or by Enter or
// Space while it has the focus; Tab and Shift+Tab move the focus.
class MainWindow final : public Toplevel {
 public:
  // `layout` at the logical pixels' density (96 per inch).
  MainWindow(Connection& connection, const Identity& identity, const WindowLayout& layout);

  void Key(const KeyEvent& key) override;
  void PointerMoved(double x, double y) override;
  void PointerButton(bool pressed) override;
  void PointerLeft() override;
  void CloseRequested() override;
  // While a message is open the window takes no input.
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // For a screen reader: the buttons, the one with the focus, and a press as a click's.
  const WindowLayout& layout() const { return layout_; }
  int focus() const { return focus_; }
  void Press(int button) {
    if (enabled_) Click(button);
  }

 protected:
  void Paint(cairo_t* cairo) override;

 private:
  int ButtonAt(double x, double y) const;
  void Click(int button);

  Connection& connection_;
  WindowLayout layout_;
  TextFont font_;
  int focus_ = 0;     // the button with the keyboard focus
  int pressed_ = -1;  // the button the pointer went down on, until it comes up
  int under_pointer_ = -1;
  bool enabled_ = true;
};

}  // namespace platform::wayland
