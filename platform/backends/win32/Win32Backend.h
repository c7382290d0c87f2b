#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ProgramIcon.h"
#include "platform/seam/Backend.h"

namespace platform::win32 {

class MainWindow;

// The backend on the Win32 API: native windows and controls through the wide (UTF-16)
// functions, the library's UTF-8 texts converted on the way.
class Win32Backend final : public Backend {
 public:
  explicit Win32Backend(const ApplicationIdentity& identity);
  ~Win32Backend() override;

  void OpenWindow(const WindowLayout& layout) override;
  void CloseWindow() override;
  void RunMessageLoop() override;
  void Quit() override;
  void RunMessage(MessageKind kind, const std::string& text) override;

 private:
  void RegisterClasses();
  void UnregisterClasses() noexcept;
  // What a new message is modal for: the innermost open message, else the main window, else
  // nothing (a message before the main window, or after it).
  HWND MessageOwner() const noexcept;
  // The system's own message box, for when not even the error box can be had. Allocates
  // nothing of its own; false when that failed too.
  bool ShowSystemErrorBox(const std::string& text) noexcept;

  std::wstring title_;
  std::wstring main_class_;
  std::wstring message_class_;
  std::wstring pane_class_;
  ProgramIcon icon_;
  std::vector<std::wstring> registered_;
  std::unique_ptr<MainWindow> window_;
  std::vector<HWND> open_messages_;  // innermost last: the next message is modal for it
  bool quit_ = false;
};

// The Win32 backend, or nullptr with `why` filled in when its windows cannot be had.
std::unique_ptr<Backend> ConnectWin32Backend(const ApplicationIdentity& identity, std::string& why);

}  // namespace platform::win32
