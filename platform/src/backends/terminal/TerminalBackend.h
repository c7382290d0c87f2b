#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forms/Backend.h"

namespace platform {

// The backend on ncurses, for a terminal without a display. Windows are boxes of character
// cells; a form's pixels (at 96 pixels per inch) map to cells of 6 by 16 pixels.
class TerminalBackend final : public Backend {
 public:
  TerminalBackend();
  ~TerminalBackend() override;

  int ScreenPixelsPerInch() override { return 96; }
  void SetIcon(const RgbaImage&) override {}  // a terminal shows no icons
  void OpenWindow(const WindowLayout& layout) override;
  void CloseWindow() override;
  void RunMessageLoop() override;
  void Quit() override { quit_ = true; }
  void RunMessage(const std::string& title, const std::string& text) override;
  void ShowError(const char* title, const char* message) noexcept override;
  void SetClipboard(const std::string& text) override;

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
    Box box{}, ok{};
    bool dismissed = false;
  };

 private:
  void RunDialog(const std::string& title, const std::string& text, bool error);
  void Draw();
  void DrawMain();
  void DrawMessage(Message& message);
  int NextKey();  // the next key, or ERR when it is time to look at signals again
  void HandleMainKey(int key);
  void HandleMessageKey(Message& message, int key);
  void PressFocused();

  bool has_window_ = false;
  WindowLayout layout_{};
  std::vector<Box> buttons_;  // where each button of layout_ was last drawn
  Box close_mark_{};
  std::size_t focus_ = 0;
  bool quit_ = false;
  bool colour_ = false;
  std::vector<Message*> messages_;  // open messages, the topmost last
};

// The terminal backend, or nullptr with `why` filled in when standard input and output are not
// a terminal that ncurses can drive.
std::unique_ptr<Backend> ConnectTerminalBackend(std::string& why);

}  // namespace platform
