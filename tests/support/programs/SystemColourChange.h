#pragma once

#include <windows.h>

// How wininspect asks colourhook.dll inside another program to set system colours there: the
// registered message kSystemColourMessage, sent to one of that program's windows, once a
// colour (wParam the index of GetSysColor, lParam the value), then once with wParam
// kSetSystemColours to set all of them at once.
inline constexpr const wchar_t* kSystemColourMessage = L"wininspect system colour";
inline constexpr WPARAM kSetSystemColours = ~WPARAM{0};
