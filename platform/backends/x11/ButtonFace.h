#pragma once

#include <FL/Enumerations.H>

class Fl_Button;

namespace platform::x11 {

// A button's face as the high-contrast schemes draw it (ColourScheme): flat, in the button's
// colour, framed and captioned in the text's, the two swapped while it is held down. The
// toolkit's shaded faces take their edges from shades of the background, which vanish at white
// and at black.
class ButtonFace {
 public:
  // The frame's width on a face `height` high: 1 pixel at 96 pixels per inch (28 high), 2 at 192.
  static int FrameWidth(int height);
  // The face of `button` in (x, y, w, h), its caption centred, drawn as it is (no '@' symbols, no
  // '&' marks).
  static void DrawFlat(const Fl_Button& button, int x, int y, int w, int h);
  // The dotted focus cue, `inset` inside (x, y, w, h), in lines `line` wide, in the colour that
  // stands out most against `face`.
  static void DrawFocusCue(int x, int y, int w, int h, int inset, int line, Fl_Color face);
  // How far inside a face `height` high its focus cue is drawn, where the face's own edge is
  // `edge` wide: a tenth of the height, at least 1, past the edge.
  static int FocusInset(int height, int edge);
};

}  // namespace platform::x11
