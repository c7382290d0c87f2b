#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AccessibleDesktop.h"

class Fl_Widget;
class Fl_Window;

namespace platform::x11 {

// The window backend's side of assistive technology. Nothing is loaded while there is no
// session bus. With one, a small module asks it, after the main window's first paint, whether
// assistive technology is on and listens for it turning on; only then is the module that makes
// the program readable loaded (with ATK and GLib under it). A user who runs no screen reader
// thus pays for neither.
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
  // The program ends at once, without its exit handlers (see AccessibleDesktop::Ending).
  static void Ending() noexcept;

 private:
  void Enable(const std::string& bus_address);

  static Accessibility* current_;
  std::string application_name_;
  Fl_Window& main_window_;
  std::optional<OpenMessage> open_message_;  // followed while the watch runs
  std::unique_ptr<AccessibilityWatch> watch_;
  std::unique_ptr<AccessibleDesktop> desktop_;
};

}  // namespace platform::x11
