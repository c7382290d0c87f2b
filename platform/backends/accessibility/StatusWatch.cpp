#include "StatusWatch.h"

#include <cstdlib>
#include <utility>

#include "BusAddress.h"
#include "ModuleLoop.h"
#include "StatusReply.h"

namespace platform {
namespace {

constexpr char kLauncher[] = "org.a11y.Bus";
constexpr char kLauncherPath[] = "/org/a11y/bus";
constexpr char kStatus[] = "org.a11y.Status";
constexpr char kStatusChanges[] =
    "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',interface='org.freedesktop.DBus.Properties',"
    "member='PropertiesChanged',arg0='org.a11y.Status'";

// A call to the launcher that starts nothing to answer it.
DBusMessage* LauncherCall(const char* interface, const char* member, const char* argument) {
  DBusMessage* const call = dbus_message_new_method_call(kLauncher, kLauncherPath, interface, member);
  if (call == nullptr) return nullptr;
  dbus_message_set_auto_start(call, FALSE);
  if (argument != nullptr && !dbus_message_append_args(call, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    return nullptr;
  }
  return call;
}

// The text of an error the program made itself (BusConnection's), without its name.
std::string OwnText(DBusMessage& answer) {
  const char* text = nullptr;
  if (!dbus_message_get_args(&answer, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) || text == nullptr) return {};
  return BusAddress::Quoted(text);
}

bool IsError(DBusMessage& answer) { return dbus_message_get_type(&answer) == DBUS_MESSAGE_TYPE_ERROR; }

// Why an answer from `who` is an error, in a clause of the program's line.
std::string Failed(const std::string& who, DBusMessage& answer) {
  if (dbus_message_is_error(&answer, DBUS_ERROR_NO_REPLY))
    return who + " did not answer within " + std::to_string(StatusWatch::kDeadlineMs / 1000) + " seconds";
  if (dbus_message_is_error(&answer, DBUS_ERROR_TIMEOUT))
    return who + " did not take the connection within " + std::to_string(StatusWatch::kDeadlineMs / 1000) + " seconds";
  if (dbus_message_is_error(&answer, DBUS_ERROR_NO_SERVER))
    return who + " cannot be opened (" + OwnText(answer) + ")";
  if (dbus_message_is_error(&answer, DBUS_ERROR_DISCONNECTED))
    return who + " closed the connection, or sent what D-Bus does not allow";
  return who + " refused the call (" + StatusReply::Error(answer) + ")";
}

}  // namespace

std::unique_ptr<StatusWatch> StatusWatch::Connect(std::function<void(const std::string&)> enabled,
                                                  std::function<void(const std::string&)> refused, std::string& why) {
  const char* const given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (given == nullptr || *given == '\0') return nullptr;
  bool refused_address = false;
  const std::string address = BusAddress::Checked(given, why, refused_address);
  if (address.empty()) {
    if (refused_address) {
      why = "the session bus: " + why;
    } else {
      why.clear();  // nothing listens there: as without a session bus
    }
    return nullptr;
  }
  auto watch = std::make_unique<StatusWatch>(std::move(enabled), std::move(refused));
  watch->session_address_ = address;
  watch->session_ = BusConnection::Open(address, kDeadlineMs, [self = watch.get()](DBusMessage& answer) {
    self->Greeted(answer);
  });
  return watch;
}

StatusWatch::StatusWatch(std::function<void(const std::string&)> enabled, std::function<void(const std::string&)> refused)
    : enabled_(std::move(enabled)), refused_(std::move(refused)) {}

StatusWatch::~StatusWatch() { Loop().RemoveTimeout(&StatusWatch::Finish, this); }

void StatusWatch::Greeted(DBusMessage& answer) {
  if (done_) return;
  if (IsError(answer))
    return GiveUp(Failed(dbus_message_is_error(&answer, DBUS_ERROR_NO_SERVER)
                             ? "the session bus at \"" + BusAddress::Quoted(session_address_) + "\""
                             : std::string("the session bus"),
                         answer));
  session_->Listen(kStatusChanges, [this](DBusMessage& signal) {
    if (StatusReply::SaysTurnedOn(signal)) TurnedOn();
  });
  DBusMessage* const call = LauncherCall(DBUS_INTERFACE_PROPERTIES, "GetAll", kStatus);
  if (call == nullptr) return;
  // An error (no launcher runs, or it does not answer) leaves the watch waiting for one to say
  // it is on.
  session_->Call(*call, kDeadlineMs, [this](DBusMessage& properties) {
    if (StatusReply::SaysOn(properties)) TurnedOn();
  });
  dbus_message_unref(call);
}

void StatusWatch::TurnedOn() {
  if (asked_address_ || done_) return;
  asked_address_ = true;
  DBusMessage* const call = LauncherCall("org.a11y.Bus", "GetAddress", nullptr);
  if (call == nullptr) return;
  session_->Call(*call, kDeadlineMs, [this](DBusMessage& answer) { AddressAnswered(answer); });
  dbus_message_unref(call);
}

void StatusWatch::AddressAnswered(DBusMessage& answer) {
  if (done_) return;
  if (IsError(answer)) return GiveUp(Failed("the accessibility bus launcher, asked for the bus's address,", answer));
  const std::optional<std::string> given = StatusReply::Address(answer);
  if (!given) return GiveUp("the accessibility bus launcher's answer holds no address");
  std::string why;
  bool refused = false;
  address_ = BusAddress::Checked(*given, why, refused);
  if (address_.empty()) return GiveUp("the accessibility bus: " + why);
  // The bus is greeted before the bridge joins it: the bridge's own greeting has no deadline.
  accessibility_bus_ = BusConnection::Open(address_, kDeadlineMs, [this](DBusMessage& greeting) {
    AccessibilityBusGreeted(greeting);
  });
}

void StatusWatch::AccessibilityBusGreeted(DBusMessage& answer) {
  if (done_) return;
  if (IsError(answer)) return GiveUp(Failed("the accessibility bus at \"" + BusAddress::Quoted(address_) + "\"", answer));
  done_ = true;
  // Told from the toolkit's loop, not from inside the bus's dispatching, which the greeting
  // connection, no longer needed, does not outlive.
  Loop().AddTimeout(0.0, &StatusWatch::Finish, this);
}

void StatusWatch::GiveUp(const std::string& why) {
  done_ = true;
  refusal_ = why;
  Loop().AddTimeout(0.0, &StatusWatch::Finish, this);
}

void StatusWatch::Finish(void* self) {
  auto& watch = *static_cast<StatusWatch*>(self);
  watch.accessibility_bus_.reset();
  if (!watch.refusal_.empty()) {
    watch.refused_(watch.refusal_);
    watch.session_.reset();  // nothing more is asked of it for the run
  } else {
    watch.enabled_(watch.address_);
  }
}

}  // namespace platform
