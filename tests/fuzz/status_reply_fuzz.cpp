// The status watch reads nothing of the bus's bytes itself: libdbus reads and checks every
// message. What remains of the watch's own is the reading of the launcher's answers and signals
// (StatusReply) and the quoting of what they hold in the program's line; this feeds both with
// whatever libdbus makes a message of.
#include <dbus/dbus.h>

#include <cstddef>
#include <cstdint>
#include <climits>

#include "BusAddress.h"
#include "StatusReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > INT_MAX) return 0;
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* const message = dbus_message_demarshal(reinterpret_cast<const char*>(data), static_cast<int>(size), &error);
  if (message == nullptr) {
    dbus_error_free(&error);
    return 0;
  }
  platform::StatusReply::SaysOn(*message);
  platform::StatusReply::SaysTurnedOn(*message);
  if (const auto address = platform::StatusReply::Address(*message)) platform::BusAddress::Quoted(*address);
  platform::StatusReply::Error(*message);
  dbus_message_unref(message);
  return 0;
}
