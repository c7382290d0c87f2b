#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AnsiString.h"
#include "platform/RgbaImage.h"

namespace platform {

// What a form shows, in screen pixels (already scaled to the screen's density).
struct ButtonLayout {
  int left, top, width, height;
  std::string caption;
  std::function<void()> on_click;
};

struct WindowLayout {
  int left, top, width, height;  // the client area, without the window manager's frame
  std::string caption;
  std::string window_class;  // the program's name in lower case, for the window manager
  std::string font_name;
  int font_pixels;
  std::vector<ButtonLayout> buttons;  // in tab order
  std::function<void()> on_close;   // the user asked to close the window
};

// Everything the forms layer needs of a windowing system. One backend serves a run.
class Backend {
 public:
  virtual ~Backend() = default;

  virtual int ScreenPixelsPerInch() = 0;
  // The program's icon, for every window it opens.
  virtual void SetIcon(const RgbaImage& icon) = 0;
  virtual void OpenWindow(const WindowLayout& layout) = 0;  // the main window; one per run
  virtual void CloseWindow() = 0;
  // Processes messages until Quit is called.
  virtual void RunMessageLoop() = 0;
  virtual void Quit() = 0;
  // A modal message: returns once the user has dismissed it.
  virtual void RunMessage(const std::string& title, const std::string& text) = 0;
  // The error box. Must not fail: when it cannot be shown, the text goes to standard error.
  virtual void ShowError(const char* title, const char* message) noexcept = 0;
  virtual void SetClipboard(const std::string& text) = 0;
};

// "title: message." on standard error, without allocating: for when no error box can be had.
void WriteErrorLine(const char* title, const char* message) noexcept;

// The name window managers group a program's windows by: its title in lower case.
std::string WindowClass(const AnsiString& title);

// The window backend, or nullptr with `why` filled in when no display can be reached.
std::unique_ptr<Backend> ConnectWindowBackend(std::string& why);
// The terminal backend, or nullptr with `why` filled in when there is no terminal to use.
std::unique_ptr<Backend> ConnectTerminalBackend(std::string& why);

}  // namespace platform
