/*
 * Talks to the session bus over a Unix socket from the toolkit's loop, without blocking. Connect
 * opens the socket; the constructor sends the authentication line and queues Hello. Until the bus
 * accepts, calls gather in held_, and Authenticated then sends them in order. Input goes through
 * Read into in_, from which Deliver hands whole messages to the handlers; output goes through out_
 * and Flush. A failure on the socket or in the protocol ends in Close, after which calls do
 * nothing.
 */
#include "SessionBus.h"

#include <FL/Fl.H>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

// A value of an address, with its %XX escapes undone.
std::string Unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Both digits must be there, so "%2f" becomes '/' while a '%' nearer the end is copied as it
    // is.
    if (value[i] == '%' && i + 2 < value.size()) {
      const char hex[3] = {value[i + 1], value[i + 2], '\0'};
      out.push_back(static_cast<char>(std::strtol(hex, nullptr, 16)));
      i += 2;
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

// A socket connected to one address ("unix:path=..." or "unix:abstract=..."), or -1.
int ConnectTo(std::string_view address) {
  if (!address.starts_with("unix:")) return -1;
  address.remove_prefix(5);
  sockaddr_un place{};
  place.sun_family = AF_UNIX;
  socklen_t length = 0;
  while (!address.empty()) {
    const std::string_view pair = address.substr(0, address.find(','));
    address.remove_prefix(std::min(address.size(), pair.size() + 1));
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = pair.substr(0, equals);
    const std::string value = Unescaped(pair.substr(equals + 1));
    const bool abstract = key == "abstract";
    // One byte is kept for the zero, after a path or before an abstract name; `place` was zeroed,
    // so it is already there. Other keys are passed over.
    if ((key != "path" && !abstract) || value.size() + 1 > sizeof place.sun_path) continue;
    // An abstract name starts with a zero byte and is not ended by one.
    std::memcpy(place.sun_path + (abstract ? 1 : 0), value.data(), value.size());
    // For an abstract socket the length is part of the name, so it must not cover the unused rest
    // of sun_path.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + value.size() + 1);
  }
  if (length == 0) return -1;
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) return -1;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&place), length) != 0) {
    ::close(socket);
    return -1;
  }
  return socket;
}

constexpr char kBus[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";

}  // namespace

std::unique_ptr<SessionBus> SessionBus::Connect(const std::string& addresses, std::string& why) {
  std::string_view rest = addresses;
  while (!rest.empty()) {
    const std::string_view address = rest.substr(0, rest.find(';'));
    rest.remove_prefix(std::min(rest.size(), address.size() + 1));
    if (const int socket = ConnectTo(address); socket >= 0) return std::make_unique<SessionBus>(socket);
  }
  why = "cannot connect to the session bus at \"" + addresses + "\"";
  return nullptr;
}

SessionBus::SessionBus(int socket) : socket_(socket) {
  // The EXTERNAL mechanism: the bus asks the kernel who is at the other end of the socket.
  char auth[64];
  std::snprintf(auth, sizeof auth, "AUTH EXTERNAL ");
  std::string line(1, '\0');
  line += auth;
  // The user id goes as the hex codes of its decimal digits: 1000 becomes 31303030.
  for (const char digit : std::to_string(::getuid())) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(digit));
    line += hex;
  }
  line += "\r\n";
  out_ = std::move(line);
  // Before Flush, which may close the socket: the other way round, a closed descriptor would be
  // watched.
  Fl::add_fd(socket_, FL_READ, &SessionBus::Readable, this);
  Flush();
  // The bus wants this call first; its answer names the connection, which is not needed.
  Call(kBus, kBusPath, kBus, "Hello", {}, true);
}

SessionBus::~SessionBus() { Close(); }

void SessionBus::Close() {
  if (socket_ < 0) return;
  // Unwatched before it is closed, as the number may be given out again at once.
  Fl::remove_fd(socket_);
  ::close(socket_);
  socket_ = -1;
  // Dropped without being called: a caller cannot count on an answer.
  waiting_.clear();
}

void SessionBus::Call(const std::string& destination, const std::string& path, const std::string& interface,
                      const std::string& member, const std::vector<std::string>& arguments, bool auto_start,
                      Handler answered) {
  if (socket_ < 0) return;
  const std::uint32_t serial = ++serial_;
  if (answered) waiting_[serial] = std::move(answered);
  std::string message = BusMessage::MethodCall(serial, destination, path, interface, member, arguments, auto_start);
  if (authenticated_) {
    Send(std::move(message));
  } else {
    held_.push_back(std::move(message));
  }
}

void SessionBus::Send(std::string bytes) {
  out_ += bytes;
  Flush();
}

void SessionBus::Flush() {
  while (socket_ >= 0 && !out_.empty()) {
    // MSG_NOSIGNAL makes a bus that has gone an error here rather than a SIGPIPE, whose default
    // action ends the program.
    const ssize_t written = ::send(socket_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (written > 0) {
      out_.erase(0, static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      return Close();
    }
  }
  if (socket_ < 0) return;
  // Watched for room only while bytes are left: a socket with room is ready at once and would keep
  // waking the loop.
  const bool wait_for_room = !out_.empty();
  if (wait_for_room && !writing_) Fl::add_fd(socket_, FL_WRITE, &SessionBus::Writable, this);
  if (!wait_for_room && writing_) Fl::remove_fd(socket_, FL_WRITE);
  writing_ = wait_for_room;
}

void SessionBus::Writable(int, void* self) { static_cast<SessionBus*>(self)->Flush(); }

void SessionBus::Readable(int, void* self) { static_cast<SessionBus*>(self)->Read(); }

void SessionBus::Read() {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
    if (got > 0) {
      in_.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return Close();  // the bus went away
  }
  if (!authenticated_) {
    const std::size_t end = in_.find("\r\n");
    if (end == std::string::npos) return;
    const bool accepted = in_.starts_with("OK ");
    in_.erase(0, end + 2);
    if (!accepted) return Close();
    Authenticated();
  }
  Deliver();
}

void SessionBus::Authenticated() {
  authenticated_ = true;
  std::string bytes = "BEGIN\r\n";
  for (std::string& held : held_) bytes += held;
  held_.clear();
  Send(std::move(bytes));
}

void SessionBus::Deliver() {
  // Tested on each turn, since a handler may make a call whose sending fails and closes the
  // socket.
  while (socket_ >= 0) {
    const std::optional<std::size_t> size = BusMessage::Size(in_);
    if (!size || in_.size() < *size) return;
    // Read before the erase, because the view points into in_; the message keeps copies.
    const std::optional<BusMessage> message = BusMessage::Read(std::string_view(in_).substr(0, *size));
    in_.erase(0, *size);
    if (!message) return Close();  // not the protocol: nothing more can be read
    // Errors go to the same handler, which has to look at the type; an answer nobody waits for,
    // such as Hello's, is dropped.
    if (message->type() == BusMessage::kMethodReturn || message->type() == BusMessage::kError) {
      const auto found = waiting_.find(message->reply_serial());
      if (found == waiting_.end()) continue;
      // Taken out of waiting_ before it runs: it may use Call or bring about Close, which change
      // the map and could destroy it while running.
      const Handler answered = std::move(found->second);
      waiting_.erase(found);
      answered(*message);
    } else if (message->type() == BusMessage::kSignal && on_signal_) {
      on_signal_(*message);
    }
  }
}

}  // namespace platform
