// How fast the window answers a click while a peer on the session bus or the accessibility bus
// misbehaves: the program with no session bus, with a well-behaved one on which accessibility is
// on (the desktop's own launcher, accessibility bus and registry), and with each fake bus of the
// tests (tests/support/bus_peers) as its session bus or as the accessibility bus a fake launcher
// names. Each run clicks Button2 again and again from the moment the main window is drawn until
// well past the deadline by which the program gives a stalled peer up, and times each click
// from its release to its message mapped. Must run inside a session bus of its own
// (scripts/bench.sh runs it under dbus-run-session with a fresh HOME). Prints a Markdown table.
// Usage: bus_peer_bench ARRAYS BUS-PEERS-FOLDER [ROUNDS] [SECONDS-A-RUN]
// (BUS-PEERS-FOLDER holds the bus_peers package: tests/support.)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "FormPlaces.h"
#include "ProgramRun.h"
#include "Statistics.h"
#include "XDriver.h"
#include "XServerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPixelsPerInch = 120;
constexpr double kGoalMs = 100;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One fake bus (python3 -m bus_peers.fake_bus SOCKET BEHAVIOUR [ADDRESS]), from its "ready" on.
class FakeBus {
 public:
  FakeBus(const std::string& peers, const std::string& socket, const std::string& behaviour,
          const std::string& address)
      : address_("unix:path=" + socket) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("cannot make a pipe for a fake bus");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipe_ends[1], 1);
      ::close(pipe_ends[0]);
      ::setenv("PYTHONPATH", peers.c_str(), 1);
      ::execl("/usr/bin/python3", "python3", "-m", "bus_peers.fake_bus", socket.c_str(), behaviour.c_str(),
              address.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe_ends[1]);
    output_ = pipe_ends[0];  // kept open and unread: what it says later goes to the pipe's buffer
    char said[6] = {};
    const ssize_t got = pid_ > 0 ? ::read(output_, said, 5) : -1;
    if (got != 5 || std::string(said) != "ready") {
      Stop();
      throw std::runtime_error("the fake bus " + behaviour + " did not start (is python3-gi installed?)");
    }
  }
  ~FakeBus() { Stop(); }
  FakeBus(const FakeBus&) = delete;
  FakeBus& operator=(const FakeBus&) = delete;
  const std::string& Address() const { return address_; }

 private:
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (output_ >= 0) ::close(output_);
    output_ = -1;
    ::unlink(address_.substr(10).c_str());
  }
  std::string address_;
  pid_t pid_ = -1;
  int output_ = -1;
};

struct Variant {
  std::string name;
  enum class Bus { kNone, kReal, kFakeSession, kFakeAccessibility } bus;
  std::string behaviour;  // the fake bus's
};

Window Need(std::optional<Window> window, const std::string& what) {
  if (!window) throw std::runtime_error("timed out waiting for " + what);
  return *window;
}

