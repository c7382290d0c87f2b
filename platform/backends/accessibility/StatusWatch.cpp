#include "StatusWatch.h"

#include <FL/Fl.H>

#include <memory>
#include <utility>

namespace platform {
namespace {

constexpr char kLauncher[] = "org.a11y.Bus";
constexpr char kLauncherPath[] = "/org/a11y/bus";
constexpr char kStatus[] = "org.a11y.Status";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr char kStatusChanges[] =
    "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',interface='org.freedesktop.DBus.Properties',"
    "member='PropertiesChanged',arg0='org.a11y.Status'";

// Whether a dictionary of properties (a{sv}) says IsEnabled or ScreenReaderEnabled is true.
bool SaysOn(DBusMessageIter& properties) {
  if (dbus_message_iter_get_arg_type(&properties) != DBUS_TYPE_ARRAY) return false;
  DBusMessageIter entry;
  bool on = false;
  for (dbus_message_iter_recurse(&properties, &entry); dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&entry)) {
    DBusMessageIter field, value;
    dbus_message_iter_recurse(&entry, &field);
    if (dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_STRING) continue;
    const char* name = nullptr;
    dbus_message_iter_get_basic(&field, &name);
    dbus_message_iter_next(&field);
    if (dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_VARIANT) continue;
    dbus_message_iter_recurse(&field, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN) continue;
    dbus_bool_t flag = FALSE;
    dbus_message_iter_get_basic(&value, &flag);
    const std::string property = name;
    if ((property == "IsEnabled" || property == "ScreenReaderEnabled") && flag) on = true;
  }
  return on;
}

// The answer to a call, or nullptr; the caller owns it.
DBusMessage* TakeAnswer(DBusPendingCall* call) {
  DBusMessage* const answer = dbus_pending_call_steal_reply(call);
  dbus_pending_call_unref(call);
  if (answer != nullptr && dbus_message_get_type(answer) == DBUS_MESSAGE_TYPE_ERROR) {
    dbus_message_unref(answer);
    return nullptr;
  }
  return answer;
}

}  // namespace

std::unique_ptr<StatusWatch> StatusWatch::Connect(std::function<void(const std::string&)> enabled, std::string& why) {
  DBusError error;
  dbus_error_init(&error);
  // A private connection: the program shares none with a library that might close it.
  DBusConnection* const session = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (session == nullptr) {
    why = std::string("cannot reach the session bus (") + (error.message != nullptr ? error.message : "?") + ")";
    dbus_error_free(&error);
    return nullptr;
  }
  return std::make_unique<StatusWatch>(session, std::move(enabled));
}

StatusWatch::StatusWatch(DBusConnection* session, std::function<void(const std::string&)> enabled)
    : session_(session), enabled_(std::move(enabled)) {
  dbus_connection_set_exit_on_disconnect(session_, FALSE);
  dbus_connection_add_filter(session_, &StatusWatch::Signal, this, nullptr);
  dbus_bus_add_match(session_, kStatusChanges, nullptr);  // sent without waiting for the answer
  Ask(kProperties, "GetAll", true, &StatusWatch::StatusAnswered);
  dbus_connection_get_unix_fd(session_, &descriptor_);
  if (descriptor_ >= 0) Fl::add_fd(descriptor_, FL_READ, &StatusWatch::Readable, this);
}

StatusWatch::~StatusWatch() {
  Fl::remove_timeout(&StatusWatch::Tell, this);
  if (descriptor_ >= 0) Fl::remove_fd(descriptor_);
  dbus_connection_remove_filter(session_, &StatusWatch::Signal, this);
  dbus_connection_close(session_);
  dbus_connection_unref(session_);
}

void StatusWatch::Ask(const char* interface, const char* member, bool of_status, DBusPendingCallNotifyFunction answered) {
  DBusMessage* const call = dbus_message_new_method_call(kLauncher, kLauncherPath, interface, member);
  if (call == nullptr) return;
  dbus_message_set_auto_start(call, FALSE);
  const char* const status = kStatus;
  if (of_status) dbus_message_append_args(call, DBUS_TYPE_STRING, &status, DBUS_TYPE_INVALID);
  DBusPendingCall* pending = nullptr;
  if (dbus_connection_send_with_reply(session_, call, &pending, DBUS_TIMEOUT_USE_DEFAULT) && pending != nullptr)
    dbus_pending_call_set_notify(pending, answered, this, nullptr);
  dbus_message_unref(call);
  dbus_connection_flush(session_);
}

void StatusWatch::TurnedOn() {
  if (asked_address_) return;
  asked_address_ = true;
  Ask("org.a11y.Bus", "GetAddress", false, &StatusWatch::AddressAnswered);
}

void StatusWatch::StatusAnswered(DBusPendingCall* call, void* self) {
  DBusMessage* const answer = TakeAnswer(call);
  if (answer == nullptr) return;  // no launcher runs: wait for one to say it is on
  DBusMessageIter properties;
  if (dbus_message_iter_init(answer, &properties) && SaysOn(properties)) static_cast<StatusWatch*>(self)->TurnedOn();
  dbus_message_unref(answer);
}

void StatusWatch::AddressAnswered(DBusPendingCall* call, void* self) {
  auto& watch = *static_cast<StatusWatch*>(self);
  DBusMessage* const answer = TakeAnswer(call);
  const char* address = nullptr;
  if (answer != nullptr && dbus_message_get_args(answer, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) &&
      !watch.told_) {
    watch.told_ = true;
    watch.address_ = address;
    // Told from the toolkit's loop, not from inside this connection's dispatch.
    Fl::add_timeout(0.0, &StatusWatch::Tell, &watch);
  } else {
    watch.asked_address_ = false;  // asked again at the next change
  }
  if (answer != nullptr) dbus_message_unref(answer);
}

DBusHandlerResult StatusWatch::Signal(DBusConnection*, DBusMessage* message, void* self) {
  if (dbus_message_is_signal(message, kProperties, "PropertiesChanged")) {
    DBusMessageIter arguments;
    const char* interface = nullptr;
    if (dbus_message_iter_init(message, &arguments) && dbus_message_iter_get_arg_type(&arguments) == DBUS_TYPE_STRING) {
      dbus_message_iter_get_basic(&arguments, &interface);
      dbus_message_iter_next(&arguments);
      if (std::string(interface) == kStatus && SaysOn(arguments)) static_cast<StatusWatch*>(self)->TurnedOn();
    }
  }
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void StatusWatch::Readable(int, void* self) {
  auto& watch = *static_cast<StatusWatch*>(self);
  if (!dbus_connection_read_write(watch.session_, 0)) {
    // The session bus went away: nothing more will be said on it.
    Fl::remove_fd(watch.descriptor_);
    watch.descriptor_ = -1;
    return;
  }
  while (dbus_connection_dispatch(watch.session_) == DBUS_DISPATCH_DATA_REMAINS) {
  }
}

void StatusWatch::Tell(void* self) {
  auto& watch = *static_cast<StatusWatch*>(self);
  watch.enabled_(watch.address_);
}

}  // namespace platform
