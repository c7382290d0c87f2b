#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "CaptionFont.h"

#include "platform/seam/Backend.h"

namespace platform::win32 {

// The form as a native top-level window: the caption, and the buttons of its layout, each a
// native BUTTON in tab order, in the form's font (see CaptionFont). The layout's size is the
// whole window's, frame included, as on the platform the description was made for; it stays
// inside the work area of its monitor. Resizable, minimisable, maximisable; the close box asks
// the layout's on_close.
class MainWindow {
 public:
  // `layout` as the form gives it, at its own density: the window scales it to its monitor's.
  MainWindow(const WindowLayout& layout, const wchar_t* window_class);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  void Show();
  // Gone from the screen; the object stays until the backend lets it go, so that a close
  // request may end the window from inside its own window procedure.
  void Destroy() noexcept;
  HWND Handle() const noexcept { return window_; }
  // The window is asked to close (its close box, another program, the session ending): the
  // form decides, through the layout's on_close. The window may be gone afterwards.
  void RequestClose();

  // The keyboard of a dialog for a message bound for this window or its buttons: Tab and
  // Shift+Tab move the focus in tab order, Enter and Space press the focused button. True when
  // the message has been handled.
  bool TranslateKeys(MSG& message);
  // Keeps the focused button drawn as the default one (the one Enter presses); called after
  // each message, as the focus moves by keyboard and mouse alike.
  void FollowFocus() noexcept;

 private:
  void Create(const wchar_t* window_class);
  // `wanted` (a window rectangle) moved into the work area of its monitor, and shrunk to it
  // only where it is larger.
  static RECT OnScreen(const RECT& wanted) noexcept;
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  // Buttons and font at `pixels_per_inch`.
  void Arrange(int pixels_per_inch);
  void Click(std::size_t index);
  int ButtonIndex(HWND control) const noexcept;

  WindowLayout layout_;  // at the form's density
  HWND window_ = nullptr;
  std::optional<CaptionFont> font_;
  std::vector<HWND> buttons_;
  HWND last_focus_ = nullptr;  // the button that gets the focus back when the window is activated
  HWND default_look_ = nullptr;  // the button drawn as the default one
};

}  // namespace platform::win32
