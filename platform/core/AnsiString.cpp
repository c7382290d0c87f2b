#include "platform/AnsiString.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

AnsiString::AnsiString(const char* text) : AnsiString() {
  if (text != nullptr) Append(text, std::strlen(text));
}

AnsiString::AnsiString(const char* bytes, std::size_t length) : AnsiString() { Append(bytes, length); }

AnsiString::AnsiString(AnsiString&& other) noexcept : AnsiString() { *this = std::move(other); }

AnsiString& AnsiString::operator=(const AnsiString& other) {
  if (this != &other) {
    size_ = 0;
    Append(other.data_, other.size_);
  }
  return *this;
}

AnsiString& AnsiString::operator=(AnsiString&& other) noexcept {
  if (this == &other) return *this;
  if (OnHeap()) std::free(data_);
  if (other.OnHeap()) {
    // Take the other's storage; it is left empty, on its own inline buffer.
    data_ = std::exchange(other.data_, other.inline_);
    capacity_ = std::exchange(other.capacity_, kInline);
  } else {
    data_ = inline_;
    capacity_ = kInline;
    std::memcpy(inline_, other.inline_, other.size_ + 1);
  }
  size_ = std::exchange(other.size_, 0);
  other.data_[0] = '\0';
  return *this;
}

AnsiString::~AnsiString() {
  if (OnHeap()) std::free(data_);
}

AnsiString& AnsiString::operator+=(const char* text) {
  if (text != nullptr) Append(text, std::strlen(text));
  return *this;
}

AnsiString& AnsiString::Append(const char* bytes, std::size_t length) {
  if (size_ + length > capacity_) {
    // The bytes may be this string's own: keep where they are relative to the old storage.
    const bool own = bytes >= data_ && bytes < data_ + size_;
    const std::size_t offset = own ? static_cast<std::size_t>(bytes - data_) : 0;
    Grow(size_ + length);
    if (own) bytes = data_ + offset;
  }
  std::memmove(data_ + size_, bytes, length);
  size_ += length;
  data_[size_] = '\0';
  return *this;
}

void AnsiString::Grow(std::size_t needed) {
  std::size_t capacity = capacity_ * 2;
  if (capacity < needed) capacity = needed;
  // realloc keeps a large text's pages where they are (the C library remaps them) instead of
  // copying them to fresh memory that must be faulted in again.
  void* grown = OnHeap() ? std::realloc(data_, capacity + 1) : std::malloc(capacity + 1);
  while (grown == nullptr) {
    // As operator new does: the new handler raises EOutOfMemory once the library is set up.
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
    grown = OnHeap() ? std::realloc(data_, capacity + 1) : std::malloc(capacity + 1);
  }
  if (!OnHeap()) std::memcpy(grown, inline_, size_ + 1);
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}
