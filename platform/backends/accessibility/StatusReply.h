#pragma once

#include <dbus/dbus.h>

#include <optional>
#include <string>

namespace platform {

// What the status watch reads from the accessibility bus launcher's messages, with libdbus's
// readers (the message itself has been checked by libdbus as it came in). Whatever is not the
// shape expected reads as "nothing said".
class StatusReply {
 public:
  // Whether the answer to Properties.GetAll("org.a11y.Status") says assistive technology is on
  // (IsEnabled or ScreenReaderEnabled true).
  static bool SaysOn(DBusMessage& answer);
  // Whether a Properties.PropertiesChanged signal says org.a11y.Status turned on.
  static bool SaysTurnedOn(DBusMessage& signal);
  // The address in the answer to org.a11y.Bus.GetAddress; nothing when it holds none.
  static std::optional<std::string> Address(DBusMessage& answer);
  // An error answer's name and text, for one line of the program's (bounded in length).
  static std::string Error(DBusMessage& answer);

 private:
  // Reads a{sv} at `dictionary`.
  static bool DictionarySaysOn(DBusMessageIter& dictionary);
};

}  // namespace platform
