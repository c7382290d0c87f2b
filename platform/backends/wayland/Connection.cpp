/*
 * Joins the program to the Wayland compositor: Open connects and binds what the program needs, and
 * RunUntil then waits for events, key repeats, tasks and other sources in one loop. Events enter
 * through the static listener tables, which pass them to methods here; these keep the state of the
 * seat, keymap and outputs, and hand input to the window registered for the surface or to the key
 * callbacks. keyboard_window_ and pointer_window_ point at registered windows, so a window must be
 * unregistered before it is destroyed. Symbols, key texts and modifiers rest on state_, which is
 * null until a keymap has been compiled.
 */
#include "Connection.h"

#include <libdecor.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Toplevel.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace platform::wayland {
namespace {

// Every listener hands its event to the connection it was added with.
Connection& Of(void* data) { return *static_cast<Connection*>(data); }

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
      Of(data).Global(registry, name, interface, version);
    },
    [](void* data, wl_registry*, std::uint32_t name) { Of(data).GlobalRemoved(name); },
};

const wl_seat_listener kSeatListener = {
    [](void* data, wl_seat*, std::uint32_t capabilities) { Of(data).SeatCapabilities(capabilities); },
    [](void*, wl_seat*, const char*) {},
};

// The entries go by position, in the order of the struct's fields: keymap, enter, leave, key,
// modifiers, repeat_info.
const wl_keyboard_listener kKeyboardListener = {
    [](void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
      Of(data).Keymap(format, fd, size);
    },
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array* keys) {
      Of(data).KeyboardEnter(surface, keys);
    },
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) { Of(data).KeyboardLeave(surface); },
    [](void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t time, std::uint32_t key, std::uint32_t state) {
      Of(data).Key(serial, time, key, state);
    },
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
       std::uint32_t group) { Of(data).Modifiers(depressed, latched, locked, group); },
    [](void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) { Of(data).RepeatInfo(rate, delay); },
};

// Events a version bound here never sends are left empty.
wl_pointer_listener PointerListener() {
  wl_pointer_listener listener{};
  listener.enter = [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    Of(data).PointerEnter(surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
  };
  listener.leave = [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface) { Of(data).PointerLeave(surface); };
  listener.motion = [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    Of(data).PointerMotion(wl_fixed_to_double(x), wl_fixed_to_double(y));
  };
  listener.button = [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                       std::uint32_t state) { Of(data).PointerButton(button, state); };
  listener.axis = [](void* data, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
    Of(data).PointerAxis(axis, wl_fixed_to_double(value));
  };
  listener.frame = [](void* data, wl_pointer*) { Of(data).PointerFrame(); };
  // An event that arrives for a null entry makes libwayland abort, so events that can come but are
  // not needed get an empty function.
  listener.axis_source = [](void*, wl_pointer*, std::uint32_t) {};
  listener.axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {};
  listener.axis_discrete = [](void* data, wl_pointer*, std::uint32_t axis, std::int32_t discrete) {
    Of(data).PointerAxisDiscrete(axis, discrete);
  };
  return listener;
}
// Kept for the life of the program, because libwayland stores the pointer to a listener table and
// does not copy the table.
const wl_pointer_listener kPointerListener = PointerListener();

// Events a version bound here never sends are left empty.
wl_output_listener OutputListener() {
  wl_output_listener listener{};
  listener.geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         const char*, const char*, std::int32_t) {};
  listener.mode = [](void* data, wl_output* output, std::uint32_t flags, std::int32_t width, std::int32_t height,
                     std::int32_t) { Of(data).OutputMode(output, flags, width, height); };
  listener.done = [](void* data, wl_output* output) { Of(data).OutputDone(output); };
  listener.scale = [](void* data, wl_output* output, std::int32_t scale) { Of(data).OutputScale(output, scale); };
  return listener;
}
const wl_output_listener kOutputListener = OutputListener();

