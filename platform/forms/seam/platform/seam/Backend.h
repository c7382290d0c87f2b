#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/RgbaImage.h"

// The one interface between the forms layer and a windowing system. Facts travel downwards
// only: the forms layer tells a backend what to show, and a backend never calls back into the
// forms layer except through the callbacks it was handed in a layout.

namespace platform {

// What a form shows, in the pixels of the density it was designed at (WindowLayout's
// pixels_per_inch). A backend scales it once to its screen, by the one rule (ScaledLayout in
// TextLayout.h).
struct ButtonLayout {
  int left, top, width, height;
  std::string caption;
  std::function<void()> on_click;
};

struct WindowLayout {
  // The window's corner and size. The size is the client area on X11 and in a terminal, where
  // the frame belongs to the window manager, and the whole window, frame included, on Windows,
  // the platform window descriptions are made for.
  // The corner places the window on the screen and is never scaled; the size is.
  int left, top, width, height;
  int pixels_per_inch;  // the density every size here is given at
  std::string caption;
  std::string font_name;
  int font_pixels;  // the text's size; 0 when the form gives none (kDefaultTextPixels then serves)
  std::vector<ButtonLayout> buttons;  // in tab order
  std::function<void()> on_close;     // the user asked to close the window
};

// Who the program is, told to a backend once, when it is connected.
struct ApplicationIdentity {
  std::string title;         // captions every message
  std::string window_class;  // what window managers group the program's windows by
  RgbaImage icon;            // for every window the program opens
};

enum class MessageKind { kInformation, kError };

// Everything the forms layer needs of a windowing system. One backend serves a run.
class Backend {
 public:
  virtual ~Backend() = default;

  // The main window, one per run, at the density of the screen it opens on.
  virtual void OpenWindow(const WindowLayout& layout) = 0;
  virtual void CloseWindow() = 0;
  // Processes messages until Quit is called.
  virtual void RunMessageLoop() = 0;
  // Ends the message loop, and every message that is open: each RunMessage returns to its
  // caller as if the message had been dismissed. Called from a callback (on_close, on_click)
  // as well as from outside the loop.
  virtual void Quit() = 0;
  // A modal message with one OK button, captioned with the title; an error carries a stop
  // mark. Returns once the user has dismissed it. It may fail (for instance for want of
  // memory); the caller then reports the text some other way.
  virtual void RunMessage(MessageKind kind, const std::string& text) = 0;
  // Hands the screen back to what was there before the program (a terminal's normal screen),
  // so that a line written to standard error is seen. Must not fail.
  virtual void LeaveScreen() noexcept {}
};

}  // namespace platform
