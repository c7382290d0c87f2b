#pragma once

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>

#include "platform/seam/Backend.h"

namespace platform::x11 {

// The main window: the form's caption, client size and buttons, from a layout already scaled
// to the screen (ScaledLayout). Escape does not close it; the close box does, and so does any
// request to close it (WM_DELETE_WINDOW, or the window destroyed by another client), also while
// a message is open, when the toolkit would hold it off.
class MainWindow : public Fl_Double_Window {
 public:
  // `after_first_paint` runs once, from the event loop, once the window's first picture has
  // gone to the server.
  MainWindow(const WindowLayout& layout, const std::string& window_class, std::function<void()> after_first_paint);
  ~MainWindow() override;
  void draw() override;

 private:
  static void CloseRequested(Fl_Widget*, void* self);
  // Sees every event before the toolkit does: a close request while a message is open.
  static int WatchCloseRequests(void* event, void* self);
  static void RunAfterFirstPaint(void* self);
  std::string window_class_;
  std::function<void()> on_close_;
  std::function<void()> after_first_paint_;
  bool painted_ = false;
};

}  // namespace platform::x11
