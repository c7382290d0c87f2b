/*
 * Draws the windows' text, buttons and stop mark with Cairo, in a font found through Fontconfig. A
 * TextFont settles its face and line metrics once, when constructed; after that, Width measures
 * without a drawing context and Use puts the face and size on one. PaintButton centres its caption
 * by those measures and hands it to PaintText, which calls Use itself. PaintBackground fills its
 * whole area opaquely, so it has to come before whatever is drawn there.
 */
#include "Drawing.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>

namespace platform::wayland {

// An early return leaves `measured_` null and the line metrics 0, so Width then answers 0 for any
// text.
TextFont::TextFont(const std::string& family, int pixels) : pixels_(std::max(1, pixels)) {
  FcPattern* const pattern = FcPatternCreate();
  if (pattern == nullptr) return;
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Sans"));  // where the form's is missing
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels_);
  // Both substitutions must come before the match: they apply the configured rules and fill in the
  // defaults FcFontMatch relies on.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* const match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
    face_ = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);  // the face keeps a reference of its own
  if (face_ == nullptr) return;
  cairo_matrix_t size, identity;
  // The size is in the font matrix and the other matrix is identity, so widths come out in logical
  // pixels whatever scale a window is drawn at.
  cairo_matrix_init_scale(&size, pixels_, pixels_);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* const options = cairo_font_options_create();
  measured_ = cairo_scaled_font_create(face_, &size, &identity, options);
  cairo_font_options_destroy(options);
  cairo_font_extents_t extents{};
  cairo_scaled_font_extents(measured_, &extents);
  // Ascent and descent are rounded separately, keeping baselines on whole pixels: 11.6 and 3.4
  // give 12 and a line of 15.
  ascent_ = static_cast<int>(std::lround(extents.ascent));
  line_height_ = ascent_ + static_cast<int>(std::lround(extents.descent));
}

TextFont::~TextFont() {
  if (measured_ != nullptr) cairo_scaled_font_destroy(measured_);
  if (face_ != nullptr) cairo_font_face_destroy(face_);
}

void TextFont::Use(cairo_t* cairo) const {
  if (face_ != nullptr) cairo_set_font_face(cairo, face_);
  cairo_set_font_size(cairo, pixels_);
}

int TextFont::Width(std::string_view text) const {
  if (measured_ == nullptr || text.empty()) return 0;
  const std::string copy(text);  // Cairo takes a text that ends in a zero byte
  cairo_text_extents_t extents{};
  cairo_scaled_font_text_extents(measured_, copy.c_str(), &extents);
  // The advance, unlike the ink's extent, counts trailing spaces; it is rounded up so the text is
  // never reported narrower than it is.
  return static_cast<int>(std::ceil(extents.x_advance));
}

void PaintBackground(cairo_t* cairo, int width, int height) {
  cairo_set_source_rgb(cairo, 0.75, 0.75, 0.75);
  cairo_rectangle(cairo, 0, 0, width, height);
  cairo_fill(cairo);
}

namespace {

// Only the corners are given: Cairo joins each arc to the one before with a straight line.
void RoundedRectangle(cairo_t* cairo, double x, double y, double width, double height, double radius) {
  cairo_new_sub_path(cairo);
  cairo_arc(cairo, x + width - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cairo, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
  cairo_arc(cairo, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cairo, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cairo);
}

}  // namespace

void PaintButton(cairo_t* cairo, int x, int y, int width, int height, std::string_view caption, const TextFont& font,
                 bool pressed, bool focused) {
  cairo_save(cairo);
  cairo_pattern_t* const shade = cairo_pattern_create_linear(0, y, 0, y + height);
  // Pressed, the gradient turns over, darker at the top than at the bottom, which makes the box
  // look sunken.
  const double top = pressed ? 0.66 : 0.90, bottom = pressed ? 0.74 : 0.72;
  cairo_pattern_add_color_stop_rgb(shade, 0, top, top, top);
  cairo_pattern_add_color_stop_rgb(shade, 1, bottom, bottom, bottom);
  // The half pixel puts the 1-wide outline on whole pixels at scale 1: with x 10 and width 80 the
  // path runs from 10.5 to 89.5 and the stroke covers 10 to 90.
  RoundedRectangle(cairo, x + 0.5, y + 0.5, width - 1, height - 1, 2.5);
  cairo_set_source(cairo, shade);
  cairo_fill_preserve(cairo);
  cairo_pattern_destroy(shade);
  cairo_set_source_rgb(cairo, 0.38, 0.38, 0.38);
  cairo_set_line_width(cairo, 1);
  cairo_stroke(cairo);
  if (focused) {
    const double dash[] = {1};
    cairo_set_dash(cairo, dash, 1, 0);
    cairo_set_source_rgb(cairo, 0, 0, 0);
    cairo_rectangle(cairo, x + 3.5, y + 3.5, width - 7, height - 7);
    cairo_stroke(cairo);
  }
  cairo_restore(cairo);
  // The caption, centred in the box (a pressed box moves it by no pixel: the shade shows it).
  const int text_w = font.Width(caption);
  // A caption wider than the box sticks out on both sides, as nothing clips it: 100 in a width of
  // 80 starts at x - 10.
  PaintText(cairo, x + (width - text_w) / 2, y + (height - font.LineHeight()) / 2, caption, font);
}

void PaintStopMark(cairo_t* cairo, int x, int y, int size) {
  cairo_save(cairo);
  cairo_set_source_rgb(cairo, 1, 0, 0);
  cairo_arc(cairo, x + size / 2.0, y + size / 2.0, size / 2.0, 0, 2 * M_PI);
  cairo_fill(cairo);
  cairo_set_source_rgb(cairo, 1, 1, 1);
  cairo_set_line_width(cairo, std::max(2, size / 8));
  // Whole-number division: a size of 32 gives 9, so the cross runs from 9 to 23.
  const double inset = size * 3 / 10;
  cairo_move_to(cairo, x + inset, y + inset);
  cairo_line_to(cairo, x + size - inset, y + size - inset);
  cairo_move_to(cairo, x + size - inset, y + inset);
  cairo_line_to(cairo, x + inset, y + size - inset);
  cairo_stroke(cairo);
  cairo_restore(cairo);
}

void PaintText(cairo_t* cairo, int x, int y, std::string_view text, const TextFont& font) {
  if (text.empty()) return;
  const std::string copy(text);
  font.Use(cairo);
  cairo_set_source_rgb(cairo, 0, 0, 0);
  // Cairo places text by its baseline, hence the ascent: y 20 with ascent 12 draws at 32.
  cairo_move_to(cairo, x, y + font.Ascent());
  cairo_show_text(cairo, copy.c_str());
}

}  // namespace platform::wayland
