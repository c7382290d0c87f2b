#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace xdrive {

// Drives a display from outside as a person would, through XTest, and watches the top-level
// windows that programs map and unmap on it.
class XDriver {
 public:
  explicit XDriver(const std::string& display);
  ~XDriver();
  XDriver(const XDriver&) = delete;
  XDriver& operator=(const XDriver&) = delete;

  // The next top-level window titled `title` mapped since the last one returned for any title.
  std::optional<Window> WaitForMap(const std::string& title, std::chrono::milliseconds timeout);
  // When the window WaitForMap returned last was seen mapped: as the map's notice was read.
  std::chrono::steady_clock::time_point LastMapTime() const { return last_map_time_; }
  // WaitForMap looks only at maps from now on.
  void SkipPastMaps() { next_map_ = maps_.size(); }
  bool WaitForUnmap(Window window, std::chrono::milliseconds timeout);
  // Top-level windows titled `title` that are mapped now, and how many were ever mapped.
  int MappedNow(const std::string& title);
  std::optional<Window> AnyMapped(const std::string& title);
  int MappedEver(const std::string& title);
  // The most windows titled `title` that were ever mapped at once.
  int MostAtOnce(const std::string& title);
  // Whether the rectangle of the window shows more than one colour: something was drawn.
  bool WaitPainted(Window window, int x, int y, int width, int height, std::chrono::milliseconds timeout);

  void MovePointer(Window window, int x, int y);
  void Click(Window window, int x, int y);
  void ClickHere();
  void ButtonDown();
  void ButtonUp();
  void Key(const char* key_name);
  void KeyDown(const char* key_name);
  void KeyUp(const char* key_name);
  void Close(Window window);  // WM_DELETE_WINDOW, as a window manager's close box sends
  void Flush();
  // For a server that is about to go away: from now on nothing is sent, not even a goodbye.
  void Abandon() { abandoned_ = true; }
  // Handles what has arrived, waiting up to `timeout` for the first event.
  void Pump(std::chrono::milliseconds timeout);

 private:
  struct Mapping {
    Window window;
    std::string title;
    std::chrono::steady_clock::time_point at;
  };
  std::string TitleOf(Window window);
  unsigned KeyCodeOf(const char* key_name);

  Display* display_;
  bool abandoned_ = false;
  std::vector<Mapping> maps_;    // every map, in order
  std::size_t next_map_ = 0;     // the first map WaitForMap has not returned yet
  std::chrono::steady_clock::time_point last_map_time_{};
  std::vector<Mapping> mapped_;  // mapped now
  std::vector<std::pair<std::string, int>> most_;
};

}  // namespace xdrive
