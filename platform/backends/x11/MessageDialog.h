#pragma once

#include <FL/Fl_Double_Window.H>
#include <X11/Xlib.h>

#include <string>
#include <vector>

class Fl_Button;
class Fl_Window;

namespace platform::x11 {

class MessageText;

// A modal message: the text word-wrapped, one OK button, an optional stop mark for errors.
// Run returns once the user has dismissed it. It has the keyboard while it is open: keys that
// reach the program's other windows are its, and it takes the input focus where the keyboard
// would otherwise reach none of the program's windows.
class MessageDialog : public Fl_Double_Window {
 public:
  MessageDialog(const std::string& title, const std::string& window_class, const std::string& text, bool error,
                const Fl_Window* over, int pixels_per_inch);
  ~MessageDialog() override;
  void Run();
  // Does once, ahead of time, what the first message would otherwise do on the click, by laying
  // a message out over `over` without showing it: reads the screens' work area, opens the font
  // it uses and loads its printable glyphs.
  static void Prepare(const std::string& title, const std::string& window_class, const Fl_Window& over,
                      int pixels_per_inch);
  // Messages' text (and the OK caption) are `pixels` high on a screen of `pixels_per_inch`: the
  // main window's font size, and as it scales at other densities. 14 at 96 until told.
  static void UseTextSize(int pixels, int pixels_per_inch);
  int handle(int event) override;
  // A key went up somewhere on the display (the backend hears of every release, whichever
  // window it was reported to).
  static void KeyReleased(int key);
  // The program is ending: every open message returns from Run as if dismissed.
  static void DismissAll();

 private:
  static void Dismissed(Fl_Widget*, void* self);
  // Sees every event before the toolkit does, while a message is open.
  static int WatchEvent(void* event, void*);
  bool IsDismissKey(int key) const;
  void KeepKeyboard();
  // Takes the input focus when no window has it and the pointer is on none of the program's.
  void TakeKeyboardIfNowhere();
  bool PointerOnOwnWindow() const;
  // Puts the message back on the screen after another client unmapped it (see Run).
  void MapAgain();

  std::string title_;
  std::string window_class_;
  std::string text_;
  Fl_Button* ok_ = nullptr;  // a child, owned by the window
  MessageText* text_view_ = nullptr;  // a child too
  bool dismissed_ = false;
  bool exposed_ = false;            // viewable, and so able to have the input focus
  bool set_focus_ = false;          // the message set the input focus on itself
  bool unmapped_ = false;           // unmapped, by another client, while it is open
  Window focus_before_ = None;      // where the input focus was when the message opened
  int pointer_x_ = 0, pointer_y_ = 0;  // where the pointer was last seen, on the screen
  // Keys that were already down when the dialog opened: they dismiss it only after a release,
  // so a held key cannot run through a series of messages.
  std::vector<int> held_keys_;
};

}  // namespace platform::x11
