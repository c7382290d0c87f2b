/*
 * Holds what is written to descriptor 2 in a memory file during a capture, while the program's own
 * lines go through a variable that follows the real stream. The constructor points it at a saved
 * duplicate and Finish points it back, so toolkit errors still come out meanwhile.
 * RouteToolkitMessages must run before such errors, as it sets both the handlers and the name
 * their lines begin with.
 */
#include "StandardError.h"

#include <FL/Fl.H>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace platform::x11 {
namespace {

int user_standard_error = STDERR_FILENO;
char program_name[128];

// Lines of text as one: blanks trimmed, empty lines dropped, the rest joined by "; ".
std::string OneLine(const std::string& text) {
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::size_t first = start, last = end;
    while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    if (last > first) line.append(line.empty() ? "" : "; ").append(text, first, last - first);
    // For "a\r\nb" the next round starts on the \n and finds an empty line, which is dropped: "a;
    // b".
    start = end + 1;
  }
  return line;
}

void Write(const char* kind, const char* format, va_list arguments) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, arguments);
  const std::string line = std::string(program_name) + ": " + kind + OneLine(text) + "\n";
  const ssize_t ignored = ::write(user_standard_error, line.data(), line.size());
  static_cast<void>(ignored);
}

void ToolkitWarning(const char*, ...) {}

void ToolkitError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Write("the toolkit reports: ", format, arguments);
  va_end(arguments);
}

void ToolkitFatal(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Write("the toolkit failed: ", format, arguments);
  va_end(arguments);
  ::_exit(1);
}

}  // namespace

int UserStandardError() { return user_standard_error; }

StandardErrorCapture::StandardErrorCapture() {
  std::fflush(stderr);
  // From 3 up, so the copy cannot land on descriptor 0, 1 or 2 even if one of them is closed.
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  memory_ = ::memfd_create("arrays-library-text", MFD_CLOEXEC);
  if (saved_ == -1 || memory_ == -1 || ::dup2(memory_, STDERR_FILENO) == -1) {
    // Without a descriptor to spare, the libraries' text goes where it always went.
    if (saved_ != -1) ::close(saved_);
    if (memory_ != -1) ::close(memory_);
    saved_ = memory_ = -1;
    return;
  }
  user_standard_error = saved_;
}

StandardErrorCapture::~StandardErrorCapture() { Finish(); }

std::string StandardErrorCapture::Finish() {
  if (memory_ == -1) return {};
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  user_standard_error = STDERR_FILENO;
  ::close(saved_);
  std::string text;
  char buffer[4096];
  // An offset of its own, because the writes through descriptor 2 moved the position both
  // descriptors share to the end.
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(memory_, buffer, sizeof buffer, at);
    // The size is tested before appending: after four full reads 16384 still lets a fifth in, so
    // the text ends at 20480 bytes.
    if (n <= 0 || text.size() > 16384) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  ::close(memory_);
  saved_ = memory_ = -1;
  return OneLine(text);
}

void RouteToolkitMessages(const char* program) {
  std::snprintf(program_name, sizeof program_name, "%s", program);
  Fl::warning = &ToolkitWarning;
  Fl::error = &ToolkitError;
  Fl::fatal = &ToolkitFatal;
}

}  // namespace platform::x11
