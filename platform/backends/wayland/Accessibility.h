#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AccessibilitySupport.h"
#include "LaidOutText.h"

namespace platform::wayland {

class Connection;
class MainWindow;
class MessageWindow;
class Toplevel;

// The Wayland backend's side of assistive technology (AccessibilitySupport): its windows, loop
// and keys as the accessibility modules read them. A compositor tells a client nowhere its
// windows are: every place is told in the window's own coordinates, the screen's too.
class Accessibility final : public AccessibleWindows {
 public:
  Accessibility(const std::string& application_name, Connection& connection, wayland::MainWindow& main_window);
  ~Accessibility() override;

  // Called once the main window's first frame has gone to the compositor.
  void Start();
  // Where messages come and go; nothing happens while accessibility is off.
  void MessageOpened(MessageWindow& message, const std::string& title);
  void MessageClosed(MessageWindow& message);

  EventLoop& Loop() override;
  std::string ToolkitName() const override { return "arrays-wayland"; }
  std::string ToolkitVersion() const override;
  const AccessibleWidget& MainWindow() const override;
  std::string MainTitle() const override;
  std::vector<Button> MainButtons() const override;
  bool MainWindowShown() const override;
  const AccessibleWidget* FocusWindow() const override;
  const AccessibleWidget* FocusWidget() const override;
  void WatchKeys(std::function<bool(const AccessibleKey&)> listener) override;

 private:
  class View;
  class MessageText;
  // What a screen reader reads of an open message.
  struct Message {
    const MessageWindow* shown;
    std::unique_ptr<View> window, text_view, ok;
    std::unique_ptr<MessageText> drawn;
  };

  Connection& connection_;
  wayland::MainWindow& main_window_;
  std::unique_ptr<View> main_view_;
  std::vector<std::unique_ptr<View>> button_views_;
  std::vector<std::unique_ptr<Message>> messages_;  // those open, innermost last
  std::unique_ptr<AccessibilitySupport> support_;
};

}  // namespace platform::wayland
