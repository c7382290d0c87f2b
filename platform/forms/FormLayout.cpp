#include "FormLayout.h"

#include <algorithm>
#include <cstdlib>

#include "platform/TButton.h"
#include "platform/TForm.h"
#include "platform/seam/TextLayout.h"

namespace platform {

WindowLayout LayOutForm(TForm& form, int screen_pixels_per_inch) {
  // The description was made at PixelsPerInch: sizes, and places inside the window, follow the
  // screen's density. Left and Top stay as they are: they place the window on the screen.
  const auto scaled = [&](int value) { return Scale(value, screen_pixels_per_inch, form.PixelsPerInch); };

  WindowLayout layout{};
  layout.left = form.Left;
  layout.top = form.Top;
  // Width and Height: the window's size, which each backend applies by its platform's rule
  // (see WindowLayout).
  layout.width = scaled(form.Width);
  layout.height = scaled(form.Height);
  layout.caption = form.Caption.c_str();
  layout.font_name = form.Font.Name.c_str();
  // A negative Font.Height is the character height, a positive one includes the leading;
  // either way its size is the text's. Without one, the form's TextHeight, else the default.
  layout.font_pixels = form.Font.Height != 0 ? scaled(std::abs(form.Font.Height))
                       : form.TextHeight != 0 ? scaled(form.TextHeight)
                                              : ScaleFrom96(kDefaultTextPixels, screen_pixels_per_inch);

  std::vector<TControl*> by_tab_order = form.Controls();
  std::stable_sort(by_tab_order.begin(), by_tab_order.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder < b->TabOrder; });
  for (TControl* control : by_tab_order) {
    auto* button = dynamic_cast<TButton*>(control);
    if (button == nullptr) continue;
    layout.buttons.push_back({scaled(button->Left), scaled(button->Top), scaled(button->Width),
                              scaled(button->Height), button->Caption.c_str(), [button] { button->Click(); }});
  }
  return layout;
}

}  // namespace platform
