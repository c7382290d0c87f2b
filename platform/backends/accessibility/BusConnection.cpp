#include "BusConnection.h"

#include <algorithm>
#include <utility>

#include "ModuleLoop.h"

namespace platform {
namespace {

// Messages dispatched in one turn of the toolkit's loop before its own events are looked at.
constexpr int kMessagesPerTurn = 32;

}  // namespace

std::unique_ptr<BusConnection> BusConnection::Open(const std::string& address, int timeout_ms, Answered hello) {
  return std::unique_ptr<BusConnection>(new BusConnection(address, timeout_ms, std::move(hello)));
}

BusConnection::BusConnection(const std::string& address, int timeout_ms, Answered hello) {
  // libdbus connects with a blocking connect(), which waits for as long as the listener's queue
  // stays full: it runs on a thread of its own, with the call's deadline.
  auto opened = std::make_shared<Opened>();
  connecting_ = std::make_unique<BoundedStep>(
      [opened, address] {
        DBusError error;
        dbus_error_init(&error);
        // Private: libdbus shares no connection, and ends nothing when it is lost.
        opened->connection = dbus_connection_open_private(address.c_str(), &error);
        if (opened->connection == nullptr)
          opened->why = error.message != nullptr ? error.message : "libdbus cannot open it";
        dbus_error_free(&error);
      },
      [opened] {
        if (opened->connection == nullptr) return;
        dbus_connection_close(opened->connection);
        dbus_connection_unref(opened->connection);
        opened->connection = nullptr;
      },
      timeout_ms,
      [this, opened, timeout_ms, hello = std::move(hello)](bool in_time) { Connected(in_time, *opened, timeout_ms, hello); });
}

void BusConnection::Connected(bool in_time, Opened& opened, int timeout_ms, const Answered& hello) {
  if (!in_time) {
    Fail(hello, DBUS_ERROR_TIMEOUT, "the connection was not taken in time");
    return;
  }
  if (opened.connection == nullptr) {
    Fail(hello, DBUS_ERROR_NO_SERVER, opened.why.c_str());
    return;
  }
  connection_ = std::exchange(opened.connection, nullptr);
  dbus_connection_set_exit_on_disconnect(connection_, FALSE);
  dbus_connection_set_max_message_size(connection_, kMaxMessage);
  dbus_connection_set_max_received_size(connection_, kMaxReceived);
  dbus_connection_set_max_message_unix_fds(connection_, 0);  // a message that passes descriptors is refused
  dbus_connection_add_filter(connection_, &BusConnection::Filter, this, nullptr);
  dbus_connection_set_dispatch_status_function(connection_, &BusConnection::DispatchChanged, this, nullptr);
  dbus_connection_set_watch_functions(connection_, &BusConnection::AddWatch, &BusConnection::RemoveWatch,
                                      &BusConnection::WatchToggled, this, nullptr);
  dbus_connection_set_timeout_functions(connection_, &BusConnection::AddTimeout, &BusConnection::RemoveTimeout,
                                        &BusConnection::TimeoutToggled, this, nullptr);
  DBusMessage* const call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  if (call == nullptr) {
    Fail(hello, DBUS_ERROR_NO_MEMORY, "no memory for a message");
    return;
  }
  Call(*call, timeout_ms, hello);
  dbus_message_unref(call);
}

void BusConnection::Fail(const Answered& answered, const char* name, const char* text) {
  DBusMessage* const error = dbus_message_new(DBUS_MESSAGE_TYPE_ERROR);
  if (error == nullptr) return;
  if (dbus_message_set_error_name(error, name) && dbus_message_append_args(error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
    answered(*error);
  dbus_message_unref(error);
}

BusConnection::~BusConnection() {
  connecting_.reset();  // a connection still being made is let go of
  if (connection_ == nullptr) return;
  // The toolkit lets go of libdbus's watches and timeouts first: closing calls on them.
  dbus_connection_set_dispatch_status_function(connection_, nullptr, nullptr, nullptr);
  dbus_connection_set_watch_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
  dbus_connection_set_timeout_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
  dbus_connection_remove_filter(connection_, &BusConnection::Filter, this);
  // No answer is told from here on: those who wait for them are going too.
  for (auto& [call, answered] : std::exchange(pending_, {})) {
    dbus_pending_call_cancel(call);
    dbus_pending_call_unref(call);
  }
  Close();
  dbus_connection_unref(connection_);
  Loop().RemoveTimeout(&BusConnection::Dispatch, this);
}

void BusConnection::Close() {
  if (dbus_connection_get_is_connected(connection_)) dbus_connection_close(connection_);
}

void BusConnection::Call(DBusMessage& call, int timeout_ms, Answered answered) {
  if (connection_ == nullptr) {  // not connected yet: nothing is asked before the greeting
    if (answered) Fail(answered, DBUS_ERROR_DISCONNECTED, "the connection is not open");
    return;
  }
  DBusPendingCall* pending = nullptr;
  if (!answered) {
    dbus_message_set_no_reply(&call, TRUE);
    dbus_connection_send(connection_, &call, nullptr);
    return;
  }
  if (!dbus_connection_send_with_reply(connection_, &call, &pending, timeout_ms) || pending == nullptr) {
    // Not sent (no memory, or the connection is gone): told as libdbus tells a lost bus.
    DBusMessage* const error = dbus_message_new_error(&call, DBUS_ERROR_DISCONNECTED, "the connection is closed");
    if (error != nullptr) {
      answered(*error);
      dbus_message_unref(error);
    }
    return;
  }
  pending_.emplace_back(pending, std::move(answered));
  dbus_pending_call_set_notify(pending, &BusConnection::Answer, this, nullptr);
}

void BusConnection::Answer(DBusPendingCall* call, void* self) {
  auto& bus = *static_cast<BusConnection*>(self);
  const auto found = std::find_if(bus.pending_.begin(), bus.pending_.end(), [&](const auto& each) { return each.first == call; });
  if (found == bus.pending_.end()) return;
  const Answered answered = std::move(found->second);
  bus.pending_.erase(found);
  DBusMessage* const answer = dbus_pending_call_steal_reply(call);
  dbus_pending_call_unref(call);
  if (answer == nullptr) return;
  answered(*answer);
  dbus_message_unref(answer);
}

void BusConnection::Lost() {
  for (auto& [call, answered] : std::exchange(pending_, {})) {
    dbus_pending_call_cancel(call);
    dbus_pending_call_unref(call);
    Fail(answered, DBUS_ERROR_DISCONNECTED, "the connection was closed");
  }
}

void BusConnection::Listen(const std::string& rule, Heard heard) {
  heard_ = std::move(heard);
  if (connection_ == nullptr) return;
  DBusMessage* const call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch");
  if (call == nullptr) return;
  const char* const text = rule.c_str();
  if (dbus_message_append_args(call, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) Call(*call, 0, nullptr);
  dbus_message_unref(call);
}

DBusHandlerResult BusConnection::Filter(DBusConnection*, DBusMessage* message, void* self) {
  auto& bus = *static_cast<BusConnection*>(self);
  if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
    bus.Lost();
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_SIGNAL) {
    if (bus.heard_) bus.heard_(*message);
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  // A call to the program is not answered: it offers nothing, and an answer is one more thing
  // a flood of calls could pile up unsent.
  if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_HANDLED;
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// The watches: libdbus may keep two on one socket (reading and writing), each on or off.
dbus_bool_t BusConnection::AddWatch(DBusWatch* watch, void* self) {
  auto& bus = *static_cast<BusConnection*>(self);
  bus.watches_.push_back(watch);
  bus.Rewatch(dbus_watch_get_unix_fd(watch));
  return TRUE;
}

void BusConnection::RemoveWatch(DBusWatch* watch, void* self) {
  auto& bus = *static_cast<BusConnection*>(self);
  std::erase(bus.watches_, watch);
  bus.Rewatch(dbus_watch_get_unix_fd(watch));
}

void BusConnection::WatchToggled(DBusWatch* watch, void* self) {
  static_cast<BusConnection*>(self)->Rewatch(dbus_watch_get_unix_fd(watch));
}

void BusConnection::Rewatch(int socket) {
  if (socket < 0) return;
  unsigned int wanted = 0;
  for (DBusWatch* watch : watches_)
    if (dbus_watch_get_unix_fd(watch) == socket && dbus_watch_get_enabled(watch)) wanted |= dbus_watch_get_flags(watch);
  Loop().RemoveFd(socket);
  if (wanted & DBUS_WATCH_READABLE) Loop().AddFd(socket, EventLoop::kRead, &BusConnection::Readable, this);
  if (wanted & DBUS_WATCH_WRITABLE) Loop().AddFd(socket, EventLoop::kWrite, &BusConnection::Writable, this);
}

void BusConnection::Readable(int socket, void* self) {
  static_cast<BusConnection*>(self)->Handle(socket, DBUS_WATCH_READABLE);
}

void BusConnection::Writable(int socket, void* self) {
  static_cast<BusConnection*>(self)->Handle(socket, DBUS_WATCH_WRITABLE);
}

void BusConnection::Handle(int socket, unsigned int condition) {
  const auto found = std::find_if(watches_.begin(), watches_.end(), [&](DBusWatch* watch) {
    return dbus_watch_get_unix_fd(watch) == socket && dbus_watch_get_enabled(watch) &&
           (dbus_watch_get_flags(watch) & condition) != 0;
  });
  if (found != watches_.end()) dbus_watch_handle(*found, condition);
  if (dbus_connection_get_outgoing_size(connection_) > kMaxUnsent) Close();
}

// The timeouts: libdbus's repeat until it removes them.
dbus_bool_t BusConnection::AddTimeout(DBusTimeout* timeout, void*) {
  if (dbus_timeout_get_enabled(timeout))
    Loop().AddTimeout(dbus_timeout_get_interval(timeout) / 1000.0, &BusConnection::TimeoutFired, timeout);
  return TRUE;
}

void BusConnection::RemoveTimeout(DBusTimeout* timeout, void*) { Loop().RemoveTimeout(&BusConnection::TimeoutFired, timeout); }

void BusConnection::TimeoutToggled(DBusTimeout* timeout, void* self) {
  RemoveTimeout(timeout, self);
  AddTimeout(timeout, self);
}

void BusConnection::TimeoutFired(void* timeout) {
  auto* const fired = static_cast<DBusTimeout*>(timeout);
  Loop().AddTimeout(dbus_timeout_get_interval(fired) / 1000.0, &BusConnection::TimeoutFired, fired);
  dbus_timeout_handle(fired);  // may remove it, and the repeat with it
}

void BusConnection::DispatchChanged(DBusConnection*, DBusDispatchStatus status, void* self) {
  // libdbus may not be dispatched from inside its own calls: the loop does it.
  if (status != DBUS_DISPATCH_COMPLETE) Loop().AddTimeout(0.0, &BusConnection::Dispatch, self);
}

void BusConnection::Dispatch(void* self) {
  auto& bus = *static_cast<BusConnection*>(self);
  Loop().RemoveTimeout(&BusConnection::Dispatch, self);
  for (int i = 0; i < kMessagesPerTurn; ++i) {
    // Answers are told from here; whoever waits for one ends no connection from inside it.
    if (dbus_connection_get_dispatch_status(bus.connection_) == DBUS_DISPATCH_COMPLETE) return;
    if (dbus_connection_dispatch(bus.connection_) == DBUS_DISPATCH_COMPLETE) return;
  }
  Loop().AddTimeout(0.0, &BusConnection::Dispatch, self);  // the rest after the window's own events
  if (dbus_connection_get_outgoing_size(bus.connection_) > kMaxUnsent) bus.Close();
}

}  // namespace platform
