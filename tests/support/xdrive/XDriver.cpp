/*
 * Sends pointer and key input to an X display through XTest and keeps a record of the windows
 * mapped on it. Pump is where events are read: it appends each map to a lasting history and keeps
 * a second list of what is mapped now. The two waiting calls for maps and unmaps run Pump in short
 * slices, while the counting calls only look at the lists, so their answers are as fresh as the
 * last Pump. Input calls do not wait for a program to react.
 */
#include "XDriver.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace xdrive {

using Clock = std::chrono::steady_clock;

namespace {
// A window may go away between seeing it and looking at it: that is no failure of the driver.
int IgnoreError(Display*, XErrorEvent*) { return 0; }
}  // namespace

XDriver::XDriver(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  // The handler holds for the whole process and replaces Xlib's default one, which would end the
  // program on an error.
  XSetErrorHandler(&IgnoreError);
  if (display_ == nullptr) throw std::runtime_error("XDriver: cannot open display " + display);
  int event, error, major, minor;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
    throw std::runtime_error("XDriver: the X server has no XTest");
  // This mask on the root window reports maps, unmaps and destructions of its direct children,
  // which are the top-level windows. The XSync makes sure the server has the request before the
  // constructor returns, so a program started afterwards cannot map a window unnoticed. Windows
  // mapped earlier are not recorded.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XSync(display_, False);
}

XDriver::~XDriver() {
  if (!abandoned_) XCloseDisplay(display_);
}

std::string XDriver::TitleOf(Window window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(display_, window, &name) && name != nullptr) title = name;
  if (name != nullptr) XFree(name);
  return title;
}

// Requests are flushed first, since poll alone would not send them. XPending is asked before poll
// because events that Xlib has already read into its queue no longer make the socket readable, and
// poll would sleep despite them.
void XDriver::Pump(std::chrono::milliseconds timeout) {
  XFlush(display_);
  if (XPending(display_) == 0) {
    pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
    poll(&descriptor, 1, static_cast<int>(timeout.count()));
  }
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MapNotify) {
      const auto seen = Clock::now();  // before the title is asked for: that is a round trip
      const Mapping mapping{event.xmap.window, TitleOf(event.xmap.window), seen};
      maps_.push_back(mapping);
      mapped_.push_back(mapping);
      // Counted after the new window was added, so it is included. If two windows share a title,
      // one closes and another opens, the count is 2 again and the highest value stays 2.
      const int now = MappedNow(mapping.title);
      auto most = std::find_if(most_.begin(), most_.end(), [&](const auto& m) { return m.first == mapping.title; });
      if (most == most_.end()) {
        most_.emplace_back(mapping.title, now);
      } else {
        most->second = std::max(most->second, now);
      }
    } else if (event.type == UnmapNotify || event.type == DestroyNotify) {
      const Window window = event.type == UnmapNotify ? event.xunmap.window : event.xdestroywindow.window;
      // A window destroyed while mapped gives both an unmap and a destroy event; the second finds
      // nothing to erase.
      std::erase_if(mapped_, [window](const Mapping& m) { return m.window == window; });
    }
  }
}

// Looks through the history before it checks the time, so a map already recorded is found even
// with a zero timeout. Returning a window also passes over the maps before it: with A, B and C
// recorded, a wait for C sets next_map_ to 3, and a later wait for A finds only a new map.
std::optional<Window> XDriver::WaitForMap(const std::string& title, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    for (std::size_t i = next_map_; i < maps_.size(); ++i) {
      // Some toolkits name a window only once it is mapped: look again.
      if (maps_[i].title.empty()) {
        maps_[i].title = TitleOf(maps_[i].window);
        for (auto& m : mapped_)
          if (m.window == maps_[i].window) m.title = maps_[i].title;
      }
      if (maps_[i].title == title) {
        next_map_ = i + 1;
        last_map_time_ = maps_[i].at;
        return maps_[i].window;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    // At most 50 ms at a time: a title set after the map brings no event here, so the unnamed
    // windows have to be asked again.
    Pump(std::min(left, std::chrono::milliseconds(50)));
  }
}

// Goes by the recorded list, so a window that was never seen mapped counts as unmapped and gives
// true at once.
bool XDriver::WaitForUnmap(Window window, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (std::any_of(mapped_.begin(), mapped_.end(), [window](const Mapping& m) { return m.window == window; })) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    Pump(std::min(left, std::chrono::milliseconds(50)));
  }
  return true;
}

