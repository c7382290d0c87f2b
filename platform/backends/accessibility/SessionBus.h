#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BusMessage.h"

namespace platform {

// A connection to the session bus, driven from the toolkit's loop: it is read when the toolkit
// sees its socket readable, and nothing in it ever waits. Just what the status watch needs: a
// private connection (authenticated as this user), method calls with string arguments and their
// answers, and the signals that match rules it added. A lost bus closes it; calls then go
// nowhere.
class SessionBus {
 public:
  using Handler = std::function<void(const BusMessage&)>;

  // Connects to the first usable address of `addresses` (the form DBUS_SESSION_BUS_ADDRESS
  // has); nullptr with `why` filled in when none can be reached.
  static std::unique_ptr<SessionBus> Connect(const std::string& addresses, std::string& why);
  explicit SessionBus(int socket);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // Sends a call; `answered`, when given, is called with its answer (a return or an error).
  void Call(const std::string& destination, const std::string& path, const std::string& interface,
            const std::string& member, const std::vector<std::string>& arguments, bool auto_start,
            Handler answered = nullptr);
  void OnSignal(Handler signal) { on_signal_ = std::move(signal); }

 private:
  static void Readable(int socket, void* self);
  static void Writable(int socket, void* self);
  void Read();
  void Authenticated();
  void Deliver();
  void Send(std::string bytes);
  void Flush();
  void Close();

  int socket_;
  bool authenticated_ = false;
  bool writing_ = false;            // the toolkit watches the socket for room to write
  std::string in_, out_;
  std::vector<std::string> held_;   // calls made before the bus accepted the connection
  std::uint32_t serial_ = 0;
  std::map<std::uint32_t, Handler> waiting_;  // answers awaited, by the call's serial
  Handler on_signal_;
};

}  // namespace platform
