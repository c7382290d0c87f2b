#include "FormLayout.h"

#include <algorithm>
#include <cstdlib>

#include "platform/TButton.h"
#include "platform/TForm.h"

namespace platform {

std::vector<TButton*> ButtonsInTabOrder(const TForm& form) {
  std::vector<TControl*> by_tab_order = form.Controls();
  std::stable_sort(by_tab_order.begin(), by_tab_order.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder < b->TabOrder; });
  std::vector<TButton*> buttons;
  for (TControl* control : by_tab_order)
    if (auto* button = dynamic_cast<TButton*>(control)) buttons.push_back(button);
  return buttons;
}

WindowLayout LayOutForm(TForm& form) {
  WindowLayout layout{};
  layout.left = form.Left;
  layout.top = form.Top;
  // Width and Height: the window's size, which each backend applies by its platform's rule
  // (see WindowLayout).
  layout.width = form.Width;
  layout.height = form.Height;
  layout.pixels_per_inch = form.PixelsPerInch;
  layout.caption = form.Caption.c_str();
  layout.font_name = form.Font.Name.c_str();
  // A negative Font.Height is the character height, a positive one includes the leading;
  // either way its size is the text's. Without one, the form's TextHeight, else the default.
  layout.font_pixels = form.Font.Height != 0 ? std::abs(form.Font.Height) : form.TextHeight;
  for (TButton* button : ButtonsInTabOrder(form))
    layout.buttons.push_back({button->Left, button->Top, button->Width, button->Height, button->Caption.c_str(),
                              [button] { button->Click(); }});
  return layout;
}

}  // namespace platform
