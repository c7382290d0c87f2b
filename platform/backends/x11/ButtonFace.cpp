/*
 * Draws a flat two-colour button face and a dotted focus cue, with frame and inset worked out from
 * the face's height.
 */
#include "ButtonFace.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>

namespace platform::x11 {

// Rounds height / 28 to the nearest whole: 41 gives 1, 42 gives 2, and anything under 14 still
// gets 1.
int ButtonFace::FrameWidth(int height) { return std::max(1, (height + 14) / 28); }

void ButtonFace::DrawFlat(const Fl_Button& button, int x, int y, int w, int h) {
  const bool down = button.value() != 0;
  const Fl_Color face = down ? button.labelcolor() : button.color();
  const Fl_Color ink = down ? button.color() : button.labelcolor();
  fl_color(face);
  fl_rectf(x, y, w, h);
  fl_color(ink);
  const int frame = FrameWidth(h);
  // One-pixel outlines nested inwards, so a thicker frame never grows past the face.
  for (int i = 0; i < frame; ++i) fl_rect(x + i, y + i, w - 2 * i, h - 2 * i);
  if (button.label() != nullptr) {
    fl_font(button.labelfont(), button.labelsize());
    fl_draw(button.label(), x, y, w, h, FL_ALIGN_CENTER, nullptr, 0);
  }
}

void ButtonFace::DrawFocusCue(int x, int y, int w, int h, int inset, int line, Fl_Color face) {
  fl_color(fl_contrast(FL_FOREGROUND_COLOR, face));
  fl_line_style(FL_DOT, line);
  fl_rect(x + inset, y + inset, w - 2 * inset, h - 2 * inset);
  // The line style outlasts this call, so later outlines would come out dotted without this.
  fl_line_style(FL_SOLID);
}

// For a height of 28 and an edge of 1: 1 + 2 = 3.
int ButtonFace::FocusInset(int height, int edge) { return edge + std::max(1, height / 10); }

}  // namespace platform::x11
