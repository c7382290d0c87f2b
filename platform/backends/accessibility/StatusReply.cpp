/*
 * Reads what D-Bus messages say of the accessibility status: whether a reply or a change signal
 * turns it on, what address a reply carries, and what an error says. Types are checked before
 * values are taken, because libdbus writes a value in its own type through whatever pointer it is
 * given. Both status readers end in the same walk over a property dictionary.
 */
#include "StatusReply.h"

#include <cstring>

#include "BusAddress.h"

namespace platform {
namespace {

bool IsStatusProperty(const char* name) {
  return std::strcmp(name, "IsEnabled") == 0 || std::strcmp(name, "ScreenReaderEnabled") == 0;
}

}  // namespace

// One true status property is enough, and a false one does not cancel it: IsEnabled false with
// ScreenReaderEnabled true gives true. Entries of another shape are passed over.
bool StatusReply::DictionarySaysOn(DBusMessageIter& dictionary) {
  if (dbus_message_iter_get_arg_type(&dictionary) != DBUS_TYPE_ARRAY ||
      dbus_message_iter_get_element_type(&dictionary) != DBUS_TYPE_DICT_ENTRY)
    return false;
  DBusMessageIter entries;
  dbus_message_iter_recurse(&dictionary, &entries);
  bool on = false;
  for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries)) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&entries, &entry);
    if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
    const char* name = nullptr;
    dbus_message_iter_get_basic(&entry, &name);
    if (!dbus_message_iter_next(&entry) || dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) continue;
    DBusMessageIter value;
    dbus_message_iter_recurse(&entry, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN) continue;
    // libdbus writes a boolean as a four-byte dbus_bool_t, so a C++ bool here would be overrun.
    dbus_bool_t flag = FALSE;
    dbus_message_iter_get_basic(&value, &flag);
    if (flag && IsStatusProperty(name)) on = true;
  }
  return on;
}

bool StatusReply::SaysOn(DBusMessage& answer) {
  if (dbus_message_get_type(&answer) != DBUS_MESSAGE_TYPE_METHOD_RETURN || !dbus_message_has_signature(&answer, "a{sv}"))
    return false;
  DBusMessageIter body;
  return dbus_message_iter_init(&answer, &body) && DictionarySaysOn(body);
}

bool StatusReply::SaysTurnedOn(DBusMessage& signal) {
  if (!dbus_message_is_signal(&signal, DBUS_INTERFACE_PROPERTIES, "PropertiesChanged") ||
      !dbus_message_has_signature(&signal, "sa{sv}as"))
    return false;
  DBusMessageIter body;
  if (!dbus_message_iter_init(&signal, &body)) return false;
  const char* interface = nullptr;
  dbus_message_iter_get_basic(&body, &interface);
  // The first argument names the interface whose properties changed, the second holds their new
  // values. The third, names of properties sent without a value, is not read, so a property listed
  // only there does not count as on.
  return std::strcmp(interface, "org.a11y.Status") == 0 && dbus_message_iter_next(&body) && DictionarySaysOn(body);
}

std::optional<std::string> StatusReply::Address(DBusMessage& answer) {
  if (dbus_message_get_type(&answer) != DBUS_MESSAGE_TYPE_METHOD_RETURN || !dbus_message_has_signature(&answer, "s"))
    return std::nullopt;
  DBusMessageIter body;
  if (!dbus_message_iter_init(&answer, &body)) return std::nullopt;
  const char* address = nullptr;
  dbus_message_iter_get_basic(&body, &address);
  // Copied, since the characters belong to the message.
  return std::string(address);
}

// Joins the error's name and, when its first argument is a string, that text, as "name: text". A
// message without an error name gives "not an error", and its body is left alone.
std::string StatusReply::Error(DBusMessage& answer) {
  const char* const name = dbus_message_get_error_name(&answer);
  std::string said = name != nullptr ? name : "not an error";
  DBusMessageIter body;
  if (name != nullptr && dbus_message_iter_init(&answer, &body) && dbus_message_iter_get_arg_type(&body) == DBUS_TYPE_STRING) {
    const char* text = nullptr;
    dbus_message_iter_get_basic(&body, &text);
    said += std::string(": ") + text;
  }
  return BusAddress::Quoted(said);
}

}  // namespace platform
