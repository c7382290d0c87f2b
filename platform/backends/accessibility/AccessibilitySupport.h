#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AccessibleDesktop.h"

namespace platform {

// A window backend's side of assistive technology, shared by the X11 and Wayland backends and
// compiled into each. Nothing is loaded while there is no session bus. With one, a small module
// asks it, after the main window's first frame, whether assistive technology is on and listens
// for it turning on; only then is the module that makes the program readable loaded (with ATK
// and GLib under it). A user who runs no screen reader thus pays for neither.
class AccessibilitySupport {
 public:
  // `windows` (the backend's, which outlive this) tell the modules what is shown.
  AccessibilitySupport(std::string application_name, AccessibleWindows& windows);
  ~AccessibilitySupport();
  AccessibilitySupport(const AccessibilitySupport&) = delete;
  AccessibilitySupport& operator=(const AccessibilitySupport&) = delete;

  // Called once the main window's first picture has gone to the screen.
  void Start();
  // Whether the watch runs: messages need be told only then.
  bool Watching() const { return watch_ != nullptr; }

  // Where messages come and go. `message`'s pointers live until MessageClosed.
  void MessageOpened(const OpenMessage& message);
  void MessageClosed(const AccessibleWidget& window);

 private:
  void Enable(const std::string& bus_address);

  std::string application_name_;
  AccessibleWindows& windows_;
  std::optional<OpenMessage> open_message_;  // followed while the watch runs
  std::unique_ptr<AccessibilityWatch> watch_;
  std::unique_ptr<AccessibleDesktop> desktop_;
};

}  // namespace platform
