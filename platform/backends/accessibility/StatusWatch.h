#pragma once

#include <functional>
#include <memory>
#include <string>

#include "AccessibleDesktop.h"
#include "SessionBus.h"

namespace platform {

// Asks the session bus whether assistive technology is on (the accessibility bus launcher's
// org.a11y.Status properties IsEnabled and ScreenReaderEnabled), and listens for them turning
// on. Nothing is started to answer: the questions go out with auto-start off, so where no
// launcher runs the answer is "no such service", and the watch waits for one to appear and say
// it is on. It speaks D-Bus itself, over the session bus's socket, so that a program whose
// accessibility is off loads no D-Bus library (and the system libraries under it).
class StatusWatch final : public AccessibilityWatch {
 public:
  // `enabled` is called once, from the toolkit's loop, with the accessibility bus's address.
  StatusWatch(std::unique_ptr<SessionBus> session, std::function<void(const std::string&)> enabled);
  ~StatusWatch() override;
  StatusWatch(const StatusWatch&) = delete;
  StatusWatch& operator=(const StatusWatch&) = delete;

  // The watch on the session bus named by DBUS_SESSION_BUS_ADDRESS, or nullptr with `why`
  // filled in when it cannot be reached.
  static std::unique_ptr<StatusWatch> Connect(std::function<void(const std::string&)> enabled, std::string& why);

 private:
  // Whether a dictionary of properties says assistive technology is on.
  static bool SaysOn(BusMessage::Body& properties);
  void TurnedOn();
  static void Tell(void* self);

  std::unique_ptr<SessionBus> session_;
  std::function<void(const std::string&)> enabled_;
  std::string address_;  // of the accessibility bus, once known
  bool asked_address_ = false;
  bool told_ = false;
};

}  // namespace platform
