#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

// What becomes of an X protocol error: a failed request, as opposed to a lost connection.
//
// An error on a window the program no longer has is harmless: another client may destroy one
// of the program's windows, and requests about it (its back buffer, the text drawing's Render
// picture on it) are then already on their way. The toolkit hears of the destruction as of the
// close box (a message counts as dismissed, the main window as closed) and the program goes on.
// An error on a window of another client is harmless too: the program writes to one only when
// that client asks (the answer to a selection request, a drag's status), and the client may have
// gone meanwhile. So is a failed request to take the keyboard focus: the focus is a
// courtesy to the user, and the window may be unmapped by then.
//
// Any other error ends the program: one line on standard error naming the request and the
// error, and status 1. Xlib's own report would take half a dozen lines and end it the same way.
class ProtocolErrors {
 public:
  // From the first request on; `program` and `display_name` go into the line.
  static void Install(Display* display, const char* program, const char* display_name);
};

}  // namespace platform::x11
