// The Wayland backend: the program's own drawing on a Wayland compositor, loaded as the module
// arrays-wayland.so where WAYLAND_DISPLAY names a compositor that offers xdg_wm_base.
//
// What it implements:
// - the main window and its push buttons, drawn with Cairo (Fontconfig and FreeType) into shared
//   memory at the scale of the output it is on, again when that changes; the compositor's frame
//   (xdg-decoration), else libdecor's; the app_id of the desktop entry; Tab, Shift+Tab, Enter,
//   Space, the pointer and the close request;
// - the modal message: a toplevel whose parent is the main window, laid out by the shared rule
//   (MessageLayout.h), with the keyboard while it is open; OK, Enter, Space and Escape dismiss it,
//   but not a key already down as it opened; Ctrl+C and Ctrl+Insert copy its text
//   (wl_data_device); a text taller than the output scrolls, as on X11 (arrows, Page Up, Page
//   Down, Home, End, the wheel, the scroll bar), with OK in view;
// - one line and status 1 when the compositor goes away;
// - screen readers, through the accessibility modules (Accessibility.h), loaded only when
//   assistive technology is on; every place told in the window's own coordinates.
// What it lacks:
// - a place of its own for any window: the compositor places them;
// - text entry and input methods.
// What it relies on:
// - libwayland-client, xdg-shell, libdecor where the compositor draws no frame, libxkbcommon
//   for the compositor's keymap, repeat rate and delay;
// - Cairo with Fontconfig and FreeType for every picture.
#include "WaylandBackend.h"

#include <algorithm>

#include "Accessibility.h"
#include "Connection.h"
#include "Drawing.h"
#include "MainWindow.h"
#include "MessageWindow.h"
#include "platform/seam/TextLayout.h"

namespace platform::wayland {
namespace {

// What the compositor matches a window with its desktop entry by, for its icon and name: the
// entry's id (io.github.arrays.desktop).
constexpr char kAppId[] = "io.github.arrays";

// The family messages are written in, whatever the form's.
constexpr char kMessageFamily[] = "Sans";

}  // namespace

std::unique_ptr<Backend> ConnectWaylandBackend(const ApplicationIdentity& identity, std::string& why) {
  std::unique_ptr<Connection> connection = Connection::Open(identity.title, why);
  if (!connection) return nullptr;
  if (!TextFont("Sans", kDefaultTextPixels).found()) {
    why = "no font to draw text with (Fontconfig finds none)";
    return nullptr;
  }
  return std::make_unique<WaylandBackend>(identity, std::move(connection));
}

WaylandBackend::WaylandBackend(const ApplicationIdentity& identity, std::unique_ptr<Connection> connection)
    : title_(identity.title), connection_(std::move(connection)), text_pixels_(kDefaultTextPixels) {
  // Every key goes to the innermost message while one is open, else to the main window.
  connection_->SetKeyTarget([this](const KeyEvent& key) {
    if (!messages_.empty()) {
      messages_.back()->Key(key);
    } else if (window_) {
      window_->Key(key);
    }
  });
  connection_->SetEnterTarget([this](const std::vector<xkb_keysym_t>& keys) {
    if (!messages_.empty()) messages_.back()->HoldKeys(keys);
  });
}

WaylandBackend::~WaylandBackend() {
  accessibility_.reset();
  window_.reset();
}

void WaylandBackend::OpenWindow(const WindowLayout& design) {
  // Logical pixels are the compositor's 96 per inch: the surface's scale makes them sharp on
  // denser outputs.
  const WindowLayout layout = ScaledLayout(design, kDesignPixelsPerInch);
  text_pixels_ = layout.font_pixels;
  message_font_ = std::make_unique<TextFont>(kMessageFamily, text_pixels_);
  window_ = std::make_unique<MainWindow>(*connection_, Toplevel::Identity{layout.caption, kAppId}, layout);
  accessibility_ = std::make_unique<Accessibility>(title_, *connection_, *window_);
  window_->Show();
  connection_->RunUntil([this] { return window_->shown() || quit_; });
  // Asked after the first frame, as the user looks at it: whether assistive technology is on.
  if (window_->shown()) accessibility_->Start();
}

void WaylandBackend::CloseWindow() {
  accessibility_.reset();
  window_.reset();
}

void WaylandBackend::RunMessageLoop() {
  quit_ = false;
  connection_->RunUntil([this] { return quit_; });
}

void WaylandBackend::Quit() {
  quit_ = true;
  for (MessageWindow* message : messages_) message->Dismiss();
}

void WaylandBackend::RunMessage(MessageKind kind, const std::string& text) {
  if (!message_font_) message_font_ = std::make_unique<TextFont>(kMessageFamily, text_pixels_);
  int screen_w = 0, screen_h = 0;
  connection_->OutputSize(screen_w, screen_h);
  MessageWindow message(*connection_, Toplevel::Identity{title_, kAppId}, text, kind == MessageKind::kError,
                        window_.get(), *message_font_, screen_w, screen_h);
  message.HoldKeys(connection_->KeysDown());
  // The message is open, and the main window takes no input, until it returns, however it does;
  // the main window may have closed meanwhile (a close request while the message was open).
  struct Open {
    WaylandBackend& backend;
    MessageWindow& message;
    ~Open() {
      if (backend.accessibility_) backend.accessibility_->MessageClosed(message);
      backend.messages_.pop_back();
      if (backend.window_ && backend.messages_.empty()) backend.window_->SetEnabled(true);
    }
  };
  messages_.push_back(&message);
  const Open open{*this, message};
  if (window_) window_->SetEnabled(false);
  message.Show();
  if (accessibility_) accessibility_->MessageOpened(message, title_);
  connection_->RunUntil([&message] { return message.dismissed(); });
}

}  // namespace platform::wayland
