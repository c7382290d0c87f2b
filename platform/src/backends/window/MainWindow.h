#pragma once

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>

#include "forms/Backend.h"

namespace platform {

// The main window: the form's caption, client size and buttons. Escape does not close it; the
// close box does.
class MainWindow : public Fl_Double_Window {
 public:
  explicit MainWindow(const WindowLayout& layout);

 private:
  static void CloseRequested(Fl_Widget*, void* self);
  std::string window_class_;
  std::function<void()> on_close_;
};

}  // namespace platform