// Offers from other clients (what they copied, what they drag) are not read: each is let go.
wl_data_device_listener DataDeviceListener() {
  wl_data_device_listener listener{};
  // This event only announces an offer; the same offer comes again with enter or selection, and is
  // destroyed there.
  listener.data_offer = [](void*, wl_data_device*, wl_data_offer*) {};
  listener.enter = [](void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
                      wl_data_offer* offer) {
    if (offer != nullptr) wl_data_offer_destroy(offer);
  };
  listener.leave = [](void*, wl_data_device*) {};
  listener.motion = [](void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {};
  listener.drop = [](void*, wl_data_device*) {};
  // The offer is null when there is nothing on the clipboard.
  listener.selection = [](void*, wl_data_device*, wl_data_offer* offer) {
    if (offer != nullptr) wl_data_offer_destroy(offer);
  };
  return listener;
}
const wl_data_device_listener kDataDeviceListener = DataDeviceListener();

wl_data_source_listener DataSourceListener() {
  wl_data_source_listener listener{};
  listener.target = [](void*, wl_data_source*, const char*) {};
  // The type asked for is passed over, since the same UTF-8 bytes are sent for every type offered.
  listener.send = [](void* data, wl_data_source* source, const char*, int fd) { Of(data).SendSelection(source, fd); };
  listener.cancelled = [](void* data, wl_data_source* source) { Of(data).SelectionCancelled(source); };
  listener.dnd_drop_performed = [](void*, wl_data_source*) {};
  listener.dnd_finished = [](void*, wl_data_source*) {};
  listener.action = [](void*, wl_data_source*, std::uint32_t) {};
  return listener;
}
const wl_data_source_listener kDataSourceListener = DataSourceListener();

// The compositor asks now and then whether the program still answers.
const xdg_wm_base_listener kShellListener = {
    [](void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); },
};

// The types a copied text is offered as: those programs on Wayland ask for, and those
// XWayland's programs ask for through it.
constexpr const char* kTextTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"};

// libdecor's own faults (a compositor it cannot work with) are as fatal as a lost connection.
char decoration_fault_prefix[256];
// The error callback is given no pointer of the program's own, so the prefix it prints lies in a
// global that Open fills before libdecor starts.
libdecor_interface DecorationInterface() {
  libdecor_interface listener{};
  listener.error = [](libdecor*, libdecor_error, const char* message) {
    std::fprintf(stderr, "%s: the window frame failed (%s)\n", decoration_fault_prefix, message);
    std::_Exit(1);
  };
  return listener;
}
libdecor_interface decoration_interface = DecorationInterface();

}  // namespace

