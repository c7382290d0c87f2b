/*
 * Converts text between UTF-8 and UTF-16 by asking Windows for the size first and then filling a
 * string of that size, and adds the returns that line feeds lack.
 */
#include "WideText.h"

#include <windows.h>

#include <limits>

#include "platform/Exception.h"

namespace platform::win32 {
namespace {

// The converters take an int, where an oversized length could wrap negative, and -1 means
// zero-terminated.
int Length(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw Exception("Cannot convert a text of more than 2 GiB between UTF-8 and UTF-16");
  return static_cast<int>(size);
}

}  // namespace

std::wstring Widen(std::string_view text) {
  // The converter treats a zero length as an error.
  if (text.empty()) return {};
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), Length(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), Length(text.size()), wide.data(), units);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), Length(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), Length(text.size()), narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

std::wstring WithCrLf(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Existing pairs stay as they are: "a\nb\r\n" becomes "a\r\nb\r\n", and a second pass changes
    // nothing.
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

}  // namespace platform::win32
