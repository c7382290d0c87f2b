#include "ColourScheme.h"

#include <FL/Fl.H>

namespace platform::x11 {
namespace {

ColourScheme current;

}  // namespace

ColourScheme ColourScheme::Choose(const std::optional<std::string>& theme_name, std::optional<Rgb> background,
                                  std::optional<Rgb> foreground) {
  ColourScheme scheme;
  constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255};
  if (theme_name == "HighContrast") {
    scheme.kind_ = Kind::kHighContrast;
    scheme.background_ = kWhite;
    scheme.foreground_ = kBlack;
  } else if (theme_name == "HighContrastInverse") {
    scheme.kind_ = Kind::kHighContrastInverse;
    scheme.background_ = kBlack;
    scheme.foreground_ = kWhite;
  } else if (background || foreground) {
    scheme.kind_ = Kind::kResources;
    scheme.background_ = background;
    scheme.foreground_ = foreground;
  }
  return scheme;
}

void ColourScheme::Apply() const {
  // The toolkit's grey ramp follows its background, so frames and shades stay in proportion; the
  // ramp stops short of black and white, so the background itself is set exactly after it.
  if (background_) {
    Fl::background(background_->red, background_->green, background_->blue);
    Fl::set_color(FL_BACKGROUND_COLOR, background_->red, background_->green, background_->blue);
  }
  if (foreground_) Fl::foreground(foreground_->red, foreground_->green, foreground_->blue);
  current = *this;
}

const ColourScheme& ColourScheme::Current() { return current; }

}  // namespace platform::x11
