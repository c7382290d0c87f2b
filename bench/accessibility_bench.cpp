// What screen-reader support costs the program: the same build run on one Xvfb with no session
// bus, with a session bus whose accessibility is off, and with it on (the program then on the
// accessibility bus, with its registry), and optionally a build from before that support, in
// rounds whose order turns round by round. Must run inside a session bus of its own
// (scripts/bench.sh runs it under dbus-run-session with a fresh HOME), whose accessibility
// setting it turns on and off with dbus-send. Prints a Markdown table: medians with their
// quartiles, and ratios to the first column with a 95 % interval.
// A fifth way has a screen reader's keystroke listener beside the program (keystroke_listener,
// from beside this benchmark): every key then goes from the program to the registry and the
// listener and back before the program acts on it.
// Usage: accessibility_bench ARRAYS [BEFORE-ARRAYS] [ROUNDS] [LATER-CLICKS]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FormPlaces.h"
#include "ProgramRun.h"
#include "Statistics.h"
#include "XDriver.h"
#include "XServerProcess.h"

namespace {

using bench::Sample;

constexpr int kPixelsPerInch = 120;

struct Variant {
  std::string name;
  std::string program;
  bool bus;         // the program is given the session bus
  bool accessible;  // assistive technology is on for the session
  bool listener = false;  // a keystroke listener runs beside the program
};

// keystroke_listener, running from construction until destruction, registered once built.
class KeystrokeListener {
 public:
  KeystrokeListener(const std::string& path, const std::string& bus_variable, const std::string& display) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("cannot make a pipe for the keystroke listener");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipe_ends[1], 1);
      ::close(pipe_ends[0]);
      ::putenv(const_cast<char*>(bus_variable.c_str()));
      ::setenv("DISPLAY", display.c_str(), 1);
      ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe_ends[1]);
    char said[16] = {};
    const ssize_t got = pid_ > 0 ? ::read(pipe_ends[0], said, sizeof said - 1) : -1;
    ::close(pipe_ends[0]);
    if (got <= 0 || std::string(said).rfind("ready", 0) != 0) {
      Stop();
      throw std::runtime_error(path + " did not register its keystroke listener");
    }
  }
  ~KeystrokeListener() { Stop(); }
  KeystrokeListener(const KeystrokeListener&) = delete;
  KeystrokeListener& operator=(const KeystrokeListener&) = delete;

 private:
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
};

// Accessibility on or off; the screen reader's own setting off either way.
void SetAccessibility(const std::string& bus, bool on) {
  bench::SetAccessibilityStatus(bus, "IsEnabled", on);
  bench::SetAccessibilityStatus(bus, "ScreenReaderEnabled", false);
}

