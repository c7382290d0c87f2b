#pragma once

#include <windows.h>

#include <span>

namespace platform::win32 {

// The program's windows in the system colours, the user's scheme (high contrast among them):
// the window backgrounds, the message's text and the push buttons.
//
// The backgrounds and the text are drawn with the system colours by the program itself
// (COLOR_BTNFACE, COLOR_BTNTEXT). The push buttons are the common controls' (version 6, through
// the manifest), which the visual style draws from images and a text colour of its own,
// whatever the system colours say. Windows turns the visual style off, or to one that draws in
// the system colours, when high contrast is on; a style can stay on under colours it does not
// draw (Wine keeps its own visual style whatever colours are set, and reports high contrast off).
// So a button is drawn classic, in the system colours (face, caption, 3D edges, focus
// rectangle), wherever high contrast is on (SPI_GETHIGHCONTRAST) or the colours are a
// high-contrast scheme by themselves; else the visual style draws it.
class SystemColours {
 public:
  // Whether push buttons are to be drawn in the system colours rather than by the visual style.
  static bool ButtonsDrawnClassic() noexcept;
  // Each of `buttons` drawn as ButtonsDrawnClassic says, from now on.
  static void StyleButtons(std::span<const HWND> buttons) noexcept;
  // Whether `message` (with its `wparam`), reaching a top-level window, says that the colours or
  // the visual style may have changed: WM_SYSCOLORCHANGE, WM_THEMECHANGED, and WM_SETTINGCHANGE
  // for high contrast.
  static bool IsChange(UINT message, WPARAM wparam) noexcept;
  // After such a change, `window` and its controls in the colours now set: the buttons styled
  // again, WM_SYSCOLORCHANGE passed on to the controls (common controls keep colours of their
  // own), and everything, frame included, painted anew.
  static void Follow(HWND window, std::span<const HWND> buttons) noexcept;
};

}  // namespace platform::win32