// On failure returns null with the reason in `why`. The half-built connection is then cleaned up
// by the destructor, which for that reason tests each member before letting it go.
std::unique_ptr<Connection> Connection::Open(const std::string& title, std::string& why) {
  const char* const name = std::getenv("WAYLAND_DISPLAY");
  // Used in messages only: wl_display_connect, given null, looks for the compositor's name itself.
  const std::string shown = name != nullptr && *name != '\0' ? name : "wayland-0";
  std::unique_ptr<Connection> connection(new Connection);
  // Put together now, so that Lost has nothing left to build when the connection breaks.
  connection->lost_message_ = title + ": lost the connection to the Wayland compositor \"" + shown + "\"\n";
  std::snprintf(decoration_fault_prefix, sizeof decoration_fault_prefix, "%s", title.c_str());
  connection->display_ = wl_display_connect(nullptr);
  if (connection->display_ == nullptr) {
    why = "the Wayland compositor \"" + shown + "\" cannot be reached (" + std::strerror(errno) + ")";
    return nullptr;
  }
  connection->registry_ = wl_display_get_registry(connection->display_);
  // The listeners keep this raw pointer. It stays good when the unique_ptr is handed to the
  // caller, since the object itself does not move.
  wl_registry_add_listener(connection->registry_, &kRegistryListener, connection.get());
  // The globals, then the first events of those bound (the seat's capabilities, the outputs').
  if (wl_display_roundtrip(connection->display_) < 0) {
    why = "the Wayland compositor \"" + shown + "\" closed the connection as it started";
    return nullptr;
  }
  // Where the compositor draws frames, the program speaks the desktop shell itself; libdecor,
  // which would bind the shell of its own, is then never started, nor its frame plugin loaded
  // (Cairo's, with Pango, GLib and a dozen libraries more: milliseconds of the start).
  if (connection->shell_name_ != 0 && connection->decoration_manager_ != nullptr) {
    connection->shell_ = static_cast<xdg_wm_base*>(wl_registry_bind(
        connection->registry_, connection->shell_name_, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(connection->shell_, &kShellListener, connection.get());
  }
  // The second round trip brings the first events of what was bound during the first, so the
  // seat's devices and the outputs' scales are known before a window is made.
  if (wl_display_roundtrip(connection->display_) < 0) {
    why = "the Wayland compositor \"" + shown + "\" closed the connection as it started";
    return nullptr;
  }
  // A global that was announced in too old a version was never bound, so it is reported here as
  // not offered.
  if (connection->shell_name_ == 0 || connection->compositor_ == nullptr || connection->shm_ == nullptr) {
    why = "the Wayland compositor \"" + shown + "\" offers no " +
          (connection->compositor_ == nullptr ? "wl_compositor"
           : connection->shm_ == nullptr      ? "wl_shm"
                                              : std::string(xdg_wm_base_interface.name)) +
          " for windows";
    return nullptr;
  }
  // Without both of these data_device_ stays null and Copy returns false; the program runs on
  // without a clipboard.
  if (connection->data_manager_ != nullptr && connection->seat_ != nullptr) {
    connection->data_device_ = wl_data_device_manager_get_data_device(connection->data_manager_, connection->seat_);
    wl_data_device_add_listener(connection->data_device_, &kDataDeviceListener, connection.get());
  }
  connection->xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  // Non-blocking, so that the read in RepeatKey returns at once when the timer has not run out.
  connection->repeat_timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  // libdecor is the fallback for when the shell was not bound above, and one of the two must be
  // there for windows to have frames.
  if (connection->shell_ == nullptr)
    connection->decorations_ = libdecor_new(connection->display_, &decoration_interface);
  if (connection->xkb_ == nullptr || connection->repeat_timer_ < 0 ||
      (connection->shell_ == nullptr && connection->decorations_ == nullptr)) {
    why = "the Wayland backend cannot start (" +
          std::string(connection->xkb_ == nullptr     ? "no keyboard context"
                      : connection->repeat_timer_ < 0 ? "no timer"
                                                      : "no window frames") +
          ")";
    return nullptr;
  }
  return connection;
}

Connection::~Connection() {
  // libdecor works on the display, so it is let go first, and the display is disconnected last.
  if (decorations_ != nullptr) libdecor_unref(decorations_);
  if (repeat_timer_ >= 0) ::close(repeat_timer_);
  if (pending_keymap_fd_ >= 0) ::close(pending_keymap_fd_);
  if (state_ != nullptr) xkb_state_unref(state_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  if (xkb_ != nullptr) xkb_context_unref(xkb_);
  if (display_ != nullptr) wl_display_disconnect(display_);  // which frees every proxy with it
}

// Runs once for each global announced. Those below the version needed are passed over and their
// member stays null, which Open checks for the ones it cannot do without.
void Connection::Global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  const std::string_view which = interface;
  if (which == wl_compositor_interface.name && version >= 4) {
    compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (which == wl_shm_interface.name) {
    shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (which == wl_data_device_manager_interface.name && version >= 3) {
    data_manager_ =
        static_cast<wl_data_device_manager*>(wl_registry_bind(registry, name, &wl_data_device_manager_interface, 3));
  } else if (which == xdg_wm_base_interface.name) {
    shell_name_ = name;  // bound once it is known who draws the frames: libdecor binds one itself
  } else if (which == zxdg_decoration_manager_v1_interface.name) {
    decoration_manager_ = static_cast<zxdg_decoration_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
  } else if (which == wl_seat_interface.name && seat_ == nullptr && version >= 4) {
    // Bound at 4 or 5, whichever the compositor reaches: one that offers 7 is bound at 5.
    // PointerAxis depends on the number kept here, because version 4 sends no frame events.
    seat_version_ = std::min(version, 5u);
    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, seat_version_));
    wl_seat_add_listener(seat_, &kSeatListener, this);
  } else if (which == wl_output_interface.name && version >= 2) {
    auto* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
    wl_output_add_listener(output, &kOutputListener, this);
    // Keyed by the global's name, the only thing GlobalRemoved is told. Scale 1 and size 0 hold
    // until the output's own events arrive.
    outputs_[name] = Output{output, 1, 0, 0};
  }
}

void Connection::GlobalRemoved(std::uint32_t name) {
  const auto found = outputs_.find(name);
  if (found == outputs_.end()) return;
  wl_output* const output = found->second.output;
  // Taken out of outputs_ before the windows hear of it, so that a ScaleOf they ask for no longer
  // counts it. The proxy is destroyed last, as the windows are still handed its pointer.
  outputs_.erase(found);
  for (const auto& [surface, window] : windows_) window->OutputGone(output);
  wl_output_destroy(output);
}

// Each event carries the whole set of capabilities, so it is compared with the devices already
// held: new ones are taken and missing ones released.
void Connection::SeatCapabilities(std::uint32_t capabilities) {
  const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  if (keyboard && keyboard_ == nullptr) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
  } else if (!keyboard && keyboard_ != nullptr) {
    wl_keyboard_release(keyboard_);
    keyboard_ = nullptr;
    // No release will come from a keyboard that has gone, so held keys are forgotten and the timer
    // stopped; otherwise the last key would go on repeating.
    keys_down_.clear();
    ArmRepeat(false);
  }
  if (pointer && pointer_ == nullptr) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &kPointerListener, this);
  } else if (!pointer && pointer_ != nullptr) {
    wl_pointer_release(pointer_);
    pointer_ = nullptr;
    pointer_window_ = nullptr;
  }
}

