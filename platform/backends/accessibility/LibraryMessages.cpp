#include "LibraryMessages.h"

#include <glib.h>

#include <mutex>
#include <string_view>
#include <utility>

namespace platform {
namespace {

// GLib may log from any thread: the bridge joins its bus from one of its own (AtkDesktop).
std::mutex guard;
std::string last;  // under guard

void Keep(const char* domain, const char* message) {
  std::string text = domain != nullptr && *domain != '\0' ? std::string(domain) + ": " : std::string();
  if (message != nullptr) text += message;
  // One line, bounded: a message may quote what a peer sent (an address of any size).
  constexpr std::size_t kLongest = 200;
  if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  const std::lock_guard<std::mutex> lock(guard);
  last = std::move(text);
}

GLogWriterOutput Write(GLogLevelFlags, const GLogField* fields, gsize count, gpointer) {
  const char* domain = nullptr;
  const char* message = nullptr;
  for (gsize i = 0; i < count; ++i) {
    if (fields[i].length >= 0) continue;  // a field of bytes, not text
    const std::string_view key = fields[i].key;
    if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
    if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
  }
  Keep(domain, message);
  return G_LOG_WRITER_HANDLED;
}

void Log(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) { Keep(domain, message); }

void Print(const gchar* text) { Keep(nullptr, text); }

}  // namespace

void LibraryMessages::Catch() {
  static bool caught = false;  // GLib takes a writer once a process
  if (caught) return;
  caught = true;
  g_log_set_writer_func(&Write, nullptr, nullptr);
  g_log_set_default_handler(&Log, nullptr);
  g_set_printerr_handler(&Print);
  g_set_print_handler(&Print);
}

std::string LibraryMessages::Take() {
  const std::lock_guard<std::mutex> lock(guard);
  return std::exchange(last, {});
}

}  // namespace platform
