#pragma once

#include <dbus/dbus.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AccessibleDesktop.h"
#include "AccessibleObject.h"
#include "BoundedStep.h"
#include "MainContextPump.h"

namespace platform {

// The program as ATK objects, put on the accessibility bus by the at-spi2-atk bridge: the
// application, the main window with its buttons, and each message with its text and OK, as the
// window backend tells them (AccessibleWindows). The focus and the active window are read from
// it after every turn of its loop and told as they change.
class AtkDesktop final : public AccessibleDesktop {
 public:
  AtkDesktop(const std::string& application_name, AccessibleWindows& windows);
  ~AtkDesktop() override;
  AtkDesktop(const AtkDesktop&) = delete;
  AtkDesktop& operator=(const AtkDesktop&) = delete;

  // Starts the bridge on the accessibility bus at `bus_address`. It joins the bus in the
  // background; `refused` is told, from the toolkit's loop, why it did not, and accessibility
  // then stays off for the run. (Nothing fails at once: `why` is for what might.)
  bool Start(const std::string& bus_address, std::function<void(const std::string&)> refused, std::string& why);

  // How long the bus has to let the bridge join it: as long as the status watch gives a peer.
  static constexpr int kJoinDeadlineMs = 5000;

  void MessageOpened(const OpenMessage& message) override;
  void MessageClosed(const AccessibleWidget& window) override;

 private:
  struct Message {
    const AccessibleWidget* window;
    std::unique_ptr<AccessibleObject> frame, label, ok;
  };
  // What libatspi's join, on its thread, gave: the bridge's connection, or what was said of why
  // there is none.
  struct Joined {
    DBusConnection* bus = nullptr;
    std::string said;
  };
  // The join has returned (`in_time`), or its time is up: the bridge starts, or is refused.
  void BusJoined(bool in_time, const Joined& joined);
  void Refuse(const std::string& why);
  // The bus has stopped answering the bridge (`about` says on what, or is empty): accessibility
  // goes off for the run, with one line, and the bridge is stopped.
  void StopUnanswered(const std::string& about);
  std::string BusNamed() const;  // as the program's lines name it
  static AtkObject* Root();
  static const gchar* ToolkitName();
  static const gchar* ToolkitVersion();
  // Asks the registry for its listeners, `rounds` times in turn, and then tells the active
  // window and the focus again (see Start).
  void AskRegistry(int rounds);
  // The bridge's waits for the registry's answers about keys have run out for as long as a bus
  // has to answer (see KeyEventListeners): the bridge is stopped for the run.
  static void KeysUnanswered(void* self);
  // An answer to that call; none within the deadline stops the bridge for the run.
  static void RegistryAnswered(DBusPendingCall* call, void* self);
  static void StopBridge(void* self);
  // Takes the program off the bus: what the bridge set up, and ours beside it, go.
  void EndBridge();
  static DBusHandlerResult ListenerRegistered(DBusConnection*, DBusMessage* message, void* self);
  // Answers a call to an interface that the object it names lacks with D-Bus's own error, as an
  // object without that interface does: the bridge would hand it to ATK, which complains.
  static DBusHandlerResult RefuseMissingInterface(DBusConnection*, DBusMessage* message, void* self);
  // Tells a client that asks for the program's own address that it has none, so the bridge never
  // opens a socket of its own: clients speak to the program through the accessibility bus alone.
  static DBusHandlerResult OfferNoDirectAddress(DBusConnection*, DBusMessage* message, void*);
  // Ours of the objects the bridge has put on the bus, by their path; nullptr when none is.
  AccessibleObject* ObjectAt(const char* path) const;
  // Tells what changed since the last turn of the loop: the active window, the focus, and the
  // main window's closing.
  void Follow();
  void MainWindowClosed();

  static AtkDesktop* current_;
  AccessibleWindows& windows_;
  std::string toolkit_name_, toolkit_version_;
  AccessibleObject application_;
  std::unique_ptr<AccessibleObject> main_frame_;
  std::vector<std::unique_ptr<AccessibleObject>> buttons_;
  std::unique_ptr<Message> message_;
  // The last message closed, kept: clients still ask about the events that said it went.
  std::unique_ptr<Message> closed_message_;
  std::unique_ptr<MainContextPump> pump_;
  DBusConnection* bus_ = nullptr;  // the bridge's own connection to the accessibility bus
  AccessibleObject* active_ = nullptr;
  AccessibleObject* focused_ = nullptr;
  bool announce_again_ = false;
  int registry_rounds_ = 0;
  DBusPendingCall* registry_call_ = nullptr;  // the call to the registry waiting for its answer
  bool started_ = false;
  std::string bus_address_;
  std::function<void(const std::string&)> refused_;
  std::unique_ptr<BoundedStep> joining_;
  std::optional<OpenMessage> opened_while_joining_;  // a message open while the bridge joins
  bool refused_for_run_ = false;
};

}  // namespace platform