// The descriptor belongs to the connection from here on. It is closed at once if the format is
// unknown, and otherwise by CompileKeymap, by a newer keymap or by the destructor.
void Connection::Keymap(std::uint32_t format, int fd, std::uint32_t size) {
  // The keymap comes with the first configure, before the first picture, and takes a
  // millisecond or more to compile: it is compiled when the first keyboard event needs it, once
  // the window is shown (the keyboard's focus comes only then).
  if (pending_keymap_fd_ >= 0) ::close(pending_keymap_fd_);
  pending_keymap_fd_ = -1;
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    ::close(fd);
    return;
  }
  pending_keymap_fd_ = fd;
  pending_keymap_size_ = size;
}

// Does nothing unless a keymap is waiting, so every method that needs state_ can call it first. If
// mapping or compiling fails, the former keymap and state stay in use.
void Connection::CompileKeymap() {
  if (pending_keymap_fd_ < 0) return;
  // Marked as taken before the work starts, so a keymap that fails is not tried again at each key.
  const int fd = std::exchange(pending_keymap_fd_, -1);
  const std::uint32_t size = pending_keymap_size_;
  void* const text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (text == MAP_FAILED) return;
  // The size may count a closing NUL or padding, so the text is measured up to the first NUL and
  // never past the mapping.
  xkb_keymap* const keymap =
      xkb_keymap_new_from_buffer(xkb_, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
                                 XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  ::munmap(text, size);
  if (keymap == nullptr) return;
  if (state_ != nullptr) xkb_state_unref(state_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  // A new state has no modifiers on; the next Modifiers event sets them.
  state_ = xkb_state_new(keymap_);
}

void Connection::KeyboardLeave(wl_surface* surface) {
  const auto found = windows_.find(surface);
  // Cleared only if the surface left is the one that has the keyboard, so a late leave cannot undo
  // the enter of another window.
  if (found != windows_.end() && found->second == keyboard_window_) keyboard_window_ = nullptr;
}

std::string Connection::KeyText(std::uint32_t code) const {
  if (state_ == nullptr) return {};
  char text[64];
  // The result is the length the whole text needs, which may be more than the buffer holds; at
  // most the 63 bytes that fit before the NUL are returned.
  const int length = xkb_state_key_get_utf8(state_, code + 8, text, sizeof text);
  return length > 0 ? std::string(text, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1)) : "";
}

std::uint32_t Connection::ModifierMask() const {
  return state_ != nullptr ? xkb_state_serialize_mods(state_, XKB_STATE_MODS_EFFECTIVE) : 0;
}

void Connection::KeyboardEnter(wl_surface* surface, wl_array* keys) {
  const auto found = windows_.find(surface);
  // A surface that is not registered, such as part of a window frame, leaves the program without a
  // keyboard window.
  keyboard_window_ = found != windows_.end() ? found->second : nullptr;
  CompileKeymap();
  // The keys down as the program gets the keyboard: a message that opens holds off those.
  keys_down_.clear();
  const auto* key = static_cast<const std::uint32_t*>(keys->data);
  for (std::size_t i = 0; i < keys->size / sizeof *key; ++i) keys_down_.push_back(key[i]);
  // Called once keys_down_ is filled, so the target gets the keys held at this moment and not
  // those from before.
  if (enter_target_) enter_target_(KeysDown());
}

KeyEvent Connection::MakeEvent(xkb_keysym_t symbol, bool pressed, bool repeated) const {
  const auto active = [this](const char* name) {
    // The call returns -1 for a modifier the keymap does not have, so only a result above 0 counts
    // as active.
    return state_ != nullptr && xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  return KeyEvent{symbol,
                  pressed,
                  repeated,
                  active(XKB_MOD_NAME_CTRL),
                  active(XKB_MOD_NAME_ALT),
                  active(XKB_MOD_NAME_LOGO),
                  active(XKB_MOD_NAME_SHIFT)};
}

// The text is kept here and written out by SendSelection each time another program pastes. The
// serial is that of the last key event, by which the compositor can tell that the user asked for
// the copy.
bool Connection::Copy(const std::string& text) {
  if (data_device_ == nullptr) return false;
  wl_data_source* const source = wl_data_device_manager_create_data_source(data_manager_);
  wl_data_source_add_listener(source, &kDataSourceListener, this);
  for (const char* type : kTextTypes) wl_data_source_offer(source, type);
  // The compositor cancels the source the program offered before: that one goes then.
  wl_data_device_set_selection(data_device_, source, input_serial_);
  // Replaced before the old source's cancel event is handled, so SelectionCancelled sees that the
  // old one is no longer current and leaves the new text alone.
  selection_ = source;
  selection_text_ = text;
  return true;
}

void Connection::SendSelection(wl_data_source* source, int fd) {
  // A reader that closes its end early must not end the program by SIGPIPE: the signal is held
  // while writing, and one raised meanwhile is taken back before it is let through again.
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  // A source that has since been replaced gets an empty text, and its reader sees the end at once.
  const std::string& text = source == selection_ ? selection_text_ : std::string();
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    // An interrupted write is tried again from the same place; any other failure gives up the rest
    // of the text.
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
  // With a zero timeout sigtimedwait only collects what is already pending, and the loop ends as
  // soon as there is no SIGPIPE left.
  const timespec no_wait{};
  while (sigtimedwait(&pipe_signal, nullptr, &no_wait) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(fd);
}

void Connection::SelectionCancelled(wl_data_source* source) {
  if (source == selection_) {
    selection_ = nullptr;
    selection_text_.clear();
  }
  // The source is destroyed whether or not it was current, since a cancelled one is of no further
  // use.
  wl_data_source_destroy(source);
}

void Connection::Key(std::uint32_t serial, std::uint32_t time, std::uint32_t key, std::uint32_t state) {
  // Stored before the early return below, so Copy has a serial even when no keymap could be
  // compiled.
  input_serial_ = serial;
  key_time_ = time;
  CompileKeymap();
  if (state_ == nullptr) return;
  const bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
  // Removed first and then added if pressed, so a key is listed once at most, with the latest
  // press last.
  std::erase(keys_down_, key);
  if (pressed) keys_down_.push_back(key);
  const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state_, key + 8);  // evdev codes are 8 below XKB's
  // The keymap says which keys repeat, and modifiers usually do not. A newly pressed repeating key
  // takes over from the one before, while letting go of some other key leaves the repeat running.
  if (pressed && xkb_keymap_key_repeats(keymap_, key + 8)) {
    repeating_key_ = key;
    ArmRepeat(true);
  } else if (!pressed && key == repeating_key_) {
    ArmRepeat(false);
  }
  const KeyEvent event = MakeEvent(symbol, pressed, false);
  // The watch sees the key first, and when it returns true the program's own target does not get
  // it.
  if (key_watch_ && key_watch_(event, key, time)) return;
  if (key_target_) key_target_(event);
}

// Starts the timer afresh or stops it. With a delay of 600 and a rate of 25, the first repeat
// comes after 600 ms and the others 40 ms apart. A rate of 0 turns repeating off, and the timer
// left at zero is then disarmed.
void Connection::ArmRepeat(bool on) {
  repeating_ = on && repeat_rate_ > 0;
  itimerspec timer{};
  if (repeating_) {
    timer.it_value.tv_sec = repeat_delay_ / 1000;
    timer.it_value.tv_nsec = static_cast<long>(repeat_delay_ % 1000) * 1000000L;
    timer.it_interval.tv_nsec = 1000000000L / repeat_rate_;
    // A first time of zero would disarm the timer, so a delay of 0 becomes one nanosecond.
    if (timer.it_value.tv_sec == 0 && timer.it_value.tv_nsec == 0) timer.it_value.tv_nsec = 1;
  }
  timerfd_settime(repeat_timer_, 0, &timer, nullptr);
}

void Connection::RepeatKey() {
  std::uint64_t expirations = 0;
  // The read clears the timer's count. However many expirations have piled up, one repeat is sent,
  // so a slow program is not flooded with old ones.
  if (::read(repeat_timer_, &expirations, sizeof expirations) != sizeof expirations || !repeating_) return;
  // KeyboardEnter may have replaced the list of held keys since the timer was armed; a key no
  // longer in it stops repeating.
  if (std::find(keys_down_.begin(), keys_down_.end(), repeating_key_) == keys_down_.end()) {
    ArmRepeat(false);
    return;
  }
  // Looked up again at each repeat, so pressing Shift meanwhile changes the symbol. state_ cannot
  // be null here, as Key arms the timer only once there is one.
  const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state_, repeating_key_ + 8);
  const KeyEvent event = MakeEvent(symbol, true, true);
  if (key_watch_ && key_watch_(event, repeating_key_, key_time_)) return;
  if (key_target_) key_target_(event);
}

void Connection::Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
  CompileKeymap();
  // The compositor works out the modifiers and sends the result, so the state takes these masks
  // and is not fed single keys. The group goes in as the locked layout.
  if (state_ != nullptr) xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

void Connection::RepeatInfo(std::int32_t rate, std::int32_t delay) {
  // Negative values become 0. The new figures apply from the next time ArmRepeat runs.
  repeat_rate_ = std::max(0, rate);
  repeat_delay_ = std::max(0, delay);
}

std::vector<xkb_keysym_t> Connection::KeysDown() {
  CompileKeymap();
  std::vector<xkb_keysym_t> symbols;
  if (state_ == nullptr) return symbols;
  // The symbols are those the keys give under the present modifiers and layout, not those they
  // gave when pressed.
  for (const std::uint32_t key : keys_down_) symbols.push_back(xkb_state_key_get_one_sym(state_, key + 8));
  return symbols;
}

void Connection::PointerEnter(wl_surface* surface, double x, double y) {
  const auto found = windows_.find(surface);
  pointer_window_ = found == windows_.end() ? nullptr : found->second;  // a frame's part, say
  if (pointer_window_ != nullptr) pointer_window_->PointerMoved(x, y);
}

void Connection::PointerLeave(wl_surface* surface) {
  const auto found = windows_.find(surface);
  // The window is told through the surface left and not through pointer_window_, so it hears of
  // the leave even if the pointer is already counted elsewhere.
  if (found != windows_.end()) found->second->PointerLeft();
  if (found != windows_.end() && found->second == pointer_window_) pointer_window_ = nullptr;
}

void Connection::PointerMotion(double x, double y) {
  if (pointer_window_ != nullptr) pointer_window_->PointerMoved(x, y);
}

void Connection::PointerButton(std::uint32_t button, std::uint32_t state) {
  // Other buttons, and presses on surfaces that are not registered, are dropped.
  if (pointer_window_ != nullptr && button == BTN_LEFT)
    pointer_window_->PointerButton(state == WL_POINTER_BUTTON_STATE_PRESSED);
}

void Connection::PointerAxis(std::uint32_t axis, double value) {
  if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL) return;
  // Distances add up until PointerFrame hands them over: two events of 10 in one frame reach the
  // window as 20.
  wheel_pixels_ += value;
  if (seat_version_ < 5) PointerFrame();  // no frames: each event stands alone
}

