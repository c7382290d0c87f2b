#pragma once

#include <windows.h>

// What fonthook.dll reports of a control's font to wininspect, in a WM_COPYDATA message.
inline constexpr const wchar_t* kFontQueryMessage = L"wininspect font query";
inline constexpr ULONG_PTR kFontFactsTag = 0x466f6e74;  // "Font"

inline constexpr wchar_t kFirstPrintable = L' ';
inline constexpr wchar_t kLastPrintable = L'~';

struct FontFacts {
  wchar_t face[LF_FACESIZE];
  LONG cell_height;       // tmHeight
  LONG character_height;  // tmHeight - tmInternalLeading: the size the font was asked for
  LONG external_leading;  // tmExternalLeading: with cell_height, the distance between lines
  BYTE pitch_and_family;  // TMPF_VECTOR, TMPF_TRUETYPE: an outline font
  BYTE has_font;          // the control was given a font (WM_SETFONT)
  INT advances[kLastPrintable - kFirstPrintable + 1];  // of ' ' to '~' (GetCharWidth32W), in pixels
};
