// A screen reader's keystroke listener and nothing else: registered through AT-SPI as Orca
// registers its own (synchronous, able to consume, every modifier combination), it hears every
// key and consumes none. accessibility_bench runs it beside the program to show what a key costs
// when a screen reader listens. Prints "ready" once registered; runs until killed.
#include <atspi/atspi.h>

#include <cstdio>

namespace {

gboolean Heard(AtspiDeviceEvent* event, gpointer) {
  g_boxed_free(ATSPI_TYPE_DEVICE_EVENT, event);
  return FALSE;  // every key goes on to the program
}

}  // namespace

int main() {
  if (atspi_init() < 0) {
    std::fprintf(stderr, "keystroke_listener: cannot reach the accessibility bus\n");
    return 1;
  }
  AtspiDeviceListener* const listener = atspi_device_listener_new(&Heard, nullptr, nullptr);
  const AtspiKeyEventMask kinds = (1 << ATSPI_KEY_PRESSED_EVENT) | (1 << ATSPI_KEY_RELEASED_EVENT);
  for (AtspiKeyMaskType modifiers = 0; modifiers < 256; ++modifiers) {
    GError* error = nullptr;
    // Its answer is not looked at, as pyatspi does not: the registry answers false here and
    // still takes the listener (tests/accessibility/test_keys.py hears keys through one
    // registered so). Only a call that failed counts.
    atspi_register_keystroke_listener(listener, nullptr, modifiers, kinds,
                                      static_cast<AtspiKeyListenerSyncType>(ATSPI_KEYLISTENER_SYNCHRONOUS |
                                                                            ATSPI_KEYLISTENER_CANCONSUME),
                                      &error);
    if (error != nullptr) {
      std::fprintf(stderr, "keystroke_listener: cannot register: %s\n", error->message);
      return 1;
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);
  atspi_event_main();
  return 0;
}
