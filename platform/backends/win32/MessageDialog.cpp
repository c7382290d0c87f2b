#include "MessageDialog.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "DpiSupport.h"
#include "PendingException.h"
#include "SystemColours.h"
#include "SystemError.h"
#include "WideText.h"
#include "WindowProcedure.h"
#include "platform/EOutOfMemory.h"
#include "platform/seam/MessageLayout.h"

namespace platform::win32 {
namespace {

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
constexpr WPARAM kDismissKeys[] = {VK_RETURN, VK_SPACE, VK_ESCAPE};
constexpr int kTextId = 1;
// OK's height at 96 pixels per inch: a dialog's push button in the message font, as the system's
// own message box has it.
constexpr int kOkHeightAt96 = 26;
constexpr wchar_t kOkCaption[] = L"OK";

bool IsDismissKey(WPARAM key) { return std::find(std::begin(kDismissKeys), std::end(kDismissKeys), key) != std::end(kDismissKeys); }

bool IsMouseMessage(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

bool Down(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0 || GetKeyState(key) < 0; }

// The clipboard, open for as long as this lives.
class OpenClipboardScope {
 public:
  explicit OpenClipboardScope(HWND owner) {
    // Another program may hold it for a moment.
    for (int attempt = 0; attempt < 10 && !open_; ++attempt) {
      SetLastError(ERROR_SUCCESS);
      open_ = OpenClipboard(owner) != FALSE;
      if (!open_) Sleep(20);
    }
    if (!open_) ThrowLastError("Cannot copy the message: the clipboard cannot be opened");
  }
  ~OpenClipboardScope() { CloseClipboard(); }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;

 private:
  bool open_ = false;
};

}  // namespace

MessageDialog::MessageDialog(const Classes& classes, const std::wstring& title, MessageKind kind,
                             const std::string& text, HWND owner)
    : utf8_(text), text_(WithCrLf(Widen(text))), kind_(kind), owner_(owner) {
  for (const WPARAM key : kDismissKeys)
    if (Down(static_cast<int>(key))) held_keys_.push_back(key);
  try {
    Create(classes, title);
  } catch (...) {
    // No destructor runs for a half-made object: its windows must not outlive it.
    Release();
    throw;
  }
}

void MessageDialog::Create(const Classes& classes, const std::wstring& title) {
  const HWND owner = owner_;
  const MessageKind kind = kind_;
  HINSTANCE module = GetModuleHandleW(nullptr);
  SetLastError(ERROR_SUCCESS);
  window_ = CreateWindowExW(kExStyle | (owner == nullptr ? WS_EX_APPWINDOW : 0), classes.dialog, title.c_str(), kStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, owner, nullptr, module, this);
  PendingException::Rethrow();  // a failure inside its own procedure is the better reason
  if (window_ == nullptr) ThrowLastError("Cannot create the message window");
  // Every part is a child of the message window, which destroys them with it.
  if (kind == MessageKind::kError) {
    SetLastError(ERROR_SUCCESS);
    mark_ = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON | SS_REALSIZECONTROL, 0, 0, 0, 0,
                            window_, nullptr, module, nullptr);
    if (mark_ == nullptr) ThrowLastError("Cannot create the message's stop icon");
  }
  SetLastError(ERROR_SUCCESS);
  pane_ = CreateWindowExW(0, classes.pane, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, window_,
                          nullptr, module, this);
  PendingException::Rethrow();
  if (pane_ == nullptr) ThrowLastError("Cannot create the message's text frame");
  // Drawn by the frame, in the lines it was measured in; its window text is the message.
  SetLastError(ERROR_SUCCESS);
  text_view_ = CreateWindowExW(0, L"STATIC", text_.c_str(), WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOPREFIX, 0, 0,
                               0, 0, pane_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), module, nullptr);
  if (text_view_ == nullptr) ThrowLastError("Cannot create the message's text");
  SetLastError(ERROR_SUCCESS);
  ok_ = CreateWindowExW(0, L"BUTTON", kOkCaption, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), module, nullptr);
  if (ok_ == nullptr) ThrowLastError("Cannot create the message's OK button");
  SystemColours::StyleButtons({&ok_, 1});

  Arrange(owner != nullptr ? DpiSupport::ForWindow(owner)
                           : DpiSupport::ForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)),
          nullptr);
  PendingException::Rethrow();
}

