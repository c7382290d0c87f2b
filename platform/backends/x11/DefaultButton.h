#pragma once

#include <FL/Fl_Button.H>

namespace platform::x11 {

// A message's OK: the button Enter presses, drawn as the default button (a ring in the text's
// colour around it) and with the focus cue (a dotted frame inside it) while its message is up,
// since every key typed into the message is taken as meant for OK. The keyboard itself stays
// with the message's window, which knows which keys may dismiss it.
class DefaultButton : public Fl_Button {
 public:
  DefaultButton(int x, int y, int w, int h, const char* caption);
  void draw() override;

  struct Size {
    int width, height;
  };
  // The least size, no smaller than `least_width` by `least_height`, at which a caption of that
  // measure (in the caption's font) shows whole inside the focus cue, in the scheme in force: the
  // button grows with its font, at any density.
  static Size SizeAround(int caption_width, int caption_height, int least_width, int least_height);
};

}  // namespace platform::x11
