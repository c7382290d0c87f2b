#include "ProgramRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "ChildProcess.h"
#include "FormPlaces.h"
#include "Statistics.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Window Need(std::optional<Window> window, const std::string& what) {
  if (!window) throw std::runtime_error("timed out waiting for " + what);
  return *window;
}

// Dismisses the message `window` with Enter, the pointer over it, as a person would: once it
// shows its text.
void Dismiss(xdrive::XDriver& x, Window window, const std::string& program) {
  if (!x.WaitPainted(window, 0, 0, 60, 40, 5s))
    throw std::runtime_error("a message of " + program + " was never drawn");
  x.MovePointer(window, 5, 5);
  x.Key("Return");
  if (!x.WaitForUnmap(window, 5s)) throw std::runtime_error("a message of " + program + " did not close");
}

// Presses and releases the mouse button over the middle of `button` of the main window; returns
// the milliseconds from the release (a button acts when it is released) to the message mapped.
double TimedClick(xdrive::XDriver& x, Window main, const platform::ButtonLayout& button, const std::string& program) {
  x.MovePointer(main, places::CentreX(button), places::CentreY(button));
  std::this_thread::sleep_for(20ms);
  x.ButtonDown();
  std::this_thread::sleep_for(5ms);
  const auto released = Clock::now();
  x.ButtonUp();
  Need(x.WaitForMap("arrays", 10s), "a message of " + program);
  return Milliseconds(x.LastMapTime() - released);
}

// Context switches of process `pid` so far: each time it went to sleep and was woken, or was
// made to give way.
long Switches(pid_t pid) {
  long total = 0;
  if (std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
      long count = 0;
      if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &count) == 1 ||
          std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &count) == 1)
        total += count;
    }
    std::fclose(file);
  }
  return total;
}

}  // namespace

Sample MeasureRun(const std::string& program, const std::string& display, xdrive::XDriver& x,
                  const platform::WindowLayout& main_form, int later_clicks,
                  const std::vector<std::string>& environment, bool idle, int later_keys) {
  const platform::ButtonLayout& button1 = main_form.buttons.at(0);
  const platform::ButtonLayout& button2 = main_form.buttons.at(1);
  Sample sample;
  x.SkipPastMaps();
  const auto started = Clock::now();
  xdrive::ChildProcess child({program}, display, environment);
  const Window main = Need(x.WaitForMap("Form1", 10s), "the main window of " + program);
  if (!x.WaitPainted(main, button1.left, button1.top, button1.width, button1.height, 10s))
    throw std::runtime_error("Button1 of " + program + " was never drawn");
  sample.start_ms = Milliseconds(Clock::now() - started);

  std::this_thread::sleep_for(200ms);  // a person looks before clicking
  sample.first_click_ms = TimedClick(x, main, button1, program);
  std::this_thread::sleep_for(100ms);
  sample.anonymous_mib = static_cast<double>(child.AnonymousResidentKiB()) / 1024;
  sample.proportional_mib = static_cast<double>(child.ProportionalKiB()) / 1024;
  Window message = Need(x.AnyMapped("arrays"), "the first message of " + program);
  Dismiss(x, message, program);
  for (int i = 0; i < 2; ++i) Dismiss(x, Need(x.WaitForMap("arrays", 10s), "a message of " + program), program);

  // Later clicks, of each button in turn, every message dismissed.
  std::vector<double> later;
  for (int i = 0; i < later_clicks; ++i) {
    const bool first_button = i % 2 == 0;
    std::this_thread::sleep_for(20ms);
    later.push_back(TimedClick(x, main, first_button ? button1 : button2, program));
    Dismiss(x, Need(x.AnyMapped("arrays"), "the message of " + program), program);
    if (first_button)
      for (int m = 0; m < 2; ++m) Dismiss(x, Need(x.WaitForMap("arrays", 10s), "a message of " + program), program);
  }
  sample.later_click_ms = later.empty() ? 0 : Median(later);

  // Later keys: Space on the button the last click left focused, from the key's press (a button
  // acts on it) to its message mapped. Every key goes to assistive technology first when it is on.
  const bool on_first_button = later_clicks % 2 == 1;
  std::vector<double> keys;
  for (int i = 0; i < later_keys; ++i) {
    x.MovePointer(main, 2, 2);  // without a window manager, the keyboard follows the pointer
    std::this_thread::sleep_for(20ms);
    const auto pressed = Clock::now();
    x.KeyDown("space");
    Need(x.WaitForMap("arrays", 10s), "a message of " + program + " after Space");
    keys.push_back(Milliseconds(x.LastMapTime() - pressed));
    x.KeyUp("space");
    Dismiss(x, Need(x.AnyMapped("arrays"), "the message of " + program), program);
    if (on_first_button)
      for (int m = 0; m < 2; ++m) Dismiss(x, Need(x.WaitForMap("arrays", 10s), "a message of " + program), program);
  }
  sample.later_key_ms = keys.empty() ? 0 : Median(keys);
  if (idle) {
    std::this_thread::sleep_for(200ms);
    const long switches_before = Switches(child.Pid());
    std::this_thread::sleep_for(1s);
    sample.idle_wakeups = static_cast<double>(Switches(child.Pid()) - switches_before);
  }
  sample.peak_mib = static_cast<double>(child.PeakResidentKiB()) / 1024;
  x.Close(main);
  if (!child.Wait(10s)) throw std::runtime_error(program + " did not end when its window was closed");
  return sample;
}

double LoadAverage() {
  double load = -1;
  if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = -1;
    std::fclose(file);
  }
  return load;
}

void SetAccessibilityStatus(const std::string& bus, const std::string& property, bool on) {
  const std::string command = "dbus-send --bus='" + bus +
                              "' --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                              "org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:" + property +
                              " variant:boolean:" + (on ? "true" : "false") + " >/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot set " + property + " on the session bus");
}

}  // namespace bench
