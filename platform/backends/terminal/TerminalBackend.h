#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/seam/Backend.h"

namespace platform::terminal {

// The backend on ncurses, for a terminal without a display. Windows are boxes of character
// cells; a form's pixels (at 96 pixels per inch) map to cells of 6 by 16 pixels.
class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(const ApplicationIdentity& identity);  // a terminal shows no icons
  ~TerminalBackend() override;

  void OpenWindow(const WindowLayout& layout) override;
  void CloseWindow() override;
  void RunMessageLoop() override;
  // Ends the loop and every open message.
  void Quit() override;
  void RunMessage(MessageKind kind, const std::string& text) override;
  void LeaveScreen() noexcept override;

  struct Box {
    int row, column, rows, columns;
    bool Contains(int r, int c) const { return r >= row && r < row + rows && c >= column && c < column + columns; }
  };
  struct Message {
    std::string title;
    std::vector<std::string> lines;  // wrapped to the width the box had when drawn
    std::string text;
    bool error;
    int scroll = 0;
    int visible = 0;  // text lines that had room when drawn
    Box box{}, ok{};
    int text_row = 0, text_column = 0;  // where its text starts on the screen
    bool dismissed = false;
  };

 private:
  using Clock = std::chrono::steady_clock;

  // Puts text on the terminal's own clipboard, where it takes one (OSC 52).
  static void CopyToClipboard(const std::string& text);
  void Draw();
  void DrawMain();
  void DrawMessage(Message& message);
  // The next key, or ERR when none came within `wait` (without one, it waits as long as it
  // takes), or kCloseRequest once a close request has come (SIGTERM, SIGHUP). Ends the program
  // when the terminal's input has ended.
  int NextKey(std::optional<std::chrono::milliseconds> wait);
  void HandleMainKey(int key);
  // A close request (SIGTERM, SIGHUP): the window closes as by its [X] mark, also while a
  // message is open; a message without a window (an error at start) is dismissed.
  void CloseRequested();
  // Ctrl+Z: the terminal handed back and the program stopped, where the shell can continue it.
  void Stop();
  // After a stop (or SIGSTOP and SIGCONT from outside), the whole screen drawn again.
  void DrawAgainIfContinued();
  // Whether the message needs drawing again.
  bool HandleMessageKey(Message& message, int key);
  bool IsCopyKey(int key) const;
  void PressFocused();

  std::string title_;
  bool has_window_ = false;
  WindowLayout layout_{};
  std::vector<Box> buttons_;  // where each button of layout_ was last drawn
  Box close_mark_{};
  int focus_row_ = 0, focus_column_ = 0;  // the focused button's caption on the screen
  std::size_t focus_ = 0;
  bool quit_ = false;
  bool colour_ = false;
  std::vector<int> copy_keys_;      // the key codes of Ctrl+Insert in this terminal
  Clock::time_point last_input_{};  // when the last key or click came
  int failed_reads_ = 0;            // reads in a row that failed at once
  std::vector<Message*> messages_;  // open messages, the topmost last
};

// The terminal backend, or nullptr with `why` filled in when standard input and output are not
// a terminal that ncurses can drive.
std::unique_ptr<Backend> ConnectTerminalBackend(const ApplicationIdentity& identity, std::string& why);

}  // namespace platform::terminal
