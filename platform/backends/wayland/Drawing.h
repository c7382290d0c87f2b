#pragma once

#include <cairo.h>

#include <string>
#include <string_view>

namespace platform::wayland {

// A font for the windows' text, found through Fontconfig (the nearest installed family to the
// name asked for) and drawn by Cairo through FreeType.
class TextFont {
 public:
  // `family` as the form names it ("MS Sans Serif"); `pixels` the text's height.
  TextFont(const std::string& family, int pixels);
  ~TextFont();
  TextFont(const TextFont&) = delete;
  TextFont& operator=(const TextFont&) = delete;

  // Sets the font on `cairo` for the text drawn next.
  void Use(cairo_t* cairo) const;
  // How wide `text` is, in logical pixels, and how high a line of it is, ascent and descent.
  int Width(std::string_view text) const;
  int LineHeight() const { return line_height_; }
  int Ascent() const { return ascent_; }
  int pixels() const { return pixels_; }
  // Whether Fontconfig found any font at all: without one no text can be drawn.
  bool found() const { return face_ != nullptr; }

 private:
  cairo_font_face_t* face_ = nullptr;
  cairo_scaled_font_t* measured_ = nullptr;  // at scale 1, for measuring
  int pixels_;
  int line_height_ = 0, ascent_ = 0;
};

// The windows' grey, behind everything.
void PaintBackground(cairo_t* cairo, int width, int height);

// A push button: a raised, rounded box with its caption centred; sunken while pressed; with a
// dotted rectangle inside while it has the keyboard focus.
void PaintButton(cairo_t* cairo, int x, int y, int width, int height, std::string_view caption, const TextFont& font,
                 bool pressed, bool focused);

// A red disc with a white cross: a message that reports a failure.
void PaintStopMark(cairo_t* cairo, int x, int y, int size);

// `text` with the top of its line at y.
void PaintText(cairo_t* cairo, int x, int y, std::string_view text, const TextFont& font);

}  // namespace platform::wayland
