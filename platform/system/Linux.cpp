// The program on Linux: the operating system's facts, and the choice of backend. A Wayland
// compositor or else an X display gives a window; without either, a terminal on standard input
// and output serves.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "OperatingSystem.h"
#include "ProgramInformation.h"
#include "platform/system/BackendLibrary.h"
#include "platform/system/StampedModule.h"

namespace platform {
namespace {

// Each backend is a module (a plugin), loaded only when it is picked: a run in a terminal does
// not load the toolkit and the two dozen libraries under it (that alone took longer than the
// whole terminal start), nor a run in a window ncurses. The program's own libraries are in the
// folders its run path names, relative to the program ($ORIGIN), in the build as in an install;
// they are opened by their full names, so that no folder of LD_LIBRARY_PATH (searched first by
// the dynamic loader), nor of whatever intercepts dlopen (a sanitizer's runtime), takes their
// place.

// The folder the running program is in, its links resolved; empty when it cannot be told.
// /proc tells it; without /proc, the name the program was started by does (the kernel keeps it,
// and the working folder is still the one it was started in).
std::string ProgramFolder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !program.is_absolute()) {
    const char* started_as = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    char resolved[PATH_MAX];
    if (started_as == nullptr || ::realpath(started_as, resolved) == nullptr) return {};
    program = resolved;
  }
  return program.parent_path().string();
}

// The program's run path, as written into it (DT_RUNPATH, or the older DT_RPATH).
std::string ProgramRunPath() {
  std::string run_path;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* result) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
          const auto* dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
          ElfW(Addr) strings = 0;
          ElfW(Xword) run_path = 0, old_run_path = 0;
          bool has_run_path = false, has_old_run_path = false;
          for (; dynamic->d_tag != DT_NULL; ++dynamic) {
            if (dynamic->d_tag == DT_STRTAB) strings = dynamic->d_un.d_ptr;
            if (dynamic->d_tag == DT_RUNPATH) has_run_path = true, run_path = dynamic->d_un.d_val;
            if (dynamic->d_tag == DT_RPATH) has_old_run_path = true, old_run_path = dynamic->d_un.d_val;
          }
          if (strings == 0 || (!has_run_path && !has_old_run_path)) return 1;
          // The dynamic loader relocates the address in place where the section is writable.
          if (strings < info->dlpi_addr) strings += info->dlpi_addr;
          *static_cast<std::string*>(result) =
              reinterpret_cast<const char*>(strings) + (has_run_path ? run_path : old_run_path);
        }
        return 1;  // the first object is the program itself
      },
      &run_path);
  return run_path;
}

// The folders the program's libraries are in: its run path's, with $ORIGIN the program's folder.
// Where that folder cannot be told, the folders an install and the Debian package put them in.
std::vector<std::string> ProgramLibraryFolders() {
  const std::string origin = ProgramFolder();
  if (origin.empty()) {
    if (std::string_view(ARRAYS_INSTALLED_BACKENDS) == ARRAYS_PACKAGED_BACKENDS) return {ARRAYS_INSTALLED_BACKENDS};
    return {ARRAYS_INSTALLED_BACKENDS, ARRAYS_PACKAGED_BACKENDS};
  }
  std::vector<std::string> folders;
  const std::string run_path = ProgramRunPath();
  for (std::size_t start = 0; start <= run_path.size();) {
    std::size_t end = run_path.find(':', start);
    if (end == std::string::npos) end = run_path.size();
    std::string folder = run_path.substr(start, end - start);
    start = end + 1;
    for (const char* name : {"$ORIGIN", "${ORIGIN}"}) {
      if (folder.starts_with(name)) folder = origin + folder.substr(std::strlen(name));
    }
    // Absolute folders only: a relative one would depend on the working folder.
    if (folder.starts_with("/")) folders.push_back(folder);
  }
  return folders;
}

// A loaded library stays loaded for the rest of the run: the backend's code lives in it.
// `kind` is how the program's line names the backend ("window"); `stamp` what its library must carry.

std::unique_ptr<Backend> LoadBackend(const char* library, const char* kind, const char* stamp,
                                     const ApplicationIdentity& identity, std::string& why) {
  std::string path;
  for (const std::string& folder : ProgramLibraryFolders()) {
    std::string candidate = (std::filesystem::path(folder) / library).lexically_normal().string();
    struct stat status {};
    if (::lstat(candidate.c_str(), &status) != 0) continue;
    path = std::move(candidate);
    break;
  }
  if (path.empty()) {
    why = std::string("cannot find ") + library + " along the program's library path";
    return nullptr;
  }
  // Loaded without HOME: the toolkit reads its preference files as it loads (StampedModule.h).
  void* const handle =
      LoadStampedModule(path, stamp, std::string("the ") + kind + " backend ", ModuleHome::kNone, why);
  if (handle == nullptr) return nullptr;
  auto* const connect = reinterpret_cast<ConnectBackendFunction*>(dlsym(handle, kConnectBackendSymbol));
  if (connect == nullptr) {
    why = std::string(library) + " has no " + kConnectBackendSymbol;
    return nullptr;
  }
  std::unique_ptr<Backend> loaded;
  connect(identity, loaded, why);
  return loaded;
}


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

// The program's arguments. The entry routine takes none; the C library hands them to every
// function of the program's initialisation array, which runs before any constructor of the
// program's, and the strings stay in place for the whole run.
int argument_count = 0;
char** argument_values = nullptr;

