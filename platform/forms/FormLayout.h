#pragma once

#include <vector>

#include "platform/seam/Backend.h"

class TButton;
class TForm;

namespace platform {

// What a backend is to show for `form`, as its description gives it: sizes and places in the
// pixels of the form's PixelsPerInch, the window at the form's Left and Top, the buttons in tab
// order, each clicking its TButton, and the text size from the font (0 when the form names
// none). The backend scales it to its screen (ScaledLayout).
WindowLayout LayOutForm(TForm& form);

// The form's buttons in tab order (equal TabOrders in the description's order): the order
// LayOutForm lists them in.
std::vector<TButton*> ButtonsInTabOrder(const TForm& form);

}  // namespace platform
