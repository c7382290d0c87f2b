#pragma once

#include <dbus/dbus.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BoundedStep.h"

namespace platform {

// A private connection to a message bus through libdbus, driven from the toolkit's loop. It is
// made on a thread of its own (libdbus's connect() blocks while the listener's queue is full),
// with the greeting's deadline; from then on libdbus's watches become the toolkit's descriptors and its timeouts the toolkit's, and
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
  // `hello` is told the answer to. Each step has `timeout_ms`: the connection not taken by then
  // is told as libdbus's Timeout error, one libdbus cannot open as NoServer with its reason.
  static std::unique_ptr<BusConnection> Open(const std::string& address, int timeout_ms, Answered hello);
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
  // What the connecting thread made: the connection, or why there is none.
  struct Opened {
    DBusConnection* connection = nullptr;
    std::string why;
  };
  BusConnection(const std::string& address, int timeout_ms, Answered hello);
  // The connecting thread has returned (`in_time`) or its time is up: the connection is set up
  // and greeted, or `hello` is told why not.
  void Connected(bool in_time, Opened& opened, int timeout_ms, const Answered& hello);
  // Tells `answered` an error named `name` saying `text`, as libdbus tells its own.
  static void Fail(const Answered& answered, const char* name, const char* text);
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

  std::unique_ptr<BoundedStep> connecting_;
  DBusConnection* connection_ = nullptr;  // once connected
  std::vector<DBusWatch*> watches_;
  std::vector<std::pair<DBusPendingCall*, Answered>> pending_;
  Heard heard_;
};

}  // namespace platform
