/*
 * Picks, from a list of D-Bus addresses, the first entry that a connection can be made to under
 * this user's own uid, and writes it anew from the parts that were checked. Entries are tried in
 * order, each going through the cheap tests of its form first, then the file's owner, then a real
 * connection that asks who listens. A failed entry leaves its reason in `why`, while `refused`
 * separates one that is there but unacceptable from one where nothing answers. Both mean something
 * only when the returned string is empty.
 */
#include "BusAddress.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

namespace platform {
namespace {

struct EntriesFree {
  void operator()(DBusAddressEntry** entries) const { dbus_address_entries_free(entries); }
};

// A key that is absent and one that is present but empty both come back as "", so callers test
// only for emptiness.
std::string Value(DBusAddressEntry* entry, const char* key) {
  const char* const value = dbus_address_entry_get_value(entry, key);
  return value != nullptr ? value : "";
}

std::string Escaped(const std::string& value) {
  char* const escaped = dbus_address_escape_value(value.c_str());
  if (escaped == nullptr) return {};
  std::string out = escaped;
  dbus_free(escaped);
  return out;
}

// Who listens on the socket at `place`: asked with a connection that never waits (a listener
// whose queue is full refuses it at once). -1 with `why` filled in when no one can be asked.
long ListenerOf(const sockaddr_un& place, socklen_t length, std::string& why, bool& refused) {
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) {
    why = std::string("cannot make a socket (") + std::strerror(errno) + ")";
    return -1;
  }
  long uid = -1;
  if (::connect(probe, reinterpret_cast<const sockaddr*>(&place), length) != 0) {
    // Only a full queue proves that a listener exists, so any other failure to connect counts as
    // nothing being there.
    refused = errno == EAGAIN;
    why = errno == EAGAIN ? "nothing takes connections there (its queue is full)"
                          : std::string("cannot connect (") + std::strerror(errno) + ")";
  } else {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) {
      uid = static_cast<long>(peer.uid);
    } else {
      why = std::string("cannot tell who listens there (") + std::strerror(errno) + ")";
    }
  }
  ::close(probe);
  return uid;
}

// One entry, checked; empty with `why` filled in when it is not a socket of this user's.
std::string CheckedEntry(DBusAddressEntry* entry, std::string& why, bool& refused) {
  refused = true;
  const std::string method = dbus_address_entry_get_method(entry);
  if (method != "unix") {
    why = "it is not a Unix socket (\"" + BusAddress::Quoted(method, 24) + ":\" is refused)";
    return {};
  }
  const std::string path = Value(entry, "path");
  const std::string abstract = Value(entry, "abstract");
  // Equal emptiness means neither key or both were given; past this point exactly one of the two
  // names is filled.
  if (path.empty() == abstract.empty()) {
    why = path.empty() ? "it names no socket to connect to" : "it names both a path and an abstract socket";
    return {};
  }
  sockaddr_un place{};
  place.sun_family = AF_UNIX;
  const std::string& name = path.empty() ? abstract : path;
  const std::size_t offset = path.empty() ? 1 : 0;  // an abstract name follows a zero byte
  // With the 108 bytes Linux has in sun_path, a path may take 107, leaving its closing zero, and
  // an abstract name 106 after its leading one.
  if (offset + name.size() >= sizeof place.sun_path) {
    why = "its socket's name is too long";
    return {};
  }
  std::memcpy(place.sun_path + offset, name.data(), name.size());
  // The kernel counts every byte of an abstract name, so its length must end with the name;
  // "/run/user/1000/bus" gives 2 + 18 + 1 = 21.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (offset ? 0 : 1));
  const uid_t user = ::getuid();
  if (!path.empty()) {
    struct stat file{};
    // lstat does not follow a symbolic link, so a link to a socket is turned down as not being
    // one.
    if (::lstat(path.c_str(), &file) != 0) {
      refused = errno != ENOENT;
      why = "its socket " + BusAddress::Quoted(path) + " cannot be read (" + std::strerror(errno) + ")";
      return {};
    }
    if (!S_ISSOCK(file.st_mode) || file.st_uid != user) {
      why = "its socket " + BusAddress::Quoted(path) + (S_ISSOCK(file.st_mode) ? " is another user's" : " is not a socket");
      return {};
    }
  }
  const long listener = ListenerOf(place, length, why, refused);
  if (listener != static_cast<long>(user)) {
    // A listener of -1 means ListenerOf has already written its own reason, which must stay.
    if (listener >= 0) why = "another user listens on its socket";
    return {};
  }
  // libdbus hands values over unescaped, so they are escaped again here; keys other than these are
  // dropped.
  std::string checked = path.empty() ? "unix:abstract=" + Escaped(abstract) : "unix:path=" + Escaped(path);
  if (const std::string guid = Value(entry, "guid"); !guid.empty()) checked += ",guid=" + Escaped(guid);
  return checked;
}

}  // namespace

std::string BusAddress::Checked(const std::string& addresses, std::string& why, bool& refused) {
  refused = true;
  DBusAddressEntry** raw = nullptr;
  int count = 0;
  DBusError error;
  dbus_error_init(&error);
  if (!dbus_parse_address(addresses.c_str(), &raw, &count, &error)) {
    why = "the address \"" + Quoted(addresses) + "\" cannot be read (" + Quoted(error.message) + ")";
    dbus_error_free(&error);
    return {};
  }
  const std::unique_ptr<DBusAddressEntry*, EntriesFree> entries(raw);
  std::string first_refusal;
  bool any_refused = false;
  for (int i = 0; i < count; ++i) {
    std::string refusal;
    bool this_refused = false;
    if (std::string checked = CheckedEntry(entries.get()[i], refusal, this_refused); !checked.empty()) return checked;
    // The first refused entry's reason replaces that of an earlier absent one: for a missing path
    // followed by "tcp:", the tcp refusal is told. This must run before `any_refused` is updated.
    if (first_refusal.empty() || (this_refused && !any_refused)) first_refusal = refusal;
    any_refused = any_refused || this_refused;
  }
  refused = any_refused || count == 0;
  why = "the address \"" + Quoted(addresses) + "\" cannot be used: " + (count > 0 ? first_refusal : "it names no address");
  return {};
}

std::string BusAddress::Quoted(const std::string& text, std::size_t limit) {
  std::string out;
  std::size_t end = text.size();
  if (end > limit) {
    // "abcéd" cut at 4 would split the é, so the end steps back to 3 and gives "abc...".
    end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // whole characters
  }
  out.reserve(end + 3);
  for (std::size_t i = 0; i < end; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    out.push_back(byte < 0x20 || byte == 0x7F ? '?' : text[i]);
  }
  if (end < text.size()) out += "...";
  return out;
}

}  // namespace platform