MessageDialog::~MessageDialog() { Release(); }

void MessageDialog::Release() noexcept {
  // The owner is enabled again before the message goes, so that it is the window activated
  // next, as after the system's own dialogs.
  if (owner_ != nullptr && owner_was_enabled_) EnableWindow(owner_, TRUE);
  owner_was_enabled_ = false;
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    if (pane_ != nullptr) SetWindowLongPtrW(pane_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    window_ = nullptr;
    pane_ = nullptr;
  }
  if (font_ != nullptr) DeleteObject(font_);
  font_ = nullptr;
}

void MessageDialog::UseFont(int pixels_per_inch) {
  const NONCLIENTMETRICSW metrics = DpiSupport::Metrics(pixels_per_inch);
  SetLastError(ERROR_SUCCESS);
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  if (font == nullptr) ThrowLastError("Cannot make the message's font");
  if (font_ != nullptr) DeleteObject(font_);
  font_ = font;
}

RECT MessageDialog::WorkArea(const RECT* suggested) const {
  // The work area (the screen without the taskbar) of the monitor it is shown on: the owner's.
  HMONITOR monitor = suggested != nullptr ? MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST)
                     : owner_ != nullptr  ? MonitorFromWindow(owner_, MONITOR_DEFAULTTONEAREST)
                                          : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
  return info.rcWork;
}

MessageGeometry MessageDialog::LayOut(int pixels_per_inch, const RECT& work, int frame_w, int frame_h) {
  // The window's device context, with the message font, for as long as the text is measured.
  struct MeasuringContext {
    HWND window;
    HDC dc;
    HGDIOBJ previous;
    MeasuringContext(HWND w, HFONT font) : window(w), dc(GetDC(w)), previous(SelectObject(dc, font)) {}
    ~MeasuringContext() {
      SelectObject(dc, previous);
      ReleaseDC(window, dc);
    }
    MeasuringContext(const MeasuringContext&) = delete;
    MeasuringContext& operator=(const MeasuringContext&) = delete;
  } context(window_, font_);
  HDC dc = context.dc;
  TEXTMETRICW text_metrics{};
  GetTextMetricsW(dc, &text_metrics);
  line_height_ = std::max(1, static_cast<int>(text_metrics.tmHeight + text_metrics.tmExternalLeading));
  const auto measure = [dc](std::string_view piece) {
    const std::wstring wide = Widen(piece);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return static_cast<int>(size.cx);
  };
  MessageParts parts =
      WindowMessageParts(pixels_per_inch, kind_ == MessageKind::kError, static_cast<int>(text_metrics.tmHeight),
                         line_height_, kOkHeightAt96, DpiSupport::Metric(SM_CXVSCROLL, pixels_per_inch), frame_w,
                         frame_h);
  // OK grows with the message font, as the system's own box sizes its buttons from their
  // captions: twice the caption's character height high, twice its width (and at least twice
  // its own height) wide; never smaller than the dialog button. Its caption never fills it to
  // the edges, where the button's frame and focus rectangle are drawn.
  SIZE caption{};
  GetTextExtentPoint32W(dc, kOkCaption, static_cast<int>(std::size(kOkCaption) - 1), &caption);
  const int character_height = static_cast<int>(text_metrics.tmHeight - text_metrics.tmInternalLeading);
  parts.ok_height = std::max(parts.ok_height, 2 * character_height);
  parts.ok_width = std::max(parts.ok_width, 2 * std::max(static_cast<int>(caption.cx), parts.ok_height));
  MessageGeometry layout = LayOutMessage(
      utf8_, parts, {work.left, work.top, work.right - work.left, work.bottom - work.top}, measure);
  lines_.clear();
  for (const std::string_view line : layout.lines) lines_.push_back(Widen(line));
  text_height_ = std::max(line_height_, layout.text_height);
  return layout;
}

