#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// The library's texts are UTF-8; Windows' wide API takes UTF-16. Bytes that are not UTF-8 become
// U+FFFD, so a text always reaches the screen.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// Line feeds as CR LF, the Windows convention for text on the clipboard and in controls.
std::wstring WithCrLf(std::wstring_view text);

}  // namespace platform::win32