// One run: the program started, Button2 clicked for `seconds` from its window's first paint,
// each message dismissed with Enter; the milliseconds from each click's release to its message.
std::vector<double> ClickThrough(const std::string& program, const std::string& display, xdrive::XDriver& x,
                                 const platform::WindowLayout& form, const std::vector<std::string>& environment,
                                 double seconds) {
  const platform::ButtonLayout& button1 = form.buttons.at(0);
  const platform::ButtonLayout& button2 = form.buttons.at(1);
  x.SkipPastMaps();
  xdrive::ChildProcess child({program}, display, environment);
  const Window main = Need(x.WaitForMap("Form1", 10s), "the main window");
  if (!x.WaitPainted(main, button1.left, button1.top, button1.width, button1.height, 10s))
    throw std::runtime_error("Button1 was never drawn");
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  std::vector<double> clicks;
  while (Clock::now() < until) {
    x.MovePointer(main, places::CentreX(button2), places::CentreY(button2));
    std::this_thread::sleep_for(10ms);
    x.ButtonDown();
    std::this_thread::sleep_for(5ms);
    const auto released = Clock::now();
    x.ButtonUp();
    // A window that does not answer for a minute counts as not answering at all.
    const Window message = Need(x.WaitForMap("arrays", 60s), "a message");
    clicks.push_back(Milliseconds(x.LastMapTime() - released));
    if (!x.WaitPainted(message, 0, 0, 60, 40, 60s)) throw std::runtime_error("a message was never drawn");
    x.MovePointer(message, 5, 5);
    x.Key("Return");
    if (!x.WaitForUnmap(message, 60s)) throw std::runtime_error("a message did not close");
  }
  x.Close(main);
  if (!child.Wait(30s)) throw std::runtime_error("the program did not end when its window was closed");
  return clicks;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bus_peer_bench ARRAYS BUS-PEERS-FOLDER [ROUNDS] [SECONDS-A-RUN]\n");
    return 2;
  }
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') {
    std::fprintf(stderr, "bus_peer_bench: no session bus; run it under dbus-run-session\n");
    return 2;
  }
  const std::string real_bus = bus;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // given only to the runs that have it
  const std::string program = argv[1];
  const std::string peers = std::filesystem::absolute(argv[2]).string();
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  // Past the program's deadline for a peer (5 seconds), and the line it then writes.
  const double seconds = argc > 4 ? std::atof(argv[4]) : 7.0;
  if (rounds < 1 || seconds <= 0) {
    std::fprintf(stderr, "bus_peer_bench: at least 1 round of some seconds\n");
    return 2;
  }
  using Bus = Variant::Bus;
  const std::vector<Variant> variants = {
      {"no session bus", Bus::kNone, ""},
      {"a well-behaved session bus, accessibility on", Bus::kReal, ""},
      {"session bus: never answers", Bus::kFakeSession, "silent"},
      {"session bus: an authentication line that never ends", Bus::kFakeSession, "endless-auth"},
      {"session bus: garbage", Bus::kFakeSession, "garbage"},
      {"session bus: a header claiming 4 GiB", Bus::kFakeSession, "huge-header"},
      {"session bus: a flood of 16 MiB of small signals", Bus::kFakeSession, "flood"},
      {"session bus: a full listen queue", Bus::kFakeSession, "full-queue"},
      {"accessibility bus: never answers", Bus::kFakeAccessibility, "silent"},
      {"accessibility bus: answers the watch, stalls the bridge's greeting", Bus::kFakeAccessibility,
       "hello-then-stall"},
      {"accessibility bus: answers the watch, full queue for the bridge", Bus::kFakeAccessibility,
       "full-queue-after-hello"},
      {"accessibility bus: answers Hello only, stalls the bridge's calls", Bus::kFakeAccessibility,
       "stall-after-hello"},
      {"accessibility bus: a full listen queue", Bus::kFakeAccessibility, "full-queue"},
  };
  const std::string folder = std::filesystem::temp_directory_path() / ("bus_peer_bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  try {
    const double load_before = bench::LoadAverage();
    std::vector<std::vector<double>> clicks(variants.size());
    {
      xdrive::XServerProcess server(kPixelsPerInch);
      const std::string activation = "env DBUS_SESSION_BUS_ADDRESS='" + real_bus +
                                     "' dbus-update-activation-environment DISPLAY=" + server.Display() +
                                     " >/dev/null 2>&1";
      if (std::system(activation.c_str()) != 0) throw std::runtime_error("cannot give the session bus the display");
      bench::SetAccessibilityStatus(real_bus, "IsEnabled", true);
      xdrive::XDriver x(server.Display());
      const platform::WindowLayout form = places::MainFormOnScreen(kPixelsPerInch);
      for (int round = 0; round < rounds; ++round)
        for (std::size_t turn = 0; turn < variants.size(); ++turn) {
          const std::size_t which = (static_cast<std::size_t>(round) + turn) % variants.size();
          const Variant& variant = variants[which];
          std::unique_ptr<FakeBus> accessibility, session;
          std::vector<std::string> environment;
          if (variant.bus == Bus::kReal) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + real_bus);
          if (variant.bus == Bus::kFakeAccessibility)
            accessibility = std::make_unique<FakeBus>(peers, folder + "/accessibility.sock", variant.behaviour, "");
          if (variant.bus == Bus::kFakeSession || variant.bus == Bus::kFakeAccessibility) {
            const bool named = variant.bus == Bus::kFakeAccessibility;
            session = std::make_unique<FakeBus>(peers, folder + "/session.sock", named ? "launcher" : variant.behaviour,
                                                named ? accessibility->Address() : "");
            environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + session->Address());
          }
          const std::vector<double> run = ClickThrough(program, server.Display(), x, form, environment, seconds);
          clicks[which].insert(clicks[which].end(), run.begin(), run.end());
        }
      bench::SetAccessibilityStatus(real_bus, "IsEnabled", false);
    }
    const double load_after = bench::LoadAverage();
    std::printf("Xvfb at %d pixels per inch, no window manager; %d rounds, the variants in turn (the order turning "
                "round by round); in each run Button2 clicked from the main window's first paint for %.1f s "
                "(past the program's 5-second deadline for a peer), each message dismissed with Enter. Click: its "
                "release to its message mapped. Load average of the machine (%u cores): %.1f before, %.1f after.\n\n",
                kPixelsPerInch, rounds, seconds, std::thread::hardware_concurrency(), load_before, load_after);
    std::printf("| the program's session bus | clicks | click to message, ms: median (quartiles) | slowest, ms | "
                "over %.0f ms |\n| --- | --- | --- | --- | --- |\n",
                kGoalMs);
    for (std::size_t i = 0; i < variants.size(); ++i) {
      const std::vector<double>& values = clicks[i];
      const auto over = std::count_if(values.begin(), values.end(), [](double ms) { return ms > kGoalMs; });
      std::printf("| %s | %zu | %s | %.1f | %ld |\n", variants[i].name.c_str(), values.size(),
                  bench::Format(bench::Summarise(values), 2).c_str(), *std::max_element(values.begin(), values.end()),
                  static_cast<long>(over));
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bus_peer_bench: %s\n", failure.what());
    std::filesystem::remove_all(folder);
    return 1;
  }
  std::filesystem::remove_all(folder);
  return 0;
}
