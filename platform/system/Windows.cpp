// The program on Windows: the operating system's facts, and its one backend, Win32.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "backends/win32/Win32Backend.h"
#include "backends/win32/WideText.h"
#include "platform/Exception.h"
#include "OperatingSystem.h"
#include "ProgramInformation.h"

namespace platform {
namespace {

// The text with each paragraph on one line: a message box wraps the lines to its own width, and
// breaks made for an 80-column terminal would leave them ragged. A line that starts with a space
// (an option of the list) keeps its own line.
std::string OneLinePerParagraph(const std::string& text) {
  std::string joined;
  bool previous_continues = false;  // the line before is prose that the next may continue
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    const bool prose = !line.empty() && line.front() != ' ';
    if (start > 0) joined += previous_continues && prose ? ' ' : '\n';
    joined += line;
    previous_continues = prose;
    start = end + 1;
  }
  return joined;
}

}  // namespace

// The Windows functions the library uses take the user's locale from the system themselves, and
// the C library's locale stays "C", so that no conversion of its own depends on it. What is
// prepared is the answer to `/?`, `--help` and `--version`: a GUI program has no console to
// print to, so the text is shown in a message box, and the program ends with status 0 once it is
// closed, before any window of its own is made.
void OperatingSystem::PrepareProcess() {
  std::vector<std::string> arguments;
  // The C runtime splits the command line as the program's entry routine would have been given it.
  // `/?` is Windows' own way to ask for the usage.
  for (int i = 1; i < __argc && __argv != nullptr && __argv[i] != nullptr; ++i)
    arguments.emplace_back(std::string_view(__argv[i]) == "/?" ? "--help" : __argv[i]);
  std::string program = ProgramFileName();
  if (program.size() > 4 && _stricmp(program.c_str() + program.size() - 4, ".exe") == 0) program.resize(program.size() - 4);
  const std::optional<std::string> answer = ProgramInformation(program, arguments);
  if (!answer) return;
  MessageBoxW(nullptr, win32::Widen(OneLinePerParagraph(*answer)).c_str(), win32::Widen(program).c_str(),
              MB_OK | MB_ICONINFORMATION);
  std::exit(EXIT_SUCCESS);
}

std::string OperatingSystem::ProgramFileName() {
  // A path may be longer than MAX_PATH: the buffer grows until the name fits.
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "program";  // cannot happen for the running program itself
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t folder_end = path.find_last_of(L"\\/");
  return win32::Narrow(folder_end == std::wstring::npos ? path : path.substr(folder_end + 1));
}

std::string OperatingSystem::UserDecimalSeparator() {
  // At most three characters and the terminating null, by the definition of LOCALE_SDECIMAL.
  wchar_t separator[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) <= 1) return ".";
  return win32::Narrow(separator);
}

std::unique_ptr<Backend> OperatingSystem::ConnectBackend(const ApplicationIdentity& identity) {
  std::string why;
  if (auto backend = win32::ConnectWin32Backend(identity, why)) return backend;
  throw Exception(AnsiString(("Cannot start: " + why).c_str()));
}

}  // namespace platform
