#include "MainWindow.h"

#include <algorithm>
#include <utility>

#include "DpiSupport.h"
#include "PendingException.h"
#include "SystemColours.h"
#include "SystemError.h"
#include "WideText.h"
#include "WindowProcedure.h"
#include "platform/seam/TextLayout.h"

namespace platform::win32 {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;  // Tab moves through its buttons
// Control identifiers of the buttons: clear of IDOK and IDCANCEL, which the dialog keyboard
// sends for Enter and Escape when no button has the focus.
constexpr int kFirstButtonId = 100;

// A caption is shown as it is: "&" marks no shortcut key.
std::wstring LiteralCaption(const std::string& caption) {
  std::wstring text;
  for (const wchar_t c : Widen(caption)) {
    text += c;
    if (c == L'&') text += L'&';
  }
  return text;
}

bool ModifierDown() { return GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0; }

}  // namespace

MainWindow::MainWindow(const WindowLayout& layout, const wchar_t* window_class) : layout_(layout) {
  try {
    Create(window_class);
  } catch (...) {
    // No destructor runs for a half-made object: its window must not outlive it.
    Destroy();
    throw;
  }
}

void MainWindow::Create(const wchar_t* window_class) {
  // The window opens at the primary monitor's density: it opens there unless the form's Left
  // and Top say otherwise.
  const WindowLayout layout =
      ScaledLayout(layout_, DpiSupport::ForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)));
  // On Windows a description's Width and Height are the window's outer size, its frame
  // included: the buttons sit in the client area the frame leaves. (On X11 the frame is the
  // window manager's, and they are the client area.) The window's own corner is at the form's
  // Left and Top, moved and shrunk into the work area of its monitor where it would not fit.
  const RECT wanted = OnScreen(RECT{layout.left, layout.top, layout.left + layout.width, layout.top + layout.height});
  // Cleared first: a creation refused (by a hook, or by a window procedure) sets no error.
  SetLastError(ERROR_SUCCESS);
  window_ = CreateWindowExW(kExStyle, window_class, Widen(layout.caption).c_str(), kStyle, wanted.left, wanted.top,
                            wanted.right - wanted.left, wanted.bottom - wanted.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  // A failure inside this window's own procedure is the better reason: it goes first.
  PendingException::Rethrow();
  if (window_ == nullptr) ThrowLastError("Cannot create the window \"" + layout.caption + "\"");

  for (std::size_t i = 0; i < layout_.buttons.size(); ++i) {
    // Created in tab order: the dialog keyboard moves through them in that order.
    SetLastError(ERROR_SUCCESS);
    HWND button = CreateWindowExW(0, L"BUTTON", LiteralCaption(layout_.buttons[i].caption).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, window_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstButtonId + i)),
                                  GetModuleHandleW(nullptr), nullptr);
    if (button == nullptr) ThrowLastError("Cannot create the button \"" + layout_.buttons[i].caption + "\"");
    buttons_.push_back(button);
  }
  SystemColours::StyleButtons(buttons_);
  // The monitor the window landed on may have another density, and the window then takes the
  // size the layout has there.
  const int actual = DpiSupport::ForWindow(window_);
  if (actual != layout.pixels_per_inch) {
    const WindowLayout landed = ScaledLayout(layout_, actual);
    const RECT there = OnScreen(RECT{wanted.left, wanted.top, wanted.left + landed.width, wanted.top + landed.height});
    SetWindowPos(window_, nullptr, there.left, there.top, there.right - there.left, there.bottom - there.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Arrange(actual);
  if (!buttons_.empty()) last_focus_ = buttons_.front();
}

RECT MainWindow::OnScreen(const RECT& wanted) noexcept {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &monitor))
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
  const RECT& work = monitor.rcWork;
  const LONG width = std::min(wanted.right - wanted.left, work.right - work.left);
  const LONG height = std::min(wanted.bottom - wanted.top, work.bottom - work.top);
  const LONG left = std::clamp(wanted.left, work.left, work.right - width);
  const LONG top = std::clamp(wanted.top, work.top, work.bottom - height);
  return RECT{left, top, left + width, top + height};
}

MainWindow::~MainWindow() { Destroy(); }

void MainWindow::Destroy() noexcept {
  if (window_ == nullptr) return;
  HWND window = window_;
  window_ = nullptr;
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);  // from here on, the window's messages are not ours
  DestroyWindow(window);
  buttons_.clear();
  last_focus_ = nullptr;
  default_look_ = nullptr;
}

