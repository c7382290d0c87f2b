#pragma once

#include <dbus/dbus.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A private connection to a message bus through libdbus, driven from the toolkit's loop:
// libdbus's watches become the toolkit's descriptors and its timeouts the toolkit's, and
// messages are dispatched a few at a time from a timeout, so that the window's own events are
// seen between them however much a peer sends. Nothing here waits. libdbus's own limits keep
// what a peer can make it hold small: the size of a message, of what has come and is not yet
// dispatched (past that it stops reading until the program has caught up), and of the
// authentication exchange. A peer that reads nothing of what is sent to it is given up.
class BusConnection {
 public:
  // Called from the loop with the answer to a call: a return, or an error (libdbus's NoReply
  // once the call's time is up, Disconnected when the bus has gone).
  using Answered = std::function<void(DBusMessage& answer)>;
  using Heard = std::function<void(DBusMessage& signal)>;

  // Opens the connection to `address` (a checked one, see BusAddress) and says Hello, which
  // `hello` is told the answer to; nullptr with `why` filled in when libdbus cannot open it.
  static std::unique_ptr<BusConnection> Open(const std::string& address, int timeout_ms, Answered hello,
                                             std::string& why);
  ~BusConnection();
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;

  // Sends `call`; `answered` (when given) hears its answer within `timeout_ms`.
  void Call(DBusMessage& call, int timeout_ms, Answered answered);
  // Asks the bus to pass on the signals that match `rule`; they and any signal sent to this
  // connection go to `heard`.
  void Listen(const std::string& rule, Heard heard);

  // The largest message taken, and the most held undispatched: the answers and signals the
  // program waits for are a few hundred bytes.
  static constexpr long kMaxMessage = 64 * 1024;
  static constexpr long kMaxReceived = 256 * 1024;
  // What may wait to be sent before the peer counts as reading nothing.
  static constexpr long kMaxUnsent = 1024 * 1024;

 private:
  explicit BusConnection(DBusConnection* connection);
  static dbus_bool_t AddWatch(DBusWatch* watch, void* self);
  static void RemoveWatch(DBusWatch* watch, void* self);
  static void WatchToggled(DBusWatch* watch, void* self);
  static dbus_bool_t AddTimeout(DBusTimeout* timeout, void* self);
  static void RemoveTimeout(DBusTimeout* timeout, void* self);
  static void TimeoutToggled(DBusTimeout* timeout, void* self);
  static void TimeoutFired(void* timeout);
  static void DispatchChanged(DBusConnection*, DBusDispatchStatus status, void* self);
  static void Dispatch(void* self);
  static void Readable(int socket, void* self);
  static void Writable(int socket, void* self);
  static void Answer(DBusPendingCall* call, void* self);
  // The bus has gone: every call still waiting is answered with libdbus's Disconnected error.
  void Lost();
  static DBusHandlerResult Filter(DBusConnection*, DBusMessage* message, void* self);
  // The toolkit watches `socket` for what libdbus's enabled watches on it want.
  void Rewatch(int socket);
  void Handle(int socket, unsigned int condition);
  void Close();

  DBusConnection* connection_;
  std::vector<DBusWatch*> watches_;
  std::vector<std::pair<DBusPendingCall*, Answered>> pending_;
  Heard heard_;
};

}  // namespace platform