int XDriver::MappedNow(const std::string& title) {
  return static_cast<int>(std::count_if(mapped_.begin(), mapped_.end(), [&](const Mapping& m) { return m.title == title; }));
}

// The list is in the order of mapping, so this is the window that has been mapped longest.
std::optional<Window> XDriver::AnyMapped(const std::string& title) {
  for (const auto& m : mapped_)
    if (m.title == title) return m.window;
  return std::nullopt;
}

// Counts maps rather than windows: one window mapped, unmapped and mapped again counts twice if
// its title matches both times.
int XDriver::MappedEver(const std::string& title) {
  return static_cast<int>(std::count_if(maps_.begin(), maps_.end(), [&](const Mapping& m) { return m.title == title; }));
}

int XDriver::MostAtOnce(const std::string& title) {
  for (const auto& [name, most] : most_)
    if (name == title) return most;
  return 0;
}

// Compares pixels with the top left one and stops at the first that differs, so a rectangle filled
// evenly with one colour does not count as painted. A null image, as for a window that is not
// viewable yet, is tried again until the deadline. Unlike the other waits, a zero timeout returns
// false without a look.
bool XDriver::WaitPainted(Window window, int x, int y, int width, int height, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    bool varied = false;
    if (image != nullptr) {
      const unsigned long first = XGetPixel(image, 0, 0);
      for (int row = 0; row < height && !varied; ++row)
        for (int column = 0; column < width && !varied; ++column) varied = XGetPixel(image, column, row) != first;
      XDestroyImage(image);
    }
    if (varied) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

void XDriver::MovePointer(Window window, int x, int y) {
  int root_x = 0, root_y = 0;
  Window child;
  // XTest takes positions on the root window, so the point is translated from the window's own
  // coordinates; -1 stands for the screen the pointer is on.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(display_, -1, root_x, root_y, CurrentTime);
  XFlush(display_);
}

void XDriver::ClickHere() {
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  // The server has handled the press before the pause starts; with a flush alone, the press could
  // arrive late and shorten the click.
  XSync(display_, False);
  // A person's click lasts a moment; a release in the same instant is read by some toolkits as
  // no click at all.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XFlush(display_);
}

void XDriver::ButtonDown() {
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XSync(display_, False);
}

void XDriver::ButtonUp() {
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XFlush(display_);
}

void XDriver::Click(Window window, int x, int y) {
  MovePointer(window, x, y);
  ClickHere();
}

// Names are those of X keysyms without the XK_ prefix, such as "Return". Only the key is looked
// up, not the modifiers a symbol may need: a caller that wants Shift must hold it down with
// KeyDown.
unsigned XDriver::KeyCodeOf(const char* key_name) {
  const KeySym symbol = XStringToKeysym(key_name);
  if (symbol == NoSymbol) throw std::runtime_error(std::string("XDriver: no key named ") + key_name);
  return XKeysymToKeycode(display_, symbol);
}

void XDriver::KeyDown(const char* key_name) {
  XTestFakeKeyEvent(display_, KeyCodeOf(key_name), True, CurrentTime);
  XFlush(display_);
}

void XDriver::KeyUp(const char* key_name) {
  XTestFakeKeyEvent(display_, KeyCodeOf(key_name), False, CurrentTime);
  XFlush(display_);
}

void XDriver::Key(const char* key_name) {
  KeyDown(key_name);
  // As in ClickHere, the press is handled before the pause is measured.
  XSync(display_, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  KeyUp(key_name);
}

// Asks the program to close the window and returns without waiting; WaitForUnmap tells whether it
// did. With an empty event mask, the server delivers the message to the client that created the
// window.
void XDriver::Close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void XDriver::Flush() { XFlush(display_); }

}  // namespace xdrive
