#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/seam/Backend.h"

namespace platform {

// A backend that shows nothing and records what the forms layer asks of it, so that the forms
// layer's rules can be checked without any windowing system. A program links it instead of
// the system library: its system (RecordingSystem) answers the operating system's questions
// with the values set below.
class RecordingBackend final : public Backend {
 public:
  struct Message {
    MessageKind kind;
    std::string text;
  };
  using Action = std::function<void(RecordingBackend&)>;

  // What the operating system reports to the program, and what the next backend is like.
  static inline std::string program_file_name = "arrays";
  static inline std::string decimal_separator = ".";
  static inline int pixels_per_inch = 96;
  // The backend connected last; nullptr before the first.
  static RecordingBackend* Last() noexcept;

  explicit RecordingBackend(const ApplicationIdentity& identity);
  ~RecordingBackend() override;

  // Keeps the window as a backend would show it on a screen of pixels_per_inch (see Window).
  void OpenWindow(const WindowLayout& layout) override;
  void CloseWindow() override;
  // Carries out the script, in order, as a user would; then returns, quit or not.
  void RunMessageLoop() override;
  void Quit() override { quit_ = true; }
  // Records the message; each one answers at once, as if dismissed, after running
  // while_message_open (once) as what happens while it is shown. Raises EOutOfMemory instead
  // while failing_messages is above zero, counting it down.
  void RunMessage(MessageKind kind, const std::string& text) override;
  void LeaveScreen() noexcept override { ++screens_left_; }

  // The user's actions on the main window.
  void Click(std::size_t button) const;
  void CloseBox() const;

  ApplicationIdentity identity;
  std::vector<Action> script;
  bool keep_message_texts = true;
  int failing_messages = 0;
  Action while_message_open;

  // The main window as shown: scaled to the screen's density, as every backend scales it.
  const std::optional<WindowLayout>& Window() const noexcept { return window_; }
  const std::vector<Message>& Messages() const noexcept { return messages_; }
  int MessageCount() const noexcept { return message_count_; }
  bool QuitCalled() const noexcept { return quit_; }
  int WindowsClosed() const noexcept { return windows_closed_; }
  int ScreensLeft() const noexcept { return screens_left_; }

 private:
  int pixels_per_inch_;
  std::optional<WindowLayout> window_;
  std::vector<Message> messages_;
  int message_count_ = 0;
  bool quit_ = false;
  int windows_closed_ = 0;
  int screens_left_ = 0;
};

}  // namespace platform
