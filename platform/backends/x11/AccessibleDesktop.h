#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Fl_Widget;
class Fl_Window;

namespace platform {

// How the window backend draws a message's text: where each character is, where each drawn line
// starts and how the text looks, for a screen reader to find and read it as it is on the screen.
// Offsets count characters of the message's text.
class DrawnText {
 public:
  struct Box {
    int x, y, w, h;  // inside the message's window
  };
  struct Colour {
    std::uint8_t red, green, blue;
  };
  struct Style {
    std::string family;
    double points;  // the text's size in points at the screen's density
    int weight;     // 400 regular, 700 bold
    Colour foreground, background;
  };
  virtual ~DrawnText() = default;
  // The box the character at `offset` is drawn in; a line feed, a zero-wide box where its line ends.
  virtual Box CharacterBox(int offset) const = 0;
  // Where each drawn line starts, in order: a line feed ends a line, and so does wrapping.
  virtual std::vector<int> LineStarts() const = 0;
  virtual Style TextStyle() const = 0;
};

// What assistive technology is told of the program's windows, by the accessibility module
// (backends/accessibility) once assistive technology is on. The window backend calls it where
// its windows change; focus and activation it follows by itself.
class AccessibleDesktop {
 public:
  virtual ~AccessibleDesktop() = default;
  // A message is up, with its text (its own line breaks), how that is drawn, and its OK button.
  virtual void MessageOpened(Fl_Window& message, const std::string& text, const DrawnText& drawn, Fl_Widget& ok) = 0;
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
  const DrawnText* drawn;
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
// accessibility bus at `bus_address`. The bridge joins the bus in the background, with a
// deadline: `refused` is called, at most once and from the toolkit's loop, with the reason it
// did not, and the desktop returned stays as if accessibility were off. Returns nullptr, with
// `why` filled in, when it cannot even begin.
using StartAccessibilityFunction = AccessibleDesktop*(const std::string& application_name, Fl_Window& main_window,
                                                     const OpenMessage* open_message, const std::string& bus_address,
                                                     std::function<void(const std::string&)> refused,
                                                     std::string& why);
inline constexpr char kStartAccessibilitySymbol[] = "ArraysStartAccessibility";
inline constexpr char kStartAccessibilityLibrary[] = "arrays-accessibility.so";

#define ARRAYS_ACCESSIBILITY_ENTRY __attribute__((visibility("default")))

}  // namespace platform
