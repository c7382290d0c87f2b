#pragma once

#include <FL/Fl_Button.H>

#include <functional>

namespace platform::x11 {

// A button that Enter, keypad Enter and Space press when it has the keyboard focus; drawn by the
// toolkit, or flat in a high-contrast scheme (ButtonFace).
class PushButton : public Fl_Button {
 public:
  PushButton(int x, int y, int w, int h, const char* caption, std::function<void()> on_click);
  void draw() override;
  int handle(int event) override;

 private:
  static void Pressed(Fl_Widget*, void* self);
  std::function<void()> on_click_;
};

}  // namespace platform::x11
