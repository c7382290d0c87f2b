#pragma once

#include <functional>
#include <memory>
#include <string>

class Fl_Widget;
class Fl_Window;

namespace platform {

// What assistive technology is told of the program's windows, by the accessibility module
// (backends/accessibility) once assistive technology is on. The window backend calls it where
// its windows change; focus and activation it follows by itself.
class AccessibleDesktop {
 public:
  virtual ~AccessibleDesktop() = default;
  // A message is up, with its text (its own line breaks) and its OK button.
  virtual void MessageOpened(Fl_Window& message, const std::string& text, Fl_Widget& ok) = 0;
  // The message is dismissed and about to be destroyed.
  virtual void MessageClosed(Fl_Window& message) = 0;
  // The program is about to end at once (_exit), with no exit handler run: what the
  // accessibility stack keeps for the session goes now. Safe inside an Xlib error handler.
  virtual void Ending() noexcept = 0;
};

// A message open when the module starts; its text is the message's own, alive while it is open.
struct OpenMessage {
  Fl_Window* window;
  const std::string* text;
  Fl_Widget* ok;
};

// The two modules and their entry points, found by name. Each entry point returns a pointer that
// the caller owns (a C function returns no C++ class type).
//
// arrays-accessibility-watch.so (libdbus beside the toolkit): asks the session bus whether
// assistive technology is on, and keeps listening; calls `enabled` with the accessibility bus's
// address once it is on and that bus has answered, or `refused` with the reason it stays off for
// the run. Returns nullptr when there is nothing to ask, with `why` filled in when the session
// bus's address is refused.
class AccessibilityWatch {
 public:
  virtual ~AccessibilityWatch() = default;
};
using WatchAccessibilityFunction = AccessibilityWatch*(std::function<void(const std::string&)> enabled,
                                                     std::function<void(const std::string&)> refused, std::string& why);
inline constexpr char kWatchAccessibilitySymbol[] = "ArraysWatchAccessibility";
inline constexpr char kWatchAccessibilityLibrary[] = "arrays-accessibility-watch.so";

// arrays-accessibility.so (ATK, its D-Bus bridge, GLib): puts the program on the
// accessibility bus at `bus_address`.
using StartAccessibilityFunction = AccessibleDesktop*(const std::string& application_name, Fl_Window& main_window,
                                                     const OpenMessage* open_message, const std::string& bus_address,
                                                     std::string& why);
inline constexpr char kStartAccessibilitySymbol[] = "ArraysStartAccessibility";
inline constexpr char kStartAccessibilityLibrary[] = "arrays-accessibility.so";

#define ARRAYS_ACCESSIBILITY_ENTRY __attribute__((visibility("default")))

}  // namespace platform
