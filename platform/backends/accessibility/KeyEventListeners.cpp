#include "KeyEventListeners.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace platform {
namespace {

struct Listener {
  guint id;
  AtkKeySnoopFunc function;
  gpointer data;
};

// Kept in plain storage, which nothing destroys: the bridge removes its listener as it ends,
// which may be after the program's static objects are gone. The bridge registers one listener;
// room for a few more.
std::array<Listener, 8> listeners{};
std::size_t listening = 0;
guint last_id = 0;

AccessibleWindows* keys_from = nullptr;  // while served
std::chrono::milliseconds unanswered_for{0};
void (*unanswered)(void*) = nullptr;
void* unanswered_data = nullptr;
// Since when each key has been let through late, if the last one was.
std::optional<std::chrono::steady_clock::time_point> late_since;
bool given_up = false;  // keys go to the program alone until the bridge has gone

// The bridge's listener asks the registry, through the accessibility bus, whether a screen
// reader takes the key, and waits half a second for the answer before it lets the key through.
// Listeners that took about that long were not answered in time. A screen reader slow for once
// costs that key its wait; a bus or registry that has stalled costs every key it, and is given
// as long as any peer to answer again before the bridge goes.
constexpr std::chrono::milliseconds kBridgeKeyWait{490};

// The names GTK gives key symbols that X names otherwise (X says Prior, GTK Page_Up): a screen
// reader knows a key by its name from GTK, and Orca echoes Page_Up as an action key but Prior
// not at all. For the keypad's Next, GTK keeps X's name.
constexpr struct {
  KeySym symbol;
  const char* name;
} kGtkNames[] = {
    {XK_Page_Up, "Page_Up"}, {XK_Page_Down, "Page_Down"}, {XK_KP_Page_Up, "KP_Page_Up"},
};

// The key as GTK's ATK utility tells it: the text it types where that shows, otherwise (Tab,
// Return, the keypad's Enter, a bare modifier, a letter typed with Control, which types a
// control character) the name of its key symbol. XKB, which Wayland's keyboards use, names its
// symbols as X does, and numbers them alike.
std::string KeyString(const AccessibleKey& key) {
  if (!key.text.empty() && g_unichar_isgraph(g_utf8_get_char_validated(key.text.c_str(), -1))) return key.text;
  for (const auto& gtk : kGtkNames)
    if (gtk.symbol == key.symbol) return gtk.name;
  const char* const name = XKeysymToString(static_cast<KeySym>(key.symbol));
  return name != nullptr ? name : "";
}

}  // namespace

void KeyEventListeners::Serve(AtkUtilClass& util, AccessibleWindows& windows, int deadline_ms,
                              void (*when_unanswered)(void*), void* data) {
  keys_from = &windows;
  unanswered_for = std::chrono::milliseconds(deadline_ms);
  unanswered = when_unanswered;
  unanswered_data = data;
  late_since.reset();
  given_up = false;
  util.add_key_event_listener = &KeyEventListeners::Add;
  util.remove_key_event_listener = &KeyEventListeners::Remove;
}

void KeyEventListeners::Unserve() {
  if (keys_from != nullptr && listening > 0) keys_from->WatchKeys(nullptr);
  keys_from = nullptr;
  unanswered = nullptr;
}

guint KeyEventListeners::Add(AtkKeySnoopFunc listener, gpointer data) {
  if (listener == nullptr || listening == listeners.size()) return 0;
  // The first listener starts the watch; keys go on unwatched while there is none.
  if (listening == 0 && keys_from != nullptr) keys_from->WatchKeys(&KeyEventListeners::Snoop);
  listeners[listening++] = {++last_id, listener, data};
  return last_id;
}

void KeyEventListeners::Remove(guint id) {
  const auto end = listeners.begin() + static_cast<std::ptrdiff_t>(listening);
  const auto kept = std::remove_if(listeners.begin(), end, [id](const Listener& listener) { return listener.id == id; });
  if (kept == end) return;
  listening = static_cast<std::size_t>(kept - listeners.begin());
  if (listening == 0 && keys_from != nullptr) keys_from->WatchKeys(nullptr);
}

bool KeyEventListeners::Snoop(const AccessibleKey& heard) {
  if (given_up) return false;
  std::string text = KeyString(heard);
  AtkKeyEventStruct key{};
  key.type = heard.pressed ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
  key.state = heard.state;
  key.keyval = heard.symbol;
  key.length = static_cast<gint>(text.size());
  key.string = text.data();
  key.keycode = static_cast<guint16>(heard.code);
  key.timestamp = heard.time;
  // Every listener hears the key, as from GTK, even when one before it consumed it. A listener
  // may remove itself (or another) as it is called: the ones registered now are called.
  const std::array<Listener, 8> now = listeners;
  const std::size_t count = listening;
  bool consumed = false;
  const auto asked = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < count; ++i) consumed = now[i].function(&key, now[i].data) != 0 || consumed;
  if (std::chrono::steady_clock::now() - asked < kBridgeKeyWait) {
    late_since.reset();
  } else if (!late_since) {
    late_since = asked;
  } else if (asked - *late_since >= unanswered_for && unanswered != nullptr) {
    // The keys already waiting behind this one go straight to the program: none is handed to
    // the bridge again before it goes.
    std::exchange(unanswered, nullptr)(unanswered_data);
    given_up = true;
  }
  return consumed;  // a consumed key is dropped before the window backend sees it
}

}  // namespace platform
