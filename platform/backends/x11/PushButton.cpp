/*
 * A button that runs the function it was given, whether pressed by mouse or key. The toolkit's own
 * handling and the keys caught in handle both go through the widget's callback, Pressed, which
 * calls that function.
 */
#include "PushButton.h"

#include <FL/Fl.H>

#include "ButtonFace.h"
#include "ColourScheme.h"

namespace platform::x11 {

PushButton::PushButton(int x, int y, int w, int h, const char* caption, std::function<void()> on_click)
    : Fl_Button(x, y, w, h), on_click_(std::move(on_click)) {
  copy_label(caption);
  // The caption is shown as it is: no '&' shortcut marks, no '@' symbols.
  clear_flag(SHORTCUT_LABEL);
  align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_NOWRAP);
  callback(&PushButton::Pressed, this);
}

void PushButton::draw() {
  if (!ColourScheme::Current().HighContrast()) {
    Fl_Button::draw();
    return;
  }
  ButtonFace::DrawFlat(*this, x(), y(), w(), h());
  if (Fl::focus() == this && Fl::visible_focus()) {
    const int frame = ButtonFace::FrameWidth(h());
    ButtonFace::DrawFocusCue(x(), y(), w(), h(), ButtonFace::FocusInset(h(), frame), frame,
                             value() ? labelcolor() : color());
  }
}

int PushButton::handle(int event) {
  if (event == FL_KEYBOARD && Fl::focus() == this) {
    const int key = Fl::event_key();
    if (key == FL_Enter || key == FL_KP_Enter || key == ' ') {
      // With Ctrl, Alt or Meta down the key is left unused, and Fl_Button does not see it either;
      // Shift does not prevent a press.
      if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return 0;
      do_callback();
      return 1;
    }
  }
  return Fl_Button::handle(event);
}

void PushButton::Pressed(Fl_Widget*, void* self) {
  auto& button = *static_cast<PushButton*>(self);
  // Calling an empty std::function would throw, so a button without one does nothing.
  if (button.on_click_) button.on_click_();
}

}  // namespace platform::x11
