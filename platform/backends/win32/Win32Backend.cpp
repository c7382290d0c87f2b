// The Win32 backend: native windows and standard controls through the wide (UTF-16) functions,
// the library's UTF-8 texts converted on the way; linked into arrays.exe.
//
// What it implements:
// - the main window and its push buttons at the density of its monitor, again whenever it
//   moves to a monitor of another density, kept inside the work area; Tab, Shift+Tab, Enter,
//   Space and the close box, the keys handled as in a dialog (IsDialogMessage);
// - the modal message: the text in a standard control (its window text, for the system's
//   accessibility layer) wrapped and laid out by the shared rule, the system's stop icon, OK as
//   the default button; scrolling when taller than the work area; Ctrl+C and Ctrl+Insert copy it;
// - every Win32 failure as an exception whose text names what failed.
// What it lacks:
// - right-to-left layouts, and menus or keyboard accelerators (a caption's "&" is shown as it
//   is);
// What it relies on:
// - Windows 7 or later (the functions of later versions, for a monitor's own density, are looked
//   up at run time; without them the system's one density serves), comctl32 version 6 through
//   the manifest;
// - Wine for every test on Linux: what only real Windows shows is in docs/windows.md.
#include "Win32Backend.h"

#include <commctrl.h>

#include "DpiSupport.h"
#include "MainWindow.h"
#include "MessageDialog.h"
#include "PendingException.h"
#include "SystemError.h"
#include "WideText.h"
#include "platform/Exception.h"

namespace platform::win32 {
namespace {

// Converts `text` into `buffer` without allocating: as much of it as fits, cut at a character.
template <std::size_t Size>
void WidenInto(const std::string& text, wchar_t (&buffer)[Size]) noexcept {
  // Each UTF-8 byte gives at most one UTF-16 unit.
  std::size_t length = std::min(text.size(), Size - 1);
  while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(length), buffer, static_cast<int>(Size - 1));
  buffer[units > 0 ? units : 0] = L'\0';
}

}  // namespace

std::unique_ptr<Backend> ConnectWin32Backend(const ApplicationIdentity& identity, std::string& why) {
  DpiSupport::MakeProcessAware();
  // Loads the common controls, whose version 6 (asked for by the manifest) draws the buttons in
  // the system's visual style.
  InitCommonControls();
  try {
    return std::make_unique<Win32Backend>(identity);
  } catch (const Exception& failure) {
    why = failure.what();
    return nullptr;
  }
}

Win32Backend::Win32Backend(const ApplicationIdentity& identity)
    : title_(Widen(identity.title)),
      main_class_(Widen(identity.window_class)),
      message_class_(main_class_ + L" message"),
      pane_class_(main_class_ + L" message text"),
      icon_(identity.icon) {
  // Room for the messages that open one over another, so that reporting a failure does not
  // first need memory for this.
  open_messages_.reserve(8);
  RegisterClasses();
}

Win32Backend::~Win32Backend() {
  window_.reset();
  UnregisterClasses();
}

void Win32Backend::RegisterClasses() {
  HINSTANCE module = GetModuleHandleW(nullptr);
  const struct {
    const std::wstring& name;
    WNDPROC procedure;
  } classes[] = {{main_class_, &MainWindow::Procedure},
                 {message_class_, &MessageDialog::Procedure},
                 {pane_class_, &MessageDialog::PaneProcedure}};
  for (const auto& c : classes) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = c.procedure;
    window_class.hInstance = module;
    window_class.hIcon = icon_.Large();
    window_class.hIconSm = icon_.Small();
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    window_class.lpszClassName = c.name.c_str();
    SetLastError(ERROR_SUCCESS);
    if (RegisterClassExW(&window_class) == 0) {
      if (GetLastError() == ERROR_CLASS_ALREADY_EXISTS) continue;  // by an earlier backend of this process
      ThrowLastError("Cannot register the window class \"" + Narrow(c.name) + "\"");
    }
    registered_.push_back(c.name);
  }
}

void Win32Backend::UnregisterClasses() noexcept {
  for (const std::wstring& name : registered_) UnregisterClassW(name.c_str(), GetModuleHandleW(nullptr));
  registered_.clear();
}

void Win32Backend::OpenWindow(const WindowLayout& layout) {
  window_ = std::make_unique<MainWindow>(layout, main_class_.c_str());
  // The window's own icons, besides its class's: what WM_GETICON answers to taskbars and tools.
  SendMessageW(window_->Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.Large()));
  if (icon_.Small() != nullptr) SendMessageW(window_->Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.Small()));
  window_->Show();
}

void Win32Backend::CloseWindow() {
  if (window_) window_->Destroy();
}

void Win32Backend::RunMessageLoop() {
  quit_ = false;
  while (!quit_) {
    MSG message;
    SetLastError(ERROR_SUCCESS);
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) ThrowLastError("Cannot read the program's messages");
    if (got == 0) break;  // WM_QUIT
    if (window_ == nullptr || !window_->TranslateKeys(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    PendingException::Rethrow();
    if (window_ != nullptr) window_->FollowFocus();
  }
}

void Win32Backend::Quit() {
  quit_ = true;
  // WM_QUIT ends the loop, and before it every message's own loop, innermost first: each one
  // posts it again as it goes (see MessageDialog::Run).
  PostQuitMessage(0);
}

void Win32Backend::RunMessage(MessageKind kind, const std::string& text) {
  const HWND owner = MessageOwner();
  const MessageDialog::Classes classes{message_class_.c_str(), pane_class_.c_str()};
  std::unique_ptr<MessageDialog> dialog;
  try {
    dialog = std::make_unique<MessageDialog>(classes, title_, kind, text, owner);
    open_messages_.push_back(dialog->Handle());
  } catch (...) {
    // No error box to be had (no memory, no window): the system's message box still says it.
    if (kind == MessageKind::kError && ShowSystemErrorBox(text)) return;
    throw;
  }
  struct Closing {
    std::vector<HWND>& open;
    ~Closing() { open.pop_back(); }
  } closing{open_messages_};
  dialog->Run();
  // Another program closed the message as it closes each of the program's windows (taskkill,
  // End task): the program is asked to end, as when the main window is closed.
  if (dialog->CloseRequested() && window_ != nullptr) window_->RequestClose();
}

HWND Win32Backend::MessageOwner() const noexcept {
  if (!open_messages_.empty()) return open_messages_.back();
  return window_ != nullptr ? window_->Handle() : nullptr;
}

bool Win32Backend::ShowSystemErrorBox(const std::string& text) noexcept {
  wchar_t message[4096];
  WidenInto(text, message);
  const HWND owner = MessageOwner();
  const UINT style = MB_OK | MB_ICONHAND | MB_SETFOREGROUND | (owner == nullptr ? MB_TASKMODAL : 0);
  return MessageBoxW(owner, message, title_.c_str(), style) != 0;
}

}  // namespace platform::win32
