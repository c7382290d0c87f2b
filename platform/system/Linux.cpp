// The program on Linux: the operating system's facts, and the choice of backend. A reachable
// display gives a window; without one, a terminal on standard input and output serves.
#include <cerrno>
#include <clocale>
#include <filesystem>
#include <string>

#include "backends/terminal/TerminalBackend.h"
#include "backends/window/WindowBackend.h"
#include "platform/Exception.h"
#include "platform/seam/Backend.h"

namespace platform {

void PrepareProcess() { std::setlocale(LC_ALL, ""); }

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
  if (auto terminal = ConnectTerminalBackend(identity, no_terminal)) return terminal;
  throw Exception(AnsiString("Cannot start: " + no_display + ", and " + no_terminal));
}

}  // namespace platform