void MainWindow::RequestClose() {
  // A copy: closing lets the layout go with the window.
  const std::function<void()> on_close = layout_.on_close;
  if (on_close) on_close();
}

void MainWindow::Show() {
  // As the program was asked to start (normal, minimised, maximised), the first time.
  ShowWindow(window_, SW_SHOWDEFAULT);
  UpdateWindow(window_);
  SetForegroundWindow(window_);
  if (last_focus_ != nullptr) SetFocus(last_focus_);
  FollowFocus();
  PendingException::Rethrow();
}

void MainWindow::Arrange(int pixels_per_inch) {
  const WindowLayout layout = ScaledLayout(layout_, pixels_per_inch);
  CaptionFont font(layout.font_name, layout.font_pixels);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const ButtonLayout& button = layout.buttons[i];
    SetWindowPos(buttons_[i], nullptr, button.left, button.top, button.width, button.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (font.Handle() != nullptr)
      SendMessageW(buttons_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font.Handle()), TRUE);
  }
  font_ = std::move(font);  // the buttons have let go of the one before
}

void MainWindow::FollowFocus() noexcept {
  HWND focus = GetFocus();
  if (focus == nullptr || focus == default_look_ || ButtonIndex(focus) < 0) return;
  // The focused button is the one Enter presses: it is drawn as the default button.
  if (default_look_ != nullptr && IsWindow(default_look_)) SendMessageW(default_look_, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendMessageW(focus, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  default_look_ = focus;
  last_focus_ = focus;
}

int MainWindow::ButtonIndex(HWND control) const noexcept {
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i] == control) return static_cast<int>(i);
  return -1;
}

void MainWindow::Click(std::size_t index) {
  if (index >= layout_.buttons.size() || !layout_.buttons[index].on_click) return;
  // A copy: the command may run for long (its messages are modal) and must not depend on the
  // layout staying as it is meanwhile.
  const std::function<void()> on_click = layout_.buttons[index].on_click;
  on_click();
}

bool MainWindow::TranslateKeys(MSG& message) {
  if (window_ == nullptr || (message.hwnd != window_ && !IsChild(window_, message.hwnd))) return false;
  // Enter presses the focused button at once, as Space does on its release: with no default
  // button of a dialog, the dialog keyboard would send it nowhere.
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && !ModifierDown()) {
    const int index = ButtonIndex(GetFocus());
    if (index >= 0) {
      Click(static_cast<std::size_t>(index));
      return true;
    }
  }
  return IsDialogMessageW(window_, &message) != FALSE;
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DispatchToOwner(window, message, wparam, lparam, &MainWindow::window_, &MainWindow::Handle);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  // The colours, the visual style or high contrast changed while the program runs.
  if (SystemColours::IsChange(message, wparam)) SystemColours::Follow(window_, buttons_);
  switch (message) {
    case WM_COMMAND: {
      const int index = ButtonIndex(reinterpret_cast<HWND>(lparam));
      if (index < 0) return 0;  // IDOK and IDCANCEL from Enter and Escape: nothing to do
      if (HIWORD(wparam) == BN_CLICKED) Click(static_cast<std::size_t>(index));
      return 0;
    }
    case WM_ACTIVATE:
      // Activation would give the focus to the window itself: it goes back to its button.
      if (LOWORD(wparam) != WA_INACTIVE && last_focus_ != nullptr && IsWindow(last_focus_)) {
        SetFocus(last_focus_);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (last_focus_ != nullptr && IsWindow(last_focus_)) SetFocus(last_focus_);
      return 0;
    case WM_CLOSE:
      // The close box, Alt+F4, the taskbar's Close, and another program's request (taskkill,
      // End task), also while a message is open. It may end this window from here (Destroy),
      // so nothing of this object is used afterwards.
      RequestClose();
      return 0;
    case WM_ENDSESSION:
      // The user logs off or the system shuts down (wParam says the session does end): the
      // program ends as when the window is closed. After this answer the system may end the
      // process at any moment; there is nothing of the program's own to keep.
      if (wparam != FALSE) RequestClose();
      return 0;
    case WM_DPICHANGED: {
      // Moved to a monitor of another density: the size the system suggests, the buttons and
      // the font scaled to it.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      Arrange(HIWORD(wparam));
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace platform::win32
