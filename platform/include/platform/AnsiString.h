#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

// An 8-bit string with value semantics, built by appending. Bytes are kept as they are: no
// encoding is assumed, and a text may hold any byte but NUL (c_str() stops there).
class AnsiString {
 public:
  AnsiString() = default;
  AnsiString(const char* text);  // NOLINT(google-explicit-constructor): literals convert, as in the classic style
  AnsiString(const char* bytes, std::size_t length);
  explicit AnsiString(std::string_view bytes);

  const char* c_str() const noexcept { return text_.c_str(); }
  int Length() const noexcept { return static_cast<int>(text_.size()); }
  bool IsEmpty() const noexcept { return text_.empty(); }
  std::string_view View() const noexcept { return text_; }

  // Appending grows the storage geometrically, so a text of n pieces costs O(n) in all.
  AnsiString& operator+=(const AnsiString& other);
  AnsiString& operator+=(const char* text);
  AnsiString& operator+=(char c);

  friend AnsiString operator+(AnsiString left, const AnsiString& right) { return left += right; }
  friend AnsiString operator+(AnsiString left, const char* right) { return left += right; }
  friend AnsiString operator+(AnsiString left, char right) { return left += right; }
  friend AnsiString operator+(const char* left, const AnsiString& right) { return AnsiString(left) += right; }

  friend bool operator==(const AnsiString& a, const AnsiString& b) noexcept { return a.text_ == b.text_; }
  friend std::strong_ordering operator<=>(const AnsiString& a, const AnsiString& b) noexcept {
    return a.text_.compare(b.text_) <=> 0;
  }

 private:
  std::string text_;
};
