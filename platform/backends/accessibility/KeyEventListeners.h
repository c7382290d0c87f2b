#pragma once

#include <atk/atk.h>

#include "AccessibleDesktop.h"

namespace platform {

// The key event listeners of ATK's utility (atk_add_key_event_listener), through which the
// bridge hands each key to the screen reader before the program sees it. While one is
// registered, every key press and release reported to one of the program's windows goes to the
// listeners first, and a key one of them consumes is dropped: the program never acts on it.
// With none registered, keys take their way unwatched.
class KeyEventListeners {
 public:
  // Makes ATK's utility class keep its key listeners here, the keys coming from `windows`:
  // before the bridge starts, which registers its listener as it does. `unanswered` is called,
  // with `data`, once the listeners have let every key through late for `deadline_ms`: each
  // after the bridge's whole wait for the registry's answer, none answered in between.
  static void Serve(AtkUtilClass& util, AccessibleWindows& windows, int deadline_ms, void (*unanswered)(void*),
                    void* data);
  // The keys no longer come from the windows: before they go.
  static void Unserve();

 private:
  static guint Add(AtkKeySnoopFunc listener, gpointer data);
  static void Remove(guint id);
  // Hears every key before the window backend does, while a listener is registered.
  static bool Snoop(const AccessibleKey& key);
};

}  // namespace platform
