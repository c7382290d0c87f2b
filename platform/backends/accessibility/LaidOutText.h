#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "AccessibleDesktop.h"

namespace platform {

// Where a window backend draws a message's text, worked out from how it lays it out: the lines
// (views into the text, as the shared message layout wrapped it), the first one's top at (x, y)
// and each next one `line_height` lower, widths as the backend's font measures them. Compiled
// into the backends that tell a screen reader of their messages' text.
class LaidOutText final : public DrawnText {
 public:
  using Measure = std::function<int(std::string_view)>;
  // `text` outlives this.
  LaidOutText(const std::string& text, std::vector<std::string_view> lines, int x, int y, int line_height,
              Measure width, Style style);

  Box CharacterBox(int offset) const override;
  std::vector<int> LineStarts() const override;
  Style TextStyle() const override { return style_; }

 private:
  // The byte of the text where the character at `offset` starts (the text's length past its end).
  std::size_t ByteOf(int offset) const;

  const std::string& text_;
  std::vector<std::string_view> lines_;
  int x_, y_, line_height_;
  Measure width_;
  Style style_;
};

}  // namespace platform
