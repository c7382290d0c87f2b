#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

// Opens the toolkit on a connected display, leaving out the start-up work this program never
// uses: the compose table, one round trip per atom, and the toolkit's preference files (which
// it would also rewrite). What each skips, and why that is safe here, is said where it is done.
void OpenToolkit(Display* display);

}  // namespace platform::x11
