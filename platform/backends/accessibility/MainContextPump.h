#pragma once

#include <glib.h>

#include <functional>
#include <vector>

namespace platform {

// Runs GLib's default main context from the toolkit's event loop, with no polling timer: the
// descriptors GLib waits on and its next timeout are handed to the toolkit, which wakes up for
// them as for its own; GLib's sources are then dispatched from a check callback, which the
// toolkit runs before every wait, in a modal message's loop too. An idle program wakes up no
// more often than GLib itself asks to.
class MainContextPump {
 public:
  // `after_dispatch` runs after every pump, once GLib has nothing more to do.
  explicit MainContextPump(std::function<void()> after_dispatch);
  ~MainContextPump();
  MainContextPump(const MainContextPump&) = delete;
  MainContextPump& operator=(const MainContextPump&) = delete;

  // Dispatches whatever GLib has ready, and hands the toolkit what to wait for next.
  void Pump();

 private:
  static void Check(void* self);
  static void Wake(int, void*) {}  // the toolkit's wait returns; Check then dispatches
  static void WakeAfterTimeout(void*) {}
  void Watch(int timeout_ms);

  GMainContext* context_;
  std::function<void()> after_dispatch_;
  std::vector<GPollFD> polled_;   // what GLib asked to wait on at the last query
  std::vector<GPollFD> watched_;  // what the toolkit waits on for it now
  bool pumping_ = false;
};

}  // namespace platform
