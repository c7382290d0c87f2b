#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The seam between a window backend (X11, Wayland) and the accessibility modules
// (backends/accessibility): what the backend tells of its windows, its loop and its keys, and
// the modules' entry points. Nothing here names a toolkit.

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

// The window backend's event loop, which the modules run on: descriptors to wait on, timeouts,
// and checks that run before every wait (in a modal message's loop too).
class EventLoop {
 public:
  static constexpr int kRead = 1, kWrite = 2;
  using Callback = void (*)(void* data);
  using DescriptorCallback = void (*)(int fd, void* data);
  virtual ~EventLoop() = default;
  // `callback` runs whenever `fd` is ready for one of `events` (kRead, kWrite or both); a
  // descriptor may be watched for reading and writing by two calls.
  virtual void AddFd(int fd, int events, DescriptorCallback callback, void* data) = 0;
  // Every watch on `fd` ends.
  virtual void RemoveFd(int fd) = 0;
  // `callback` runs once, `seconds` from now (0: at the next turn of the loop).
  virtual void AddTimeout(double seconds, Callback callback, void* data) = 0;
  virtual void RemoveTimeout(Callback callback, void* data) = 0;
  virtual void AddCheck(Callback callback, void* data) = 0;
  virtual void RemoveCheck(Callback callback, void* data) = 0;
};

// One thing of the program's windows that a screen reader is told of: a window, a button, the
// text of a message.
class AccessibleWidget {
 public:
  struct Box {
    int x, y, w, h;
  };
  virtual ~AccessibleWidget() = default;
  // Where it is inside its window, in the window's pixels; a window itself is at 0, 0.
  virtual Box Bounds() const = 0;
  // Where its window's corner is on the screen; false where the windowing system tells no
  // place (a Wayland compositor tells a client none): the window's corner then counts as the
  // screen's.
  virtual bool WindowOrigin(int& x, int& y) const = 0;
  virtual bool Showing() const = 0;
};

// A key event as the window backend hears it: the key symbol (X11's, which XKB shares), the text
// it types (UTF-8; empty where it types none), the modifiers as X11's state bits (Shift 1,
// Control 4, Mod1 8 ...), the hardware key code and the event's time. The accessibility module
// tells it a screen reader by GTK's rules.
struct AccessibleKey {
  bool pressed;
  unsigned int state;
  unsigned int symbol;
  std::string text;
  unsigned int code;
  std::uint32_t time;
};

// What the window backend shows, as the accessibility module reads it. The module asks after
// every turn of the loop what has the focus, and tells what changed.
class AccessibleWindows {
 public:
  struct Button {
    std::string name;
    const AccessibleWidget* widget;
    std::function<void()> press;  // what a click does
  };
  virtual ~AccessibleWindows() = default;
  virtual EventLoop& Loop() = 0;
  // The toolkit's name and version, as a screen reader is told them.
  virtual std::string ToolkitName() const = 0;
  virtual std::string ToolkitVersion() const = 0;
  virtual const AccessibleWidget& MainWindow() const = 0;
  virtual std::string MainTitle() const = 0;
  virtual std::vector<Button> MainButtons() const = 0;
  virtual bool MainWindowShown() const = 0;
  // The program's window that has the keyboard, and in it what has the focus (a button of the
  // main window, or a message's window, whose keys it takes itself); nullptr where none has.
  virtual const AccessibleWidget* FocusWindow() const = 0;
  virtual const AccessibleWidget* FocusWidget() const = 0;
  // From now on every key event aimed at one of the program's windows goes to `listener` first,
  // and one it consumes (returns true for) goes no further; an empty one ends that.
  virtual void WatchKeys(std::function<bool(const AccessibleKey&)> listener) = 0;
};

// A message as it opens: its window and title, its text (its own line breaks, alive while it is
// open) and how that is drawn and where, its OK button and what pressing it does.
struct OpenMessage {
  const AccessibleWidget* window;
  std::string title;
  const std::string* text;
  const DrawnText* drawn;
  const AccessibleWidget* text_view;
  const AccessibleWidget* ok;
  std::string ok_name;
  std::function<void()> press_ok;
};

// What assistive technology is told of the program's windows, by the accessibility module once
// assistive technology is on. The window backend calls it where its windows change; focus and
// activation it follows by itself.
class AccessibleDesktop {
 public:
  virtual ~AccessibleDesktop() = default;
  virtual void MessageOpened(const OpenMessage& message) = 0;
  // The message is dismissed and about to be destroyed.
  virtual void MessageClosed(const AccessibleWidget& window) = 0;
};

// The two modules and their entry points, found by name. Each entry point returns a pointer that
// the caller owns (a C function returns no C++ class type). Both run on `loop`, the backend's.
//
// arrays-accessibility-watch.so (libdbus): asks the session bus whether assistive technology is
// on, and keeps listening; calls `enabled` with the accessibility bus's address once it is on
// and that bus has answered, or `refused` with the reason it stays off for the run. Returns
// nullptr when there is nothing to ask, with `why` filled in when the session bus's address is
// refused.
class AccessibilityWatch {
 public:
  virtual ~AccessibilityWatch() = default;
};
using WatchAccessibilityFunction = AccessibilityWatch*(EventLoop& loop, std::function<void(const std::string&)> enabled,
                                                     std::function<void(const std::string&)> refused, std::string& why);
inline constexpr char kWatchAccessibilitySymbol[] = "ArraysWatchAccessibility";
inline constexpr char kWatchAccessibilityLibrary[] = "arrays-accessibility-watch.so";

// arrays-accessibility.so (ATK, its D-Bus bridge, GLib): puts the program on the
// accessibility bus at `bus_address`. The bridge joins the bus in the background, with a
// deadline: `refused` is called, at most once and from the backend's loop, with the reason it
// did not, and the desktop returned stays as if accessibility were off. Returns nullptr, with
// `why` filled in, when it cannot even begin.
using StartAccessibilityFunction = AccessibleDesktop*(const std::string& application_name, AccessibleWindows& windows,
                                                     const OpenMessage* open_message, const std::string& bus_address,
                                                     std::function<void(const std::string&)> refused,
                                                     std::string& why);
inline constexpr char kStartAccessibilitySymbol[] = "ArraysStartAccessibility";
inline constexpr char kStartAccessibilityLibrary[] = "arrays-accessibility.so";

#define ARRAYS_ACCESSIBILITY_ENTRY __attribute__((visibility("default")))

}  // namespace platform
