#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AccessibilitySupport.h"

class Fl_Widget;
class Fl_Window;

namespace platform::x11 {

// The X11 backend's side of assistive technology (AccessibilitySupport): the toolkit's windows,
// loop and keys as the accessibility modules read them.
class Accessibility {
 public:
  Accessibility(std::string application_name, Fl_Window& main_window);
  ~Accessibility();
  Accessibility(const Accessibility&) = delete;
  Accessibility& operator=(const Accessibility&) = delete;

  // Called once the main window's first picture has gone to the server.
  void Start();

  // Where messages come and go; nothing happens while accessibility is off.
  static void MessageOpened(Fl_Window& message, const std::string& text, const DrawnText& drawn, Fl_Widget& ok);
  static void MessageClosed(Fl_Window& message);

 private:
  class Windows;

  static Accessibility* current_;
  std::unique_ptr<Windows> windows_;
  std::unique_ptr<AccessibilitySupport> support_;
  std::vector<Fl_Widget*> message_parts_;  // of the message open, told of to the module
};

}  // namespace platform::x11