void Connection::PointerAxisDiscrete(std::uint32_t axis, std::int32_t discrete) {
  if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL) wheel_steps_ += discrete;
}

void Connection::PointerFrame() {
  // A frame's notches and distance are one turn of the wheel: given together, once.
  const int steps = wheel_steps_;
  // Both sums are cleared even when no window is under the pointer, so that turning the wheel
  // elsewhere does not scroll the next window entered.
  const double pixels = wheel_pixels_;
  wheel_steps_ = 0;
  wheel_pixels_ = 0;
  if (pointer_window_ != nullptr && (steps != 0 || pixels != 0)) pointer_window_->PointerWheel(steps, pixels);
}

void Connection::OutputScale(wl_output* output, std::int32_t scale) {
  // Kept at 1 or more, because OutputSize divides by it.
  for (auto& [name, known] : outputs_)
    if (known.output == output) known.scale = std::max(1, scale);
}

void Connection::OutputMode(wl_output* output, std::uint32_t flags, std::int32_t width, std::int32_t height) {
  // An output may list modes it is not using; only the current one gives its size.
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  for (auto& [name, known] : outputs_)
    if (known.output == output) known.width = width, known.height = height;
}

// The largest width and the largest height, which may come from different outputs, each divided by
// its scale: 3840 pixels at scale 2 count as 1920. Both are 0 when no output is known.
void Connection::OutputSize(int& width, int& height) const {
  width = height = 0;
  for (const auto& [name, known] : outputs_) {
    width = std::max(width, known.width / known.scale);
    height = std::max(height, known.height / known.scale);
  }
}

