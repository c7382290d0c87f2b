#pragma once

#include "platform/seam/Backend.h"

class TForm;

namespace platform {

// What a backend is to show for `form` on a screen of `screen_pixels_per_inch`: the window size
// and every control scaled from the form's PixelsPerInch, the window at the form's Left and
// Top, the buttons in tab order, each clicking its TButton, and the text size from the font.
WindowLayout LayOutForm(TForm& form, int screen_pixels_per_inch);

}  // namespace platform
