#include "SystemColours.h"

#include <uxtheme.h>

#include <algorithm>
#include <cmath>

namespace platform::win32 {
namespace {

bool HighContrastOn() noexcept {
  HIGHCONTRASTW setting{};
  setting.cbSize = sizeof setting;
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof setting, &setting, 0) != FALSE &&
         (setting.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// A colour's relative luminance, 0 for black to 1 for white, by the sRGB curve.
double Luminance(COLORREF colour) noexcept {
  const auto linear = [](BYTE channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(GetRValue(colour)) + 0.7152 * linear(GetGValue(colour)) + 0.0722 * linear(GetBValue(colour));
}

double ContrastRatio(COLORREF a, COLORREF b) noexcept {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Whether the system colours are a high-contrast scheme by themselves: the windows and the
// buttons on one background, their text on it at 7:1 or more (every other scheme sets buttons
// apart from the window). Wine keeps its visual style under every scheme and reports high
// contrast off whatever is set: there only the colours tell.
bool HighContrastColours() noexcept {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  return GetSysColor(COLOR_WINDOW) == face && ContrastRatio(GetSysColor(COLOR_BTNTEXT), face) >= 7.0 &&
         ContrastRatio(GetSysColor(COLOR_WINDOWTEXT), face) >= 7.0;
}

}  // namespace

bool SystemColours::ButtonsDrawnClassic() noexcept {
  if (!IsThemeActive()) return false;  // no visual style: every button is drawn classic already
  return HighContrastOn() || HighContrastColours();
}

void SystemColours::StyleButtons(std::span<const HWND> buttons) noexcept {
  const bool classic = ButtonsDrawnClassic();
  for (const HWND button : buttons) {
    // A name of no part of any visual style (a space: Wine refuses an empty one) leaves the
    // button to draw itself classic; no names give it back to the visual style.
    if (classic)
      SetWindowTheme(button, L" ", L" ");
    else
      SetWindowTheme(button, nullptr, nullptr);
  }
}

bool SystemColours::IsChange(UINT message, WPARAM wparam) noexcept {
  return message == WM_SYSCOLORCHANGE || message == WM_THEMECHANGED ||
         (message == WM_SETTINGCHANGE && wparam == SPI_SETHIGHCONTRAST);
}

void SystemColours::Follow(HWND window, std::span<const HWND> buttons) noexcept {
  StyleButtons(buttons);
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, WM_SYSCOLORCHANGE, 0, 0);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

}  // namespace platform::win32
