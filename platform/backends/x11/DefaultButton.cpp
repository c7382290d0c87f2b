#include "DefaultButton.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "ButtonFace.h"
#include "ColourScheme.h"

namespace platform::x11 {
namespace {

// The ring grows with the button: 1 pixel at 96 pixels per inch (a button 28 high), 2 at 192.
int RingWidth(int height) { return std::max(1, (height + 14) / 28); }

// Where the face goes inside the ring: against it, or a ring's width inside it where the face is
// flat and framed itself (the ring then stands apart from the frame).
int FaceInset(int height, bool flat) { return flat ? 2 * RingWidth(height) : RingWidth(height); }

// How far inside the face the focus cue's band begins: past the flat face's frame, or past the
// toolkit's box edge and a ring's width more.
int FaceEdge(int face_height, int ring, bool flat, Fl_Boxtype box) {
  return flat ? ButtonFace::FrameWidth(face_height) : Fl::box_dx(box) + ring;
}

}  // namespace

DefaultButton::DefaultButton(int x, int y, int w, int h, const char* caption) : Fl_Button(x, y, w, h, caption) {
  clear_visible_focus();  // the window keeps the keyboard: see the class comment
}

DefaultButton::Size DefaultButton::SizeAround(int caption_width, int caption_height, int least_width, int least_height) {
  const bool flat = ColourScheme::Current().HighContrast();
  // The room inside the focus cue's lines of a button of a size: the caption fits in it, with a
  // pixel to spare at either side.
  const auto room = [flat](int length, int height) {
    const int face = height - 2 * FaceInset(height, flat);
    const int inset =
        FaceInset(height, flat) + ButtonFace::FocusInset(face, FaceEdge(face, RingWidth(height), flat, FL_UP_BOX));
    return length - 2 * inset - 2 * RingWidth(height);
  };
  Size size{least_width, least_height};
  while (room(size.height, size.height) < caption_height) ++size.height;
  while (room(size.width, size.height) < caption_width + 2) ++size.width;
  return size;
}

void DefaultButton::draw() {
  const bool flat = ColourScheme::Current().HighContrast();
  const int ring = RingWidth(h());
  const int inset = FaceInset(h(), flat);
  const int bx = x() + inset, by = y() + inset, bw = w() - 2 * inset, bh = h() - 2 * inset;
  fl_color(FL_BACKGROUND_COLOR);
  fl_rectf(x(), y(), w(), h());
  Fl_Color face_colour = color();
  Fl_Boxtype face = box();
  if (flat) {
    ButtonFace::DrawFlat(*this, bx, by, bw, bh);
    if (value()) face_colour = labelcolor();
  } else {
    face = value() ? (down_box() ? down_box() : fl_down(box())) : box();
    face_colour = value() ? selection_color() : color();
    draw_box(face, bx, by, bw, bh, face_colour);
    draw_label(bx, by, bw, bh);
  }
  fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
  for (int i = 0; i < ring; ++i) fl_rect(x() + i, y() + i, w() - 2 * i, h() - 2 * i);
  // The focus cue, in the colour that stands out most against the face, whatever the colours.
  if (window() != nullptr && window()->shown())
    ButtonFace::DrawFocusCue(bx, by, bw, bh, ButtonFace::FocusInset(bh, FaceEdge(bh, ring, flat, face)), ring,
                             face_colour);
}

}  // namespace platform::x11
