#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::x11 {

// The colours every part of the program's windows is drawn in, chosen once at the start from
// what the desktop says (DesktopColours reads it):
// - the desktop's high-contrast theme, as GTK follows it (XSETTINGS Net/ThemeName
//   "HighContrast": black on white; "HighContrastInverse": white on black). Buttons are then
//   drawn flat, a face in the background's colour framed in the text's, since the toolkit's
//   shaded faces lose their edges at those extremes;
// - otherwise the X resources the toolkit reads for its colours (`background`, `foreground`),
//   where they are set, over the toolkit's own grey;
// - otherwise the toolkit's own.
// A high-contrast theme wins over the resources: it is what the user turned on last, for the
// whole desktop, while resources are often left over from another session.
class ColourScheme {
 public:
  struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
  };
  enum class Kind { kToolkit, kResources, kHighContrast, kHighContrastInverse };

  static ColourScheme Choose(const std::optional<std::string>& theme_name, std::optional<Rgb> background,
                             std::optional<Rgb> foreground);
  // The toolkit's background and text colours set to the scheme's, and the scheme the one the
  // program's own widgets ask for.
  void Apply() const;
  static const ColourScheme& Current();

  Kind kind() const { return kind_; }
  // Buttons drawn flat and framed, the error mark in the text's colour.
  bool HighContrast() const { return kind_ == Kind::kHighContrast || kind_ == Kind::kHighContrastInverse; }

 private:
  Kind kind_ = Kind::kToolkit;
  std::optional<Rgb> background_, foreground_;
};

}  // namespace platform::x11
