#pragma once

#include <FL/Fl_Double_Window.H>

#include <string>
#include <vector>

class Fl_Window;

namespace platform {

// A modal message: the text word-wrapped, one OK button, an optional stop mark for errors.
// Run returns once the user has dismissed it.
class MessageDialog : public Fl_Double_Window {
 public:
  MessageDialog(const std::string& title, const std::string& window_class, const std::string& text, bool error,
                const Fl_Window* over, int pixels_per_inch);
  ~MessageDialog() override;
  void Run();
  int handle(int event) override;
  // A key went up somewhere on the display (the backend hears of every release, whichever
  // window it was reported to).
  static void KeyReleased(int key);

 private:
  static void Dismissed(Fl_Widget*, void* self);
  bool IsDismissKey(int key) const;

  std::string title_;
  std::string window_class_;
  std::string text_;
  bool dismissed_ = false;
  // Keys that were already down when the dialog opened: they dismiss it only after a release,
  // so a held key cannot run through a series of messages.
  std::vector<int> held_keys_;
};

}  // namespace platform
