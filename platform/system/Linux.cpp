// The program on Linux: the operating system's facts, and the choice of backend. A reachable
// display gives a window; without one, a terminal on standard input and output serves.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/seam/Backend.h"
#include "platform/seam/BackendLibrary.h"

namespace platform {
namespace {

// Each backend is a library of its own, loaded only when it is picked: a run in a terminal does
// not load the toolkit and the two dozen libraries under it (that alone took longer than the
// whole terminal start), nor a run in a window ncurses. The libraries are found where the
// dynamic loader looks for the program's own: along its run path, which leads from the program
// to lib/arrays, in the build as in an install. (Named bare, dlopen would
// search the run path of whoever calls it, which is a sanitizer's runtime when one intercepts
// dlopen; the folders are therefore asked for and the library opened by its full name.)
std::vector<std::string> ProgramLibraryFolders() {
  void* const program = dlopen(nullptr, RTLD_LAZY);
  Dl_serinfo size{};
  if (program == nullptr || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return {};
  std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
  auto* const info = reinterpret_cast<Dl_serinfo*>(storage.data());
  *info = size;
  if (dlinfo(program, RTLD_DI_SERINFO, info) != 0) return {};
  std::vector<std::string> folders;
  for (unsigned i = 0; i < info->dls_cnt; ++i) {
    // Absolute folders only: a relative one (an empty entry reads as ".") would depend on the
    // working folder.
    if (const char* name = info->dls_serpath[i].dls_name; name != nullptr && name[0] == '/') folders.emplace_back(name);
  }
  return folders;
}

// Opens a library with HOME naming a file, not a folder, for as long as the library and those
// under it load: a library that reads its user's settings as it loads finds none. The toolkit
// does (its printer preferences, ~/.fltk/fltk.org/printers.prefs, read by a static object's
// constructor, which a crafted file crashes and a FIFO hangs); this program reads no preference
// file. Nothing else runs meanwhile, on this thread or another, to miss the real HOME.
void* OpenLibraryWithoutHome(const std::string& path) {
  std::optional<std::string> home;
  if (const char* value = std::getenv("HOME")) home = value;
  setenv("HOME", "/dev/null", 1);
  void* const handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (home) {
    setenv("HOME", home->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  return handle;
}

// A loaded library stays loaded for the rest of the run: the backend's code lives in it.
std::unique_ptr<Backend> LoadBackend(const char* library, const ApplicationIdentity& identity, std::string& why) {
  void* handle = nullptr;
  for (const std::string& folder : ProgramLibraryFolders()) {
    const std::string path = folder + "/" + library;
    if (::access(path.c_str(), F_OK) != 0) continue;
    handle = OpenLibraryWithoutHome(path);
    if (handle == nullptr) {
      why = std::string("cannot load ") + path + " (" + dlerror() + ")";
      return nullptr;
    }
    break;
  }
  if (handle == nullptr) {
    why = std::string("cannot find ") + library + " along the program's library path";
    return nullptr;
  }
  auto* const connect = reinterpret_cast<ConnectBackendFunction*>(dlsym(handle, kConnectBackendSymbol));
  if (connect == nullptr) {
    why = std::string(library) + " has no " + kConnectBackendSymbol;
    return nullptr;
  }
  std::unique_ptr<Backend> backend;
  connect(identity, backend, why);
  return backend;
}

}  // namespace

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
  const char* const display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    no_display = "no display (DISPLAY is not set)";
  } else if (auto window = LoadBackend(ARRAYS_WINDOW_BACKEND, identity, no_display)) {
    return window;
  } else if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    // A display was named and could not be had: one line says why the program turns to the
    // terminal, written before the terminal's screen takes over, so that it stays in view above
    // that screen and after it.
    std::fprintf(stderr, "%s: %s; trying the terminal instead\n", identity.title.c_str(), no_display.c_str());
    std::fflush(stderr);
  }
  if (auto terminal = LoadBackend(ARRAYS_TERMINAL_BACKEND, identity, no_terminal)) return terminal;
  throw Exception(AnsiString("Cannot start: " + no_display + ", and " + no_terminal));
}

}  // namespace platform
