// The program on Linux: the operating system's facts, and the choice of backend. A reachable
// display gives a window; without one, a terminal on standard input and output serves.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "backends/terminal/TerminalBackend.h"
#include "backends/window/WindowBackend.h"
#include "platform/Exception.h"
#include "platform/seam/Backend.h"

namespace platform {

namespace {

// A standard descriptor that the program was started without (`arrays 2>&-`) would be the
// number the next open file or socket gets: the X connection, say, and a library's warning
// meant for standard error would then go into the X protocol stream. /dev/null takes the place
// of each one that is closed, before anything else is opened.
void OpenClosedStandardDescriptors() noexcept {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == -1 || opened == descriptor) continue;  // the lowest free number: as a rule, this one
    ::dup2(opened, descriptor);
    ::close(opened);
  }
}

}  // namespace

void PrepareProcess() {
  OpenClosedStandardDescriptors();
  std::setlocale(LC_ALL, "");
}

std::string ProgramFileName() {
  std::error_code error;
  std::string name = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
  if (error || name.empty()) name = program_invocation_short_name;
  return name;
}

std::string UserDecimalSeparator() {
  const char* point = std::localeconv()->decimal_point;
  return point != nullptr && *point != '\0' ? point : ".";
}

std::unique_ptr<Backend> ConnectBackend(const ApplicationIdentity& identity) {
  std::string no_display;
  std::string no_terminal;
  if (auto window = ConnectWindowBackend(identity, no_display)) return window;
  // A display was named and could not be had: one line says why the program turns to the
  // terminal, written before the terminal's screen takes over, so that it stays in view above
  // that screen and after it.
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0' && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: %s; trying the terminal instead\n", identity.title.c_str(), no_display.c_str());
    std::fflush(stderr);
  }
  if (auto terminal = ConnectTerminalBackend(identity, no_terminal)) return terminal;
  throw Exception(AnsiString("Cannot start: " + no_display + ", and " + no_terminal));
}

}  // namespace platform
