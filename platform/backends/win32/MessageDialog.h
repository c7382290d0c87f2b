#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/seam/Backend.h"
#include "platform/seam/MessageLayout.h"

namespace platform::win32 {

// A modal message, built from plain windows rather than the system's message box, which offers
// no copying in every implementation: the text in a standard static control (its window text,
// for screen readers and tools), word-wrapped by the library's own rule (as in every backend)
// and drawn line by line, in the system's message font; an optional stop
// icon; one OK button, which has the focus and is drawn as the default button. Centred in the work area of the monitor of the window it is for, capped
// to that work area with the text scrolling. Enter, Space, Escape, the OK button and the close
// box dismiss it, but not a key that was already down when it opened; Ctrl+C and Ctrl+Insert
// put its text on the clipboard.
class MessageDialog {
 public:
  struct Classes {
    const wchar_t* dialog;  // the message window
    const wchar_t* pane;    // the frame the text scrolls in
  };

  // `owner`: the window the message is modal for, disabled while it is shown, or nullptr.
  MessageDialog(const Classes& classes, const std::wstring& title, MessageKind kind, const std::string& text,
                HWND owner);
  ~MessageDialog();
  MessageDialog(const MessageDialog&) = delete;
  MessageDialog& operator=(const MessageDialog&) = delete;

  // Shows it and processes messages until it is dismissed, or gone (its owner destroyed), or
  // the program is asked to end (WM_QUIT, which it leaves for the loops under it).
  void Run();
  HWND Handle() const noexcept { return window_; }
  // Whether another program closed it, as it closes each of a program's windows to end the
  // program (taskkill, End task): the program is asked to end.
  bool CloseRequested() const noexcept { return close_requested_; }

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PaneProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void Create(const Classes& classes, const std::wstring& title);
  // Gives back what it holds: the owner's input, the windows, the font. Safe to call again.
  void Release() noexcept;
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandlePane(UINT message, WPARAM wparam, LPARAM lparam);
  // Sizes, font and place at `pixels_per_inch`; at `suggested` when the system moved it to
  // another monitor, else centred. Its steps follow.
  void Arrange(int pixels_per_inch, const RECT* suggested);
  // The system's message font at that density, in place of the one held.
  void UseFont(int pixels_per_inch);
  // The work area of the monitor the message is to be shown on.
  RECT WorkArea(const RECT* suggested) const;
  // Lays the message out in `work` at `pixels_per_inch`, its text measured in the font held,
  // the frame around it `frame_w` by `frame_h`; keeps the lines, line_height_ and text_height_.
  MessageGeometry LayOut(int pixels_per_inch, const RECT& work, int frame_w, int frame_h);
  // Keyboard and mouse input, before it is dispatched: true when it has been dealt with here.
  bool Filter(const MSG& message);
  void KeyDown(WPARAM key, LPARAM flags);
  // Ends Run, also when this was decided in a message sent from outside, which GetMessage
  // handles without returning.
  void Dismiss() noexcept;
  void Copy() const;
  void ScrollTo(int position);

  std::string utf8_;                // the text as it was given
  std::wstring text_;               // the same in UTF-16, line feeds as CR LF
  std::vector<std::wstring> lines_;  // as wrapped for the current font and width
  MessageKind kind_;
  HWND owner_;
  bool owner_was_enabled_ = false;
  HWND window_ = nullptr;
  HWND pane_ = nullptr;
  HWND text_view_ = nullptr;
  HWND mark_ = nullptr;
  HWND ok_ = nullptr;
  HFONT font_ = nullptr;
  int line_height_ = 1;
  int text_height_ = 0;
  int page_height_ = 0;
  int scroll_ = 0;
  bool dismissed_ = false;
  bool close_requested_ = false;
  // Dismissing keys that were down when the message opened: they dismiss it only once they have
  // been let go of, so a held key cannot run through a series of messages.
  std::vector<WPARAM> held_keys_;
};

}  // namespace platform::win32