void MessageDialog::Arrange(int pixels_per_inch, const RECT* suggested) {
  UseFont(pixels_per_inch);
  const RECT work = WorkArea(suggested);
  const RECT probe{0, 0, 100, 100};
  const RECT framed = DpiSupport::FrameAround(probe, kStyle, kExStyle, pixels_per_inch);
  const MessageGeometry layout =
      LayOut(pixels_per_inch, work, framed.right - framed.left - 100, framed.bottom - framed.top - 100);

  // The window, at the system's suggested place when it moved the message to another monitor.
  const int x = suggested != nullptr ? suggested->left : layout.window.x;
  const int y = suggested != nullptr ? suggested->top : layout.window.y;
  SetWindowPos(window_, nullptr, x, y, layout.window.width, layout.window.height, SWP_NOZORDER | SWP_NOACTIVATE);

  // The text's frame, which scrolls it when the window could not be made tall enough.
  const bool scrolls = layout.scrolls;
  const int text_w = layout.text_width;
  page_height_ = scrolls ? layout.view.height : text_height_;
  SetWindowPos(pane_, nullptr, layout.view.x, layout.view.y, layout.view.width, page_height_,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SCROLLINFO scroll{};
  scroll.cbSize = sizeof scroll;
  scroll.fMask = SIF_RANGE | SIF_PAGE;
  scroll.nMin = 0;
  scroll.nMax = text_height_ - 1;
  scroll.nPage = static_cast<UINT>(page_height_);
  SetScrollInfo(pane_, SB_VERT, &scroll, FALSE);
  ShowScrollBar(pane_, SB_VERT, scrolls);
  // The text control is the page in view, and draws the lines scrolled into it: a window
  // cannot be made taller than 32,767 pixels, which a long text is.
  SetWindowPos(text_view_, nullptr, 0, 0, text_w, page_height_, SWP_NOZORDER | SWP_NOACTIVATE);
  ScrollTo(scroll_);

  // The stop mark and OK.
  if (mark_ != nullptr) {
    // The system's own stop icon, at the size of this density. Shared: not ours to destroy.
    const MessageRect& mark = layout.mark;
    auto* stop = static_cast<HICON>(
        LoadImageW(nullptr, MAKEINTRESOURCEW(32513), IMAGE_ICON, mark.width, mark.height, LR_SHARED));
    SendMessageW(mark_, STM_SETICON, reinterpret_cast<WPARAM>(stop), 0);
    SetWindowPos(mark_, nullptr, mark.x, mark.y, mark.width, mark.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetWindowPos(ok_, nullptr, layout.ok.x, layout.ok.y, layout.ok.width, layout.ok.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(ok_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  InvalidateRect(window_, nullptr, TRUE);
}

void MessageDialog::ScrollTo(int position) {
  const int last = std::max(0, text_height_ - page_height_);
  position = std::clamp(position, 0, last);
  SCROLLINFO scroll{};
  scroll.cbSize = sizeof scroll;
  scroll.fMask = SIF_POS;
  scroll.nPos = position;
  SetScrollInfo(pane_, SB_VERT, &scroll, TRUE);
  if (position == scroll_) return;
  // What stays in view moves with the scroll; only the lines scrolled in are drawn anew.
  ScrollWindowEx(text_view_, 0, scroll_ - position, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  scroll_ = position;
}

void MessageDialog::Run() {
  if (owner_ != nullptr) owner_was_enabled_ = EnableWindow(owner_, FALSE) == FALSE;
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  // OK has the focus, as in the system's message box; the message still decides what every
  // key does (Filter). Its focus rectangle shows as the user's settings say, as in dialogs.
  SetFocus(ok_);
  BOOL keyboard_cues = FALSE;
  SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &keyboard_cues, 0);
  SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(keyboard_cues ? UIS_CLEAR : UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL),
               0);
  PendingException::Rethrow();
  while (!dismissed_) {
    MSG message;
    SetLastError(ERROR_SUCCESS);
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) ThrowLastError("Cannot read the program's messages");
    if (got == 0) {
      // The program is asked to end: the message goes, and the loop that runs it sees the request.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (!Filter(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    PendingException::Rethrow();
  }
}

void MessageDialog::Dismiss() noexcept {
  dismissed_ = true;
  if (window_ != nullptr) PostMessageW(window_, WM_NULL, 0, 0);
}

bool MessageDialog::Filter(const MSG& message) {
  const bool ours = message.hwnd == window_ || IsChild(window_, message.hwnd);
  switch (message.message) {
    case WM_CLOSE:
      // Posted to the message itself. The close box and Alt+F4 never post it (they send it,
      // by way of WM_SYSCOMMAND): it comes from another program that closes each of this
      // program's windows to end it (taskkill, End task).
      if (message.hwnd != window_) return false;
      close_requested_ = true;
      Dismiss();
      return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // A release ends a key's hold wherever it is reported.
      std::erase(held_keys_, message.wParam);
      return !ours || message.message == WM_KEYUP;
    case WM_KEYDOWN:
      if (ours) KeyDown(message.wParam, message.lParam);
      return true;  // keys meant for the program's other windows do nothing while it is shown
    case WM_CHAR:
    case WM_DEADCHAR:
      return true;
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
    case WM_SYSDEADCHAR:
      return !ours;  // Alt+F4 and Alt+Space act on the message as on any window
    default:
      return IsMouseMessage(message.message) && !ours;
  }
}

void MessageDialog::KeyDown(WPARAM key, LPARAM flags) {
  const bool repeat = (flags & (1L << 30)) != 0;  // the key was down already: automatic repeat
  const bool control = GetKeyState(VK_CONTROL) < 0;
  if (control && (key == 'C' || key == VK_INSERT)) {
    if (!repeat) Copy();
    return;
  }
  if (IsDismissKey(key)) {
    if (control || GetKeyState(VK_MENU) < 0) return;
    const auto held = std::find(held_keys_.begin(), held_keys_.end(), key);
    if (held != held_keys_.end()) {
      if (repeat) return;    // still the press from before the message opened
      held_keys_.erase(held);  // a new press: its release was reported elsewhere
    }
    dismissed_ = true;
    return;
  }
  switch (key) {
    case VK_TAB:
      // The focus stays on OK, the one control that takes it; the keyboard is in use, so its
      // focus rectangle shows from now on, as Tab makes it show in dialogs.
      SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
      SetFocus(ok_);
      break;
    case VK_UP: ScrollTo(scroll_ - line_height_); break;
    case VK_DOWN: ScrollTo(scroll_ + line_height_); break;
    case VK_PRIOR: ScrollTo(scroll_ - page_height_); break;
    case VK_NEXT: ScrollTo(scroll_ + page_height_); break;
    case VK_HOME: ScrollTo(0); break;
    case VK_END: ScrollTo(text_height_); break;
    default: break;
  }
}

void MessageDialog::Copy() const {
  const std::size_t bytes = (text_.size() + 1) * sizeof(wchar_t);
  OpenClipboardScope clipboard(window_);
  SetLastError(ERROR_SUCCESS);
  if (!EmptyClipboard()) ThrowLastError("Cannot copy the message: the clipboard cannot be emptied");
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) throw EOutOfMemory();
  void* target = GlobalLock(memory);
  if (target == nullptr) {
    GlobalFree(memory);
    throw EOutOfMemory();
  }
  std::memcpy(target, text_.c_str(), bytes);
  GlobalUnlock(memory);
  // The clipboard owns the memory once it has taken it.
  SetLastError(ERROR_SUCCESS);
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
    GlobalFree(memory);
    ThrowLastError("Cannot copy the message to the clipboard");
  }
}

LRESULT CALLBACK MessageDialog::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DispatchToOwner(window, message, wparam, lparam, &MessageDialog::window_, &MessageDialog::Handle);
}

LRESULT CALLBACK MessageDialog::PaneProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DispatchToOwner(window, message, wparam, lparam, &MessageDialog::pane_, &MessageDialog::HandlePane);
}