void KeepArguments(int count, char** values, char**) {
  argument_count = count;
  argument_values = values;
}
[[gnu::section(".init_array"), gnu::used]] void (*const keep_arguments)(int, char**, char**) = &KeepArguments;

// `--help` and `--version` are answered on standard output, and the program ends there with
// status 0, before any backend is looked for: no window, no terminal screen.
void AnswerInformationRequest(const std::string& program) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argument_count && argument_values != nullptr && argument_values[i] != nullptr; ++i)
    arguments.emplace_back(argument_values[i]);
  const std::optional<std::string> answer = ProgramInformation(program, arguments);
  if (!answer) return;
  std::fputs(answer->c_str(), stdout);
  std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_SUCCESS : EXIT_FAILURE);
}

}  // namespace

void OperatingSystem::PrepareProcess() {
  OpenClosedStandardDescriptors();
  // A write to a pipe whose reader has gone fails with EPIPE instead of ending the program: a
  // standard error that nobody reads loses its lines and nothing else. Process-wide, from the
  // start, because the writes are not all the program's own (GLib and the libraries under the
  // window write there too); the program starts no other program to inherit it.
  ::signal(SIGPIPE, SIG_IGN);
  std::setlocale(LC_ALL, "");
  AnswerInformationRequest(ProgramFileName());
}

std::string OperatingSystem::ProgramFileName() {
  std::error_code error;
  std::string name = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
  if (error || name.empty()) name = program_invocation_short_name;
  return name;
}

std::string OperatingSystem::UserDecimalSeparator() {
  const char* point = std::localeconv()->decimal_point;
  return point != nullptr && *point != '\0' ? point : ".";
}

std::unique_ptr<Backend> OperatingSystem::ConnectBackend(const ApplicationIdentity& identity) {
  // ARRAYS_BACKEND names the one backend to use, whatever else the session offers.
  const char* const chosen = std::getenv("ARRAYS_BACKEND");
  if (chosen != nullptr && *chosen != '\0') {
    const std::string_view name = chosen;
    std::string why;
    std::unique_ptr<Backend> backend;
    if (name == "wayland") {
      backend = LoadBackend(ARRAYS_WAYLAND_BACKEND, "Wayland", ARRAYS_MODULE_STAMP("wayland"), identity, why);
    } else if (name == "x11") {
      const char* const display = std::getenv("DISPLAY");
      if (display == nullptr || *display == '\0') {
        why = "no display (DISPLAY is not set)";
      } else {
        backend = LoadBackend(ARRAYS_X11_BACKEND, "window", ARRAYS_MODULE_STAMP("x11"), identity, why);
      }
    } else if (name == "terminal") {
      backend = LoadBackend(ARRAYS_TERMINAL_BACKEND, "terminal", ARRAYS_MODULE_STAMP("terminal"), identity, why);
    } else {
      throw Exception(AnsiString("Cannot start: ARRAYS_BACKEND is \"" + std::string(name) +
                                 "\", which names no backend (wayland, x11 or terminal)"));
    }
    if (backend) return backend;
    throw Exception(AnsiString("Cannot start: " + why + " (ARRAYS_BACKEND is " + std::string(name) + ")"));
  }
  const bool on_terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  const char* const display = std::getenv("DISPLAY");
  const bool has_display = display != nullptr && *display != '\0';
  // A Wayland session first, where WAYLAND_DISPLAY names one, as other toolkits pick; a
  // compositor that cannot be used is said in one line before the next backend is tried.
  std::string no_wayland;
  const char* const wayland_display = std::getenv("WAYLAND_DISPLAY");
  if (wayland_display != nullptr && *wayland_display != '\0') {
    if (auto window =
            LoadBackend(ARRAYS_WAYLAND_BACKEND, "Wayland", ARRAYS_MODULE_STAMP("wayland"), identity, no_wayland))
      return window;
    if (has_display || on_terminal) {
      std::fprintf(stderr, "%s: %s; trying %s instead\n", identity.title.c_str(), no_wayland.c_str(),
                   has_display ? "X11" : "the terminal");
      std::fflush(stderr);
    }
  }
  std::string no_display;
  std::string no_terminal;
  if (!has_display) {
    no_display = "no display (DISPLAY is not set)";
  } else if (auto window = LoadBackend(ARRAYS_X11_BACKEND, "window", ARRAYS_MODULE_STAMP("x11"), identity,
                                       no_display)) {
    return window;
  } else if (on_terminal) {
    // A display was named and could not be had: one line says why the program turns to the
    // terminal, written before the terminal's screen takes over, so that it stays in view above
    // that screen and after it.
    std::fprintf(stderr, "%s: %s; trying the terminal instead\n", identity.title.c_str(), no_display.c_str());
    std::fflush(stderr);
  }
  if (auto terminal =
          LoadBackend(ARRAYS_TERMINAL_BACKEND, "terminal", ARRAYS_MODULE_STAMP("terminal"), identity, no_terminal))
    return terminal;
  // One clause for a reason both give.
  std::string reasons = no_wayland.empty() ? no_display : no_wayland + ", " + no_display;
  if (no_terminal != no_display) reasons += ", and " + no_terminal;
  throw Exception(AnsiString("Cannot start: " + reasons));
}

}  // namespace platform
