#pragma once

#include "platform/AnsiString.h"

// The base of every failure the library reports. It is not a std::exception, so that a class
// can derive from both it and one of the standard exceptions (see EOutOfMemory) without the
// standard base becoming ambiguous.
class Exception {
 public:
  explicit Exception(const AnsiString& message);
  virtual ~Exception() = default;
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;

  AnsiString Message() const { return AnsiString(what()); }
  // The message without allocating, for reporting when memory may be exhausted.
  virtual const char* what() const noexcept;

 protected:
  // For messages that are string literals: nothing is allocated to hold them.
  struct Literal {
    const char* text;
  };
  explicit Exception(Literal message) noexcept : literal_(message.text) {}

 private:
  AnsiString message_;
  const char* literal_ = nullptr;
};
