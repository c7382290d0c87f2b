// The reference for the program's figures: the same window, buttons and texts in plain FLTK,
// with the toolkit's own message box. Nothing of ours is linked in.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_ask.H>

#include <initializer_list>

#include "MessageTexts.h"

namespace {

void ShowOneDimensional(Fl_Widget*, void*) {
  for (int i = 0; i < 3; ++i) fl_message("%s", kOneDimensionalText);
}

void ShowTwoDimensional(Fl_Widget*, void*) { fl_message("%s", kTwoDimensionalText); }

}  // namespace

int main(int argc, char** argv) {
  Fl::set_font(FL_FREE_FONT, " MS Sans Serif");
  fl_message_title_default("arrays");
  Fl_Double_Window window(200, 123, 435, 300, "Form1");
  Fl_Button button1(32, 16, 75, 25, "Button1");
  Fl_Button button2(120, 16, 75, 25, "Button2");
  for (Fl_Button* button : {&button1, &button2}) {
    button->labelfont(FL_FREE_FONT);
    button->labelsize(13);
  }
  button1.callback(ShowOneDimensional);
  button2.callback(ShowTwoDimensional);
  window.end();
  window.show(argc, argv);
  return Fl::run();
}
