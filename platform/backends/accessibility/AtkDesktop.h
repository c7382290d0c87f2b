#pragma once

#include <dbus/dbus.h>

#include <memory>
#include <string>
#include <vector>

#include "AccessibleDesktop.h"
#include "AccessibleObject.h"
#include "BridgeSocket.h"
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

  // Starts the bridge on the accessibility bus at `bus_address`; false with `why` filled in
  // when it does not start.
  bool Start(const std::string& bus_address, std::string& why);

  void MessageOpened(const OpenMessage& message) override;
  void MessageClosed(const AccessibleWidget& window) override;
  void Ending() noexcept override { BridgeSocket::Remove(); }

 private:
  struct Message {
    const AccessibleWidget* window;
    std::unique_ptr<AccessibleObject> frame, label, ok;
  };
  static AtkObject* Root();
  static const gchar* ToolkitName();
  static const gchar* ToolkitVersion();
  // Asks the registry for its listeners, `rounds` times in turn, and then tells the active
  // window and the focus again (see Start).
  void AskRegistry(int rounds);
  static void RegistryAnswered(DBusPendingCall* call, void* self);
  static DBusHandlerResult ListenerRegistered(DBusConnection*, DBusMessage* message, void* self);
  // Answers a call to an interface that the object it names lacks with D-Bus's own error, as an
  // object without that interface does: the bridge would hand it to ATK, which complains.
  static DBusHandlerResult RefuseMissingInterface(DBusConnection*, DBusMessage* message, void* self);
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
  std::unique_ptr<BridgeSocket> socket_;
  DBusConnection* bus_ = nullptr;  // the bridge's own connection to the accessibility bus
  AccessibleObject* active_ = nullptr;
  AccessibleObject* focused_ = nullptr;
  bool announce_again_ = false;
  int registry_rounds_ = 0;
  bool started_ = false;
};

}  // namespace platform