std::vector<double> Field(const std::vector<Sample>& samples, double Sample::*field) {
  std::vector<double> values;
  for (const Sample& s : samples) values.push_back(s.*field);
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: accessibility_bench ARRAYS [BEFORE-ARRAYS] [ROUNDS] [LATER-CLICKS]\n");
    return 2;
  }
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') {
    std::fprintf(stderr, "accessibility_bench: no session bus; run it under dbus-run-session\n");
    return 2;
  }
  const std::string bus_address = bus;
  const std::string bus_variable = "DBUS_SESSION_BUS_ADDRESS=" + bus_address;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // given only to the runs that have it
  const std::string before = argc > 2 && std::string(argv[2]) != "-" ? argv[2] : "";
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 21;
  const int later_clicks = argc > 4 ? std::atoi(argv[4]) : 20;
  if (rounds < 2 || later_clicks < 1) {
    std::fprintf(stderr, "accessibility_bench: at least 2 rounds and 1 later click\n");
    return 2;
  }
  std::vector<Variant> variants;
  if (!before.empty()) variants.push_back({"before, no session bus", before, false, false});
  variants.push_back({"no session bus", argv[1], false, false});
  variants.push_back({"session bus, accessibility off", argv[1], true, false});
  variants.push_back({"session bus, accessibility on", argv[1], true, true});
  variants.push_back({"accessibility on, a keystroke listener", argv[1], true, true, true});
  const std::string listener_path = (std::filesystem::path(argv[0]).parent_path() / "keystroke_listener").string();
  try {
    const double load_before = bench::LoadAverage();
    std::vector<std::vector<Sample>> samples(variants.size());
    {
      xdrive::XServerProcess server(kPixelsPerInch);
      // The services the session starts (the accessibility bus and its registry) are on this
      // display, as a desktop's are: the registry needs it to take a keystroke listener.
      const std::string activation = "env '" + bus_variable + "' dbus-update-activation-environment DISPLAY=" +
                                     server.Display() + " >/dev/null 2>&1";
      if (std::system(activation.c_str()) != 0) throw std::runtime_error("cannot give the session bus the display");
      xdrive::XDriver x(server.Display());
      const platform::WindowLayout main_form = places::MainFormOnScreen(kPixelsPerInch);
      for (int round = 0; round < rounds; ++round)
        for (std::size_t turn = 0; turn < variants.size(); ++turn) {
          const std::size_t which = (static_cast<std::size_t>(round) + turn) % variants.size();
          const Variant& variant = variants[which];
          SetAccessibility(bus_address, variant.accessible);
          const std::vector<std::string> environment =
              variant.bus ? std::vector<std::string>{bus_variable} : std::vector<std::string>{};
          std::optional<KeystrokeListener> listener;
          if (variant.listener) listener.emplace(listener_path, bus_variable, server.Display());
          samples[which].push_back(
              bench::MeasureRun(variant.program, server.Display(), x, main_form, later_clicks, environment, true,
                                later_clicks));
        }
    }
    SetAccessibility(bus_address, false);
    const double load_after = bench::LoadAverage();
    std::printf("Xvfb at %d pixels per inch, no window manager; %d rounds, the variants in turn (the order turning "
                "round by round); %d later clicks and as many keys a run; idling: context switches of the program in the second "
                "after its clicks. Median (quartiles) over the rounds; under it, the ratio to the first column's "
                "median with a 95 %% interval. Load average of the machine (%u cores): %.1f before, %.1f after.\n\n",
                kPixelsPerInch, rounds, later_clicks, std::thread::hardware_concurrency(), load_before, load_after);
    std::printf("| figure |");
    for (const Variant& variant : variants) std::printf(" %s |", variant.name.c_str());
    std::printf("\n| --- |");
    for (std::size_t i = 0; i < variants.size(); ++i) std::printf(" --- |");
    std::printf("\n");
    struct Row {
      const char* name;
      double Sample::*field;
      int decimals;
    };
    const Row rows[] = {
        {"start to painted window, ms", &Sample::start_ms, 1},
        {"first click to message mapped, ms", &Sample::first_click_ms, 3},
        {"later click to message mapped, ms", &Sample::later_click_ms, 3},
        {"later key (Space) to message mapped, ms", &Sample::later_key_ms, 3},
        {"RssAnon, message open, MiB", &Sample::anonymous_mib, 2},
        {"Pss, message open, MiB", &Sample::proportional_mib, 2},
        {"VmHWM after the session, MiB", &Sample::peak_mib, 2},
        {"wake-ups in a second of idling", &Sample::idle_wakeups, 0},
    };
    for (const Row& row : rows) {
      std::printf("| %s |", row.name);
      const std::vector<double> reference = Field(samples[0], row.field);
      for (std::size_t i = 0; i < variants.size(); ++i) {
        const std::vector<double> values = Field(samples[i], row.field);
        std::printf(" %s", bench::Format(bench::Summarise(values), row.decimals).c_str());
        if (i > 0 && bench::Median(reference) > 0)
          std::printf("<br>%s", bench::Format(bench::MedianRatio(values, reference)).c_str());
        std::printf(" |");
      }
      std::printf("\n");
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "accessibility_bench: %s\n", failure.what());
    return 1;
  }
  return 0;
}