void Connection::OutputDone(wl_output* output) {
  // This event closes a group of changes, so windows look at the output only after its mode and
  // scale are both up to date.
  for (const auto& [surface, window] : windows_) window->OutputChanged(output);
}

// The largest scale among the outputs given: a window across one of scale 1 and one of scale 2
// gets 2. With no outputs known at all the answer is 1.
int Connection::ScaleOf(const std::vector<wl_output*>& outputs) const {
  int scale = 0;
  for (const auto& [name, known] : outputs_)
    if (std::find(outputs.begin(), outputs.end(), known.output) != outputs.end()) scale = std::max(scale, known.scale);
  if (scale > 0) return scale;
  // Not yet on any output: the largest there is, so that the first picture is sharp wherever it goes.
  for (const auto& [name, known] : outputs_) scale = std::max(scale, known.scale);
  return std::max(1, scale);
}

void Connection::Register(wl_surface* surface, Toplevel* window) { windows_[surface] = window; }

void Connection::Unregister(wl_surface* surface) {
  const auto found = windows_.find(surface);
  if (found == windows_.end()) return;
  // Both focus pointers are cleared along with the entry, or the next input event would reach a
  // window that is gone.
  if (found->second == pointer_window_) pointer_window_ = nullptr;
  if (found->second == keyboard_window_) keyboard_window_ = nullptr;
  windows_.erase(found);
}

