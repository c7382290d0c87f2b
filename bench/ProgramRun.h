#pragma once

#include <string>
#include <vector>

#include "XDriver.h"
#include "platform/seam/Backend.h"

namespace bench {

// What one run of a program under Xvfb gives, driven from outside through the X server.
struct Sample {
  double start_ms = 0;          // fork to the main window mapped with Button1 drawn
  double first_click_ms = 0;    // the first click's release to its message mapped
  double later_click_ms = 0;    // the median of this run's later clicks
  double later_key_ms = 0;      // the median of this run's key presses: Space down to its message mapped
  double anonymous_mib = 0;     // RssAnon with the first message open
  double proportional_mib = 0;  // Pss with the first message open
  double peak_mib = 0;          // VmHWM at the end of the session
  double idle_wakeups = 0;      // times the program ran in one second of idling, after the clicks
};

// Runs `program` once on `display`: its start, its first click and `later_clicks` more (each
// button in turn, every message dismissed with Enter), its memory, with `idle` one second of
// idling, and its close. `main_form` is where its main window's buttons are on that display
// (places::MainFormOnScreen). `environment` adds NAME=value items to the program's environment.
// After the clicks, `later_keys` presses of Space on the focused button, each of its messages
// dismissed.
Sample MeasureRun(const std::string& program, const std::string& display, xdrive::XDriver& x,
                  const platform::WindowLayout& main_form, int later_clicks,
                  const std::vector<std::string>& environment = {}, bool idle = false, int later_keys = 0);

// Sets the accessibility launcher's org.a11y.Status `property` (IsEnabled, ScreenReaderEnabled) on
// the session bus at `bus`, as a desktop's settings do; throws when the bus does not take it.
void SetAccessibilityStatus(const std::string& bus, const std::string& property, bool on);

// The machine's load (runnable processes, averaged over a minute): other work on it moves the
// figures.
double LoadAverage();

}  // namespace bench
