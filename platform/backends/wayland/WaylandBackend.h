#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/seam/Backend.h"

namespace platform::wayland {

class Accessibility;
class Connection;
class MainWindow;
class MessageWindow;
class TextFont;

// The backend on a Wayland compositor: libwayland-client with the desktop shell (through
// libdecor, which draws a frame where the compositor draws none), the compositor's keymap
// through libxkbcommon, Cairo with Fontconfig and FreeType for the pictures.
class WaylandBackend final : public Backend {
 public:
  WaylandBackend(const ApplicationIdentity& identity, std::unique_ptr<Connection> connection);
  ~WaylandBackend() override;

  void OpenWindow(const WindowLayout& layout) override;
  void CloseWindow() override;
  void RunMessageLoop() override;
  void Quit() override;
  void RunMessage(MessageKind kind, const std::string& text) override;

 private:
  std::string title_;
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<Accessibility> accessibility_;  // while the main window is open
  std::vector<MessageWindow*> messages_;  // those open, innermost last
  // The messages' font: the form's size, opened once, when the window opens or the first
  // message does.
  int text_pixels_;
  std::unique_ptr<TextFont> message_font_;
  bool quit_ = false;
};

// The Wayland backend on the compositor WAYLAND_DISPLAY names; nullptr with `why` filled in when
// that compositor cannot be used.
std::unique_ptr<Backend> ConnectWaylandBackend(const ApplicationIdentity& identity, std::string& why);

}  // namespace platform::wayland
