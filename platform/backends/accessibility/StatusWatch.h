#pragma once

#include <dbus/dbus.h>

#include <functional>
#include <string>

#include "AccessibleDesktop.h"

namespace platform {

// Asks the session bus whether assistive technology is on (the accessibility bus launcher's
// org.a11y.Status properties IsEnabled and ScreenReaderEnabled), and listens for them turning
// on. Nothing is started to answer: the questions go out with auto-start off, so where no
// launcher runs the answer is "no such service", and the watch waits for one to appear and say
// it is on. The connection is read from the toolkit's own loop; nothing polls.
class StatusWatch final : public AccessibilityWatch {
 public:
  // `enabled` is called once, with the accessibility bus's address, when it is on.
  StatusWatch(DBusConnection* session, std::function<void(const std::string&)> enabled);
  ~StatusWatch() override;
  StatusWatch(const StatusWatch&) = delete;
  StatusWatch& operator=(const StatusWatch&) = delete;

  // The watch on the session bus, or nullptr with `why` filled in when it cannot be reached.
  static std::unique_ptr<StatusWatch> Connect(std::function<void(const std::string&)> enabled, std::string& why);

 private:
  // Calls a method of the launcher; `of_status` adds the status interface's name.
  void Ask(const char* interface, const char* member, bool of_status, DBusPendingCallNotifyFunction answered);
  void TurnedOn();
  static void StatusAnswered(DBusPendingCall* call, void* self);
  static void AddressAnswered(DBusPendingCall* call, void* self);
  static DBusHandlerResult Signal(DBusConnection*, DBusMessage* message, void* self);
  static void Readable(int descriptor, void* self);
  static void Tell(void* self);

  DBusConnection* session_;
  int descriptor_ = -1;
  std::function<void(const std::string&)> enabled_;
  std::string address_;  // of the accessibility bus, once known
  bool asked_address_ = false;
  bool told_ = false;
};

}  // namespace platform
