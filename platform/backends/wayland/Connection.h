#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LoopSources.h"

struct libdecor;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;

namespace platform::wayland {

class Toplevel;

// What the program's windows hear of the keyboard: a key's symbol as the compositor's keymap
// gives it, pressed (or repeated) or released, with Ctrl, Alt and the logo key's state.
struct KeyEvent {
  xkb_keysym_t symbol;
  bool pressed;
  bool repeated;
  bool control, alt, logo, shift;
};

// The connection to the compositor and what it offers: the globals the program binds, the seat's
// keyboard (with the compositor's keymap, repeat rate and delay) and pointer, the outputs and
// their scales, and the loop that dispatches its events. Windows (Toplevel) register their
// surfaces here to be told of the input aimed at them.
class Connection {
 public:
  // Connects to the compositor WAYLAND_DISPLAY names; nullptr with `why` filled in when there is
  // none to be had, or it offers no xdg_wm_base (the desktop shell every window needs).
  static std::unique_ptr<Connection> Open(const std::string& title, std::string& why);
  ~Connection();

  wl_display* display() const { return display_; }
  wl_compositor* compositor() const { return compositor_; }
  wl_shm* shm() const { return shm_; }
  // Where the compositor draws the windows' frames (it offers xdg-decoration), the desktop shell
  // and the decoration manager the windows ask it with; else libdecor, which draws them.
  xdg_wm_base* shell() const { return shell_; }
  zxdg_decoration_manager_v1* decoration_manager() const { return decoration_manager_; }
  libdecor* decorations() const { return decorations_; }

  // Dispatches events until `done` says so. A compositor that goes away ends the program, in
  // one line, with status 1.
  void RunUntil(const std::function<bool()>& done);

  void Register(wl_surface* surface, Toplevel* window);
  void Unregister(wl_surface* surface);
  // Where every key goes, whichever of the program's surfaces has the keyboard: the innermost
  // message while one is open, else the main window (set by the backend).
  void SetKeyTarget(std::function<void(const KeyEvent&)> target) { key_target_ = std::move(target); }
  // Told the keys that are down whenever one of the program's surfaces gets the keyboard.
  void SetEnterTarget(std::function<void(const std::vector<xkb_keysym_t>&)> target) {
    enter_target_ = std::move(target);
  }
  // Sees every key event before the windows do, with its evdev code and time, while set; a key
  // it returns true for (a screen reader consumed it) goes no further.
  void SetKeyWatch(std::function<bool(const KeyEvent&, std::uint32_t code, std::uint32_t time)> watch) {
    key_watch_ = std::move(watch);
  }
  // The text the key with evdev `code` types now, and the modifiers as the keymap's mask (the
  // X11 state bits in the usual keymaps).
  std::string KeyText(std::uint32_t code) const;
  std::uint32_t ModifierMask() const;
  // The program's window that has the keyboard, nullptr when none has.
  Toplevel* KeyboardWindow() const { return keyboard_window_; }
  // What else the loop waits for (the accessibility modules' descriptors, timeouts and checks).
  LoopSources& sources() { return sources_; }
  // Runs `task` from the loop, after the events being dispatched: a button's command, which may
  // run a message of its own, runs outside any listener.
  void Later(std::function<void()> task) { tasks_.push_back(std::move(task)); }
  // Makes `text` the selection that Ctrl+V pastes elsewhere (the clipboard), as of the key event
  // last received; it stays there until another client takes the selection. False when the
  // compositor offers no clipboard.
  bool Copy(const std::string& text);
  // The logical size of the largest output, or 0 by 0 when none told its size.
  void OutputSize(int& width, int& height) const;
  // The keys down now, as symbols: those pressed since the program had the keyboard, and those
  // that were down as it got it.
  std::vector<xkb_keysym_t> KeysDown();
  // The largest scale of `outputs` (those a surface is on); where it is on none known yet, the
  // largest scale of all.
  int ScaleOf(const std::vector<wl_output*>& outputs) const;

  // Registry, seat, keyboard, pointer and output events (the listeners' targets).
  void Global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  void GlobalRemoved(std::uint32_t name);
  void SeatCapabilities(std::uint32_t capabilities);
  void Keymap(std::uint32_t format, int fd, std::uint32_t size);
  void KeyboardEnter(wl_surface* surface, wl_array* keys);
  void KeyboardLeave(wl_surface* surface);
  void Key(std::uint32_t serial, std::uint32_t time, std::uint32_t key, std::uint32_t state);
  void Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
  void RepeatInfo(std::int32_t rate, std::int32_t delay);
  void PointerEnter(wl_surface* surface, double x, double y);
  void PointerLeave(wl_surface* surface);
  void PointerMotion(double x, double y);
  void PointerButton(std::uint32_t button, std::uint32_t state);
  void PointerAxis(std::uint32_t axis, double value);
  void PointerAxisDiscrete(std::uint32_t axis, std::int32_t discrete);
  void PointerFrame();
  void OutputScale(wl_output* output, std::int32_t scale);
  void OutputMode(wl_output* output, std::uint32_t flags, std::int32_t width, std::int32_t height);
  void OutputDone(wl_output* output);
  void SendSelection(wl_data_source* source, int fd);
  void SelectionCancelled(wl_data_source* source);

 private:
  Connection() = default;
  [[noreturn]] void Lost() const;
  KeyEvent MakeEvent(xkb_keysym_t symbol, bool pressed, bool repeated) const;
  void RepeatKey();
  void CompileKeymap();
  void ArmRepeat(bool on);

  std::string lost_message_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_data_device_manager* data_manager_ = nullptr;
  wl_data_device* data_device_ = nullptr;
  wl_data_source* selection_ = nullptr;  // what the program offers as the selection, if anything
  std::string selection_text_;
  std::uint32_t input_serial_ = 0;  // the last key event's, which a selection is set with
  std::uint32_t shell_name_ = 0;  // xdg_wm_base's global, 0 while none is offered
  xdg_wm_base* shell_ = nullptr;
  zxdg_decoration_manager_v1* decoration_manager_ = nullptr;
  libdecor* decorations_ = nullptr;
  struct Output {
    wl_output* output;
    int scale;
    int width, height;  // the current mode's, in the output's pixels
  };
  std::map<std::uint32_t, Output> outputs_;  // by the global's name
  std::map<wl_surface*, Toplevel*> windows_;
  std::function<void(const KeyEvent&)> key_target_;
  std::function<void(const std::vector<xkb_keysym_t>&)> enter_target_;
  std::function<bool(const KeyEvent&, std::uint32_t, std::uint32_t)> key_watch_;
  Toplevel* keyboard_window_ = nullptr;
  std::uint32_t key_time_ = 0;  // the last key event's
  LoopSources sources_;
  std::vector<std::function<void()>> tasks_;

  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  int pending_keymap_fd_ = -1;  // the compositor's keymap, until it is compiled
  std::uint32_t pending_keymap_size_ = 0;
  std::vector<std::uint32_t> keys_down_;  // evdev codes
  int repeat_timer_ = -1;
  int repeat_rate_ = 25, repeat_delay_ = 600;  // until the compositor tells its own
  std::uint32_t repeating_key_ = 0;
  bool repeating_ = false;

  Toplevel* pointer_window_ = nullptr;
  std::uint32_t seat_version_ = 0;
  int wheel_steps_ = 0;  // the vertical wheel's notches and distance in the pointer frame so far
  double wheel_pixels_ = 0;
};

}  // namespace platform::wayland
