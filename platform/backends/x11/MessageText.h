#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl_Widget.H>

#include <string>
#include <string_view>
#include <vector>

#include "AccessibleDesktop.h"
#include "LaidOutText.h"

namespace platform::x11 {

// A message's text, wrapped into lines (views into the message's text) and drawn as it is: no
// '@' symbols, no '&' marks. It tells assistive technology where it drew each character.
class MessageText final : public Fl_Widget, public DrawnText {
 public:
  MessageText(int x, int y, int w, int h, const std::string& text, std::vector<std::string_view> lines, Fl_Font font,
              int size, int line_height, int pixels_per_inch);
  void draw() override;

  Box CharacterBox(int offset) const override;
  std::vector<int> LineStarts() const override;
  Style TextStyle() const override;

 private:
  // Where the lines are drawn, measured in the font as drawn (the caller sets it).
  LaidOutText Laid() const;

  const std::string& text_;  // the message's own, which outlives this widget
  std::vector<std::string_view> lines_;
  Fl_Font font_;
  int size_;
  int line_height_;
  int pixels_per_inch_;
};

}  // namespace platform::x11
