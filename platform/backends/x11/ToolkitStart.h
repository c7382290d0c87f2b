#pragma once

#include <X11/Xlib.h>

#include "DesktopColours.h"

namespace platform::x11 {

// Opens the toolkit on a connected display, leaving out the start-up work this program never
// uses: the compose table, one round trip per atom, and the toolkit's preference files (which
// it would also rewrite). What each skips, and why that is safe here, is said where it is done.
// The desktop's colours are asked for on the way (their first step, and its atoms interned with
// the toolkit's); the caller continues them.
void OpenToolkit(Display* display, DesktopColours& colours);

}  // namespace platform::x11
