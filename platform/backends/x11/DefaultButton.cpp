#include "DefaultButton.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

namespace platform::x11 {

DefaultButton::DefaultButton(int x, int y, int w, int h, const char* caption) : Fl_Button(x, y, w, h, caption) {
  clear_visible_focus();  // the window keeps the keyboard: see the class comment
}

void DefaultButton::draw() {
  // The ring grows with the button: 1 pixel at 96 pixels per inch (a button 28 high), 2 at 192.
  const int ring = std::max(1, (h() + 14) / 28);
  const int bx = x() + ring, by = y() + ring, bw = w() - 2 * ring, bh = h() - 2 * ring;
  const Fl_Boxtype face = value() ? (down_box() ? down_box() : fl_down(box())) : box();
  draw_box(face, bx, by, bw, bh, value() ? selection_color() : color());
  draw_label(bx, by, bw, bh);
  fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
  for (int i = 0; i < ring; ++i) fl_rect(x() + i, y() + i, w() - 2 * i, h() - 2 * i);
  // The focus cue, in the colour that stands out most against the face, whatever the colours.
  if (window() != nullptr && window()->shown()) {
    const int inset = Fl::box_dx(face) + ring + std::max(1, bh / 10);
    fl_color(fl_contrast(FL_FOREGROUND_COLOR, color()));
    fl_line_style(FL_DOT, ring);
    fl_rect(bx + inset, by + inset, bw - 2 * inset, bh - 2 * inset);
    fl_line_style(FL_SOLID);
  }
}

}  // namespace platform::x11
