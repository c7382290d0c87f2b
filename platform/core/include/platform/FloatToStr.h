#pragma once

#include "platform/AnsiString.h"

// The text of a value in the general number format with 15 significant digits: the exact value
// rounded to 15 significant digits (halfway rounds away from zero), trailing zeros dropped,
// fixed notation when 0.0001 <= |value| < 10^15 and otherwise d.dddE-n, with the current
// decimal separator. Zero gives "0", infinities "INF" and "-INF", a NaN "NAN".
AnsiString FloatToStr(long double value);

// The decimal separator used by FloatToStr, process-wide. It starts as ".".
AnsiString DecimalSeparator();
void SetDecimalSeparator(const AnsiString& separator);
