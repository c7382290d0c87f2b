#pragma once

#include <string>

namespace platform {

// The one kind of D-Bus address the program connects to: a Unix socket, named by a path or in
// the abstract namespace, whose listener is this user (and, for a path, whose file is this
// user's too). D-Bus addresses can also name a command to run (unixexec:), a TCP port, a
// launcher to start (autolaunch:) or folders to listen in; a bus address comes from the
// environment or from another program on the session bus, so all of those are refused.
// The address is read by libdbus's own reader (dbus_parse_address), never by hand.
class BusAddress {
 public:
  // The first entry of `addresses` (entries separated by ";") that is such a socket, written
  // again as a single entry with only its path or abstract name (and guid), as libdbus reads
  // it; empty with `why` filled in when there is none, and `refused` set when one is there but
  // not of the kind above (rather than nothing listening where it says). Asks nothing of the
  // socket but who listens on it, with a connection that never waits.
  static std::string Checked(const std::string& addresses, std::string& why, bool& refused);

  // `text` fit for one line of the program's: control characters shown as "?", and cut to
  // `limit` bytes with "..." where it is longer (an address or an answer can be of any size).
  static std::string Quoted(const std::string& text, std::size_t limit = 120);
};

}  // namespace platform
