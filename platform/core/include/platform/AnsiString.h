#pragma once

#include <compare>
#include <cstddef>
#include <string_view>
#include <utility>

// An 8-bit string with value semantics, built by appending. Bytes are kept as they are: no
// encoding is assumed, and a text may hold any byte but NUL (c_str() stops there).
//
// Texts of up to 31 bytes (the text of any number, with a separator after it) live inside the
// object and cost no allocation; longer ones grow geometrically, so a text of n pieces costs
// O(n) in all.
class AnsiString {
 public:
  AnsiString() noexcept : data_(inline_) {}
  AnsiString(const char* text);  // NOLINT(google-explicit-constructor): literals convert, as in the classic style
  AnsiString(const char* bytes, std::size_t length);
  explicit AnsiString(std::string_view bytes) : AnsiString(bytes.data(), bytes.size()) {}
  AnsiString(const AnsiString& other) : AnsiString(other.data_, other.size_) {}
  AnsiString(AnsiString&& other) noexcept;
  AnsiString& operator=(const AnsiString& other);
  AnsiString& operator=(AnsiString&& other) noexcept;
  ~AnsiString();

  const char* c_str() const noexcept { return data_; }
  int Length() const noexcept { return static_cast<int>(size_); }
  bool IsEmpty() const noexcept { return size_ == 0; }
  std::string_view View() const noexcept { return {data_, size_}; }

  AnsiString& operator+=(const AnsiString& other) { return Append(other.data_, other.size_); }
  AnsiString& operator+=(const char* text);
  AnsiString& operator+=(char c) { return Append(&c, 1); }
  AnsiString& Append(const char* bytes, std::size_t length);

  friend AnsiString operator+(AnsiString left, const AnsiString& right) { return std::move(left += right); }
  friend AnsiString operator+(AnsiString left, const char* right) { return std::move(left += right); }
  friend AnsiString operator+(AnsiString left, char right) { return std::move(left += right); }
  friend AnsiString operator+(const char* left, const AnsiString& right) { return std::move(AnsiString(left) += right); }

  friend bool operator==(const AnsiString& a, const AnsiString& b) noexcept { return a.View() == b.View(); }
  friend std::strong_ordering operator<=>(const AnsiString& a, const AnsiString& b) noexcept {
    return a.View().compare(b.View()) <=> 0;
  }

 private:
  static constexpr std::size_t kInline = 31;
  bool OnHeap() const noexcept { return data_ != inline_; }
  void Grow(std::size_t needed);

  char* data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;  // bytes that fit before the terminating NUL
  char inline_[kInline + 1] = {};
};
