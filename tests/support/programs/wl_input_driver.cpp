// Input for the Wayland tests: a virtual pointer (zwlr_virtual_pointer_v1) and a virtual keyboard
// (zwp_virtual_keyboard_v1, with the "us" keymap) on the compositor's seat, kept for as long as
// this runs, so that the program under test has both throughout, as on a desktop, and a key can
// be held down across its windows. It reads commands from standard input, one a line, and
// answers each with "ok" once the compositor has it:
//   move X Y WIDTH HEIGHT   the pointer to (X, Y) of a layout WIDTH by HEIGHT
//   press | release         the left button
//   wheel STEPS             the wheel turned by STEPS notches (down positive)
//   down CODE | up CODE     a key, by its evdev code (28 Enter, 15 Tab, 57 Space, 1 Escape)
//   mods MASK               the modifiers held (1 Shift, 4 Control)
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

zwlr_virtual_pointer_manager_v1* pointers = nullptr;
zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
wl_seat* seat = nullptr;

std::uint32_t pointer_version = 0;

void Global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    pointer_version = std::min(version, 2u);  // 2: the wheel's notches
    pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, pointer_version));
  } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr) {
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}

void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistry = {Global, GlobalRemoved};

int Fail(const char* what) {
  std::fprintf(stderr, "wl_input_driver: %s\n", what);
  return 1;
}

// Hands the keyboard the "us" keymap, in a file as the protocol wants it.
bool SendKeymap(zwp_virtual_keyboard_v1* keyboard) {
  xkb_context* const context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  xkb_keymap* const keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  char* const text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
  bool sent = false;
  if (text != nullptr) {
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size)) {
      zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
      sent = true;
    }
    if (fd >= 0) close(fd);
    std::free(text);
  }
  if (keymap) xkb_keymap_unref(keymap);
  if (context) xkb_context_unref(context);
  return sent;
}

}  // namespace

int main() {
  wl_display* const display = wl_display_connect(nullptr);
  if (display == nullptr) return Fail("cannot connect to the compositor");
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, nullptr);
  wl_display_roundtrip(display);
  if (pointers == nullptr || keyboards == nullptr || seat == nullptr)
    return Fail("the compositor offers no virtual pointer or keyboard");
  zwlr_virtual_pointer_v1* const pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
  zwp_virtual_keyboard_v1* const keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
  if (!SendKeymap(keyboard)) return Fail("cannot make a keymap");
  if (wl_display_roundtrip(display) < 0) return Fail("the compositor refused the devices");
  std::cout << "ready" << std::endl;
  std::uint32_t time = 0;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    time += 10;
    if (command == "move") {
      std::uint32_t x = 0, y = 0, width = 0, height = 0;
      words >> x >> y >> width >> height;
      zwlr_virtual_pointer_v1_motion_absolute(pointer, time, x, y, width, height);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (command == "press" || command == "release") {
      zwlr_virtual_pointer_v1_button(pointer, time, BTN_LEFT,
                                     command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                        : WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (command == "wheel") {
      if (pointer_version < 2) return Fail("the compositor's virtual pointer has no wheel");
      std::int32_t steps = 0;
      words >> steps;
      // As a mouse's wheel sends it: 15 pixels a notch, with the notches.
      zwlr_virtual_pointer_v1_axis_source(pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
      zwlr_virtual_pointer_v1_axis_discrete(pointer, time, WL_POINTER_AXIS_VERTICAL_SCROLL,
                                            wl_fixed_from_int(15 * steps), steps);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (command == "down" || command == "up") {
      std::uint32_t code = 0;
      words >> code;
      zwp_virtual_keyboard_v1_key(keyboard, time, code,
                                  command == "down" ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    } else if (command == "mods") {
      std::uint32_t mask = 0;
      words >> mask;
      zwp_virtual_keyboard_v1_modifiers(keyboard, mask, 0, 0, 0);
    } else {
      std::fprintf(stderr, "wl_input_driver: unknown command \"%s\"\n", command.c_str());
      return 2;
    }
    if (wl_display_roundtrip(display) < 0) return Fail("lost the compositor");
    std::cout << "ok" << std::endl;
  }
  zwp_virtual_keyboard_v1_destroy(keyboard);
  zwlr_virtual_pointer_v1_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
