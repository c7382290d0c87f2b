#pragma once

#include "platform/seam/Backend.h"

class TForm;

namespace places {

// Where `form`'s window and buttons land on a screen of `pixels_per_inch`: the layout the forms
// layer hands a backend (LayOutForm), scaled by the rule every backend scales it with
// (ScaledLayout). The one source of places for the tests and benchmarks that click. The
// buttons' commands are left out: the layout outlives nothing it would click.
platform::WindowLayout FormOnScreen(TForm& form, int pixels_per_inch);

// The same for the program's main window (TForm1, from the description compiled into it).
platform::WindowLayout MainFormOnScreen(int pixels_per_inch);

// The middle of a button, where a person clicks it.
int CentreX(const platform::ButtonLayout& button);
int CentreY(const platform::ButtonLayout& button);

}  // namespace places
