#pragma once

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>

#include "platform/seam/Backend.h"

namespace platform {

// The main window: the form's caption, client size and buttons. Escape does not close it; the
// close box does.
class MainWindow : public Fl_Double_Window {
 public:
  MainWindow(const WindowLayout& layout, const std::string& window_class);

 private:
  static void CloseRequested(Fl_Widget*, void* self);
  std::string window_class_;
  std::function<void()> on_close_;
};

}  // namespace platform
