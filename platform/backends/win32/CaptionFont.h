#pragma once

#include <windows.h>

#include <string>

namespace platform {

// The font of the main window's captions: the face the description names, at the character
// height asked for. Where that face is a bitmap font without that size (MS Sans Serif comes in
// a few fixed sizes, and the nearest is taken, however far off), the outline face of the same
// design takes its place, so that captions grow with the density as everything else does:
// for MS Sans Serif, Microsoft Sans Serif, which every Windows from 7 to 11 has; where it is
// missing (Wine has none), the outline face the system's dialogs use ("MS Shell Dlg 2", Tahoma
// on Windows and Wine alike). Owns its font handle.
class CaptionFont {
 public:
  CaptionFont(const std::string& face, int character_pixels);
  ~CaptionFont();
  CaptionFont(CaptionFont&& other) noexcept;
  CaptionFont& operator=(CaptionFont&& other) noexcept;
  CaptionFont(const CaptionFont&) = delete;
  CaptionFont& operator=(const CaptionFont&) = delete;

  // Null when not even the named face could be had: the controls keep the system's font.
  HFONT Handle() const noexcept { return font_; }

 private:
  HFONT font_ = nullptr;
};

}  // namespace platform
