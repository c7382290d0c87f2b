#pragma once

#include <functional>
#include <memory>
#include <string>

#include "AccessibleDesktop.h"
#include "BusConnection.h"

namespace platform {

// Asks the session bus whether assistive technology is on (the accessibility bus launcher's
// org.a11y.Status properties IsEnabled and ScreenReaderEnabled), and listens for them turning
// on. Nothing is started to answer: the questions go out with auto-start off, so where no
// launcher runs the answer is "no such service", and the watch waits for one to appear and say
// it is on. Once it is on, the accessibility bus's address is asked, checked (BusAddress) and
// the bus itself greeted: only a bus that answers within the deadline is handed on (the bridge
// that then joins it has a deadline of its own, see AtkDesktop). Every connection and call has
// a deadline and nothing waits; a peer that fails turns accessibility off for the run, with one
// line (`refused`).
class StatusWatch final : public AccessibilityWatch {
 public:
  // `enabled` is called once, from the toolkit's loop, with the checked accessibility bus's
  // address; `refused` at most once, with the reason accessibility stays off.
  StatusWatch(std::function<void(const std::string&)> enabled, std::function<void(const std::string&)> refused);
  ~StatusWatch() override;
  StatusWatch(const StatusWatch&) = delete;
  StatusWatch& operator=(const StatusWatch&) = delete;

  // The watch on the session bus named by DBUS_SESSION_BUS_ADDRESS; nullptr when there is none
  // to ask, with `why` filled in when the address is refused (and empty when nothing listens
  // there, as without a session bus).
  static std::unique_ptr<StatusWatch> Connect(std::function<void(const std::string&)> enabled,
                                              std::function<void(const std::string&)> refused, std::string& why);

  // How long a peer has for each answer.
  static constexpr int kDeadlineMs = 5000;

 private:
  void Greeted(DBusMessage& answer);
  void TurnedOn();
  void AddressAnswered(DBusMessage& answer);
  void AccessibilityBusGreeted(DBusMessage& answer);
  // Ends the watch for the run with one line.
  void GiveUp(const std::string& why);
  static void Finish(void* self);

  std::function<void(const std::string&)> enabled_;
  std::function<void(const std::string&)> refused_;
  std::unique_ptr<BusConnection> session_;
  std::unique_ptr<BusConnection> accessibility_bus_;  // greeted before it is handed on
  std::string session_address_;  // checked
  std::string address_;  // of the accessibility bus, once checked
  std::string refusal_;  // why the watch gave up, once it has
  bool asked_address_ = false;
  bool done_ = false;  // told or given up
};

}  // namespace platform
