/*
 * Lays a form out, scales the result to a screen density and strips the button commands; the
 * main-form variant first builds a temporary TForm1 and fills it from its description resource.
 */
#include "FormPlaces.h"

#include "FormLayout.h"
#include "Unit1.h"
#include "platform/WindowDescription.h"
#include "platform/seam/TextLayout.h"

namespace places {

platform::WindowLayout FormOnScreen(TForm& form, int pixels_per_inch) {
  platform::WindowLayout layout = platform::ScaledLayout(platform::LayOutForm(form), pixels_per_inch);
  for (platform::ButtonLayout& button : layout.buttons) button.on_click = nullptr;
  return layout;
}

platform::WindowLayout MainFormOnScreen(int pixels_per_inch) {
  TForm1 form(nullptr);
  platform::ReadDescriptionResource(form);
  return FormOnScreen(form, pixels_per_inch);
}

// Integer division rounds down: left 10 and width 25 give 22.
int CentreX(const platform::ButtonLayout& button) { return button.left + button.width / 2; }
int CentreY(const platform::ButtonLayout& button) { return button.top + button.height / 2; }

}  // namespace places