void Connection::Lost() const {
  const ssize_t ignored = ::write(STDERR_FILENO, lost_message_.data(), lost_message_.size());
  static_cast<void>(ignored);
  // Ends the process at once, running no destructors, as they would work on a connection that no
  // longer answers.
  std::_Exit(1);
}

// Each step can make `done` true, so it is asked again between them and the loop does not go on to
// wait in poll for something that has already happened.
void Connection::RunUntil(const std::function<bool()>& done) {
  while (!done()) {
    // Events already read into the queue would not wake poll, so they are handled before waiting.
    if (wl_display_dispatch_pending(display_) < 0) Lost();
    while (!tasks_.empty() && !done()) {
      // Moved out and taken off the list before it runs, so the task itself may change the list.
      const std::function<void()> task = std::move(tasks_.front());
      tasks_.erase(tasks_.begin());
      task();
    }
    if (done()) break;
    sources_.RunChecks();
    if (done()) break;
    // Requests must be on their way before the wait, or the compositor would have nothing to
    // answer. EAGAIN only means that the socket is full for now.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) Lost();
    // The connection must stay at index 0 and the timer at index 1, as they are read by index
    // below; the 2 given to Dispatch is the number of these fixed entries.
    std::vector<pollfd> watched = {{wl_display_get_fd(display_), POLLIN, 0}, {repeat_timer_, POLLIN, 0}};
    sources_.Watch(watched);
    // A task a check left runs without waiting.
    if (::poll(watched.data(), watched.size(), tasks_.empty() ? sources_.WaitMs() : 0) < 0) {
      // A signal handler interrupted the wait: starting over asks `done` and runs the checks
      // again, so what the handler noted is seen.
      if (errno == EINTR) continue;
      Lost();
    }
    // Any flag counts, not just POLLIN: on a hang-up the dispatch fails, and Lost ends the
    // program.
    if (watched[0].revents != 0) {
      // Where libdecor draws the frames, it reads and dispatches the connection's events, its
      // frames' among them.
      const int dispatched = decorations_ != nullptr ? libdecor_dispatch(decorations_, 0) : wl_display_dispatch(display_);
      if (dispatched < 0 || wl_display_get_error(display_) != 0) Lost();
    }
    if ((watched[1].revents & POLLIN) != 0) RepeatKey();
    sources_.Dispatch(watched, 2);
  }
  // Sends the requests made in the last step, which no further turn of the loop would flush.
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) Lost();
}

}  // namespace platform::wayland
