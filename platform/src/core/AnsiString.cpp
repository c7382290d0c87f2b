/*
 * Builds and appends byte strings on top of std::string, treating a null C string as empty.
 */
#include "platform/AnsiString.h"

AnsiString::AnsiString(const char* text) : text_(text != nullptr ? text : "") {}
AnsiString::AnsiString(const char* bytes, std::size_t length) : text_(bytes, length) {}
AnsiString::AnsiString(std::string_view bytes) : text_(bytes) {}

AnsiString& AnsiString::operator+=(const AnsiString& other) {
  text_ += other.text_;
  return *this;
}

AnsiString& AnsiString::operator+=(const char* text) {
  // std::string must not be given a null pointer, so null appends nothing.
  if (text != nullptr) text_ += text;
  return *this;
}

AnsiString& AnsiString::operator+=(char c) {
  text_ += c;
  return *this;
}
