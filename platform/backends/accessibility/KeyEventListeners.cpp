#include "KeyEventListeners.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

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
// control character) the name of its key symbol.
std::string KeyString(XKeyEvent& key, KeySym& symbol) {
  char latin1[32];
  const int length = XLookupString(&key, latin1, sizeof latin1, &symbol, nullptr);
  std::string text;
  for (int i = 0; i < length; ++i) {  // Latin-1 as UTF-8
    gchar character[6];
    text.append(character, g_unichar_to_utf8(static_cast<unsigned char>(latin1[i]), character));
  }
  if (!text.empty() && g_unichar_isgraph(g_utf8_get_char(text.c_str()))) return text;
  for (const auto& gtk : kGtkNames)
    if (gtk.symbol == symbol) return gtk.name;
  const char* const name = XKeysymToString(symbol);
  return name != nullptr ? name : "";
}

}  // namespace

void KeyEventListeners::Serve(AtkUtilClass& util) {
  util.add_key_event_listener = &KeyEventListeners::Add;
  util.remove_key_event_listener = &KeyEventListeners::Remove;
}

guint KeyEventListeners::Add(AtkKeySnoopFunc listener, gpointer data) {
  if (listener == nullptr || listening == listeners.size()) return 0;
  // The first listener starts the watch; keys go on unwatched while there is none.
  if (listening == 0) Fl::add_system_handler(&KeyEventListeners::Snoop, nullptr);
  listeners[listening++] = {++last_id, listener, data};
  return last_id;
}

void KeyEventListeners::Remove(guint id) {
  const auto end = listeners.begin() + static_cast<std::ptrdiff_t>(listening);
  const auto kept = std::remove_if(listeners.begin(), end, [id](const Listener& listener) { return listener.id == id; });
  if (kept == end) return;
  listening = static_cast<std::size_t>(kept - listeners.begin());
  if (listening == 0) Fl::remove_system_handler(&KeyEventListeners::Snoop);
}

int KeyEventListeners::Snoop(void* event, void*) {
  auto& x_event = *static_cast<XEvent*>(event);
  if (x_event.type != KeyPress && x_event.type != KeyRelease) return 0;
  // Only keys the program receives: those reported to one of its windows.
  if (fl_find(x_event.xkey.window) == nullptr) return 0;
  KeySym symbol = NoSymbol;
  std::string text = KeyString(x_event.xkey, symbol);
  AtkKeyEventStruct key{};
  key.type = x_event.type == KeyPress ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
  key.state = x_event.xkey.state;
  key.keyval = static_cast<guint>(symbol);
  key.length = static_cast<gint>(text.size());
  key.string = text.data();
  key.keycode = static_cast<guint16>(x_event.xkey.keycode);
  key.timestamp = static_cast<guint32>(x_event.xkey.time);
  // Every listener hears the key, as from GTK, even when one before it consumed it. A listener
  // may remove itself (or another) as it is called: the ones registered now are called.
  const std::array<Listener, 8> now = listeners;
  const std::size_t count = listening;
  bool consumed = false;
  for (std::size_t i = 0; i < count; ++i) consumed = now[i].function(&key, now[i].data) != 0 || consumed;
  return consumed ? 1 : 0;  // a consumed key is dropped before the toolkit sees it
}

}  // namespace platform
