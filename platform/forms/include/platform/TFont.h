#pragma once

#include "platform/AnsiString.h"

enum TFontCharset { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2 };
enum TColor { clBlack = 0, clWindowText = 1, clBtnText = 2, clWindow = 3, clBtnFace = 4 };
enum TFontStyle { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };

// A font as a description gives it. Height < 0 is the character height in pixels at the form's
// PixelsPerInch; Height > 0 includes the line's leading; 0 is the default size. Charset, Color
// and Style are read from the description and kept, so that a description that sets them is
// valid, but no backend uses them: every caption is drawn in the system's text colour, plain.
struct TFont {
  int Charset = DEFAULT_CHARSET;
  int Color = clWindowText;
  int Height = 0;
  AnsiString Name = "Sans";
  unsigned Style = 0;  // bit n set for TFontStyle n
};