LRESULT MessageDialog::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  // The colours, the visual style or high contrast changed while the message is open.
  if (SystemColours::IsChange(message, wparam) && ok_ != nullptr) SystemColours::Follow(window_, {&ok_, 1});
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) Dismiss();
      return 0;
    case WM_CLOSE:  // the close box and Alt+F4
      Dismiss();
      return 0;
    case WM_ENDSESSION:
      // The session ends. A message of the main window ends with it (the main window is told
      // too, and ends the program); one without an owner (an error box at start) is dismissed.
      if (wparam != FALSE && owner_ == nullptr) Dismiss();
      return 0;
    case WM_NCDESTROY: {
      // Destroyed with its owner (the main window closed while it was open): it counts as
      // dismissed, and its windows are no longer there to let go of.
      const HWND window = window_;
      dismissed_ = true;
      window_ = nullptr;
      pane_ = nullptr;
      text_view_ = nullptr;
      mark_ = nullptr;
      ok_ = nullptr;
      return DefWindowProcW(window, message, wparam, lparam);
    }
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) SetFocus(ok_);
      return 0;
    case WM_MOUSEWHEEL: {
      const int notches = GET_WHEEL_DELTA_WPARAM(wparam);
      ScrollTo(scroll_ - notches * 3 * line_height_ / WHEEL_DELTA);
      return 0;
    }
    case WM_DPICHANGED:
      Arrange(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT MessageDialog::HandlePane(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
      SetBkMode(item.hDC, TRANSPARENT);
      SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
      const HGDIOBJ previous = SelectObject(item.hDC, font_);
      // Only the lines in view, scrolled by scroll_: a text may be far taller than the screen.
      RECT visible{};
      GetClipBox(item.hDC, &visible);
      const int top = static_cast<int>(item.rcItem.top) - scroll_;  // where the text's first line would be
      const int first = std::max(0, static_cast<int>(visible.top - top) / line_height_);
      const int last = std::min(static_cast<int>(lines_.size()), static_cast<int>(visible.bottom - top) / line_height_ + 1);
      std::vector<int> ends;
      std::vector<int> advances;
      for (int i = first; i < last; ++i) {
        const std::wstring& line = lines_[static_cast<std::size_t>(i)];
        const int length = static_cast<int>(line.size());
        // Each character at the place it was measured at: drawn with the system's own
        // advances, some implementations set text wider than they measure it.
        ends.assign(line.size(), 0);
        advances.assign(line.size(), 0);
        SIZE size{};
        GetTextExtentExPointW(item.hDC, line.c_str(), length, 0, nullptr, ends.data(), &size);
        for (std::size_t c = 0; c < line.size(); ++c) advances[c] = ends[c] - (c > 0 ? ends[c - 1] : 0);
        ExtTextOutW(item.hDC, item.rcItem.left, top + i * line_height_, 0, nullptr, line.c_str(),
                    static_cast<UINT>(length), advances.data());
      }
      SelectObject(item.hDC, previous);
      return TRUE;
    }
    case WM_VSCROLL: {
      SCROLLINFO scroll{};
      scroll.cbSize = sizeof scroll;
      scroll.fMask = SIF_TRACKPOS;
      GetScrollInfo(pane_, SB_VERT, &scroll);
      switch (LOWORD(wparam)) {
        case SB_LINEUP: ScrollTo(scroll_ - line_height_); break;
        case SB_LINEDOWN: ScrollTo(scroll_ + line_height_); break;
        case SB_PAGEUP: ScrollTo(scroll_ - page_height_); break;
        case SB_PAGEDOWN: ScrollTo(scroll_ + page_height_); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: ScrollTo(scroll.nTrackPos); break;
        case SB_TOP: ScrollTo(0); break;
        case SB_BOTTOM: ScrollTo(text_height_); break;
        default: break;
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      return Handle(message, wparam, lparam);
    default:
      break;
  }
  return DefWindowProcW(pane_, message, wparam, lparam);
}

}  // namespace platform::win32
