#include <FL/Enumerations.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// This file interposes Xlib's XGetWindowProperty (see below), relying on FLTK 1.3 reading the
// root window's _NET_WORKAREA through it, as four 32-bit values, without checking what came back,
// and on the toolkit's library being searched after this one. Another version may have changed
// either, silently: the build stops there until they are checked.
#if FL_MAJOR_VERSION != 1 || FL_MINOR_VERSION != 3
#error "WorkArea.cpp was written for FLTK 1.3: re-check that it still reads _NET_WORKAREA with XGetWindowProperty, unchecked, then the version here"
#endif

#include "XlibFunction.h"

namespace {

// The _NET_WORKAREA atom of the display last asked about (the program has one display). It is
// among the atoms interned as the toolkit starts, so asking for it costs no round trip.
Atom WorkAreaAtom(Display* display) {
  static Display* known = nullptr;
  static Atom atom = None;
  if (display != known) {
    atom = XInternAtom(display, "_NET_WORKAREA", True);
    known = display;
  }
  return atom;
}

}  // namespace

// The work area is a property of the root window that any client on the display may set, to
// anything. The toolkit reads it (as the display opens, whenever it changes, and when a message
// asks for the usable part of the screen) as four 32-bit values without looking at what it got:
// a property of 8-bit items, or of fewer than four values, had it read past the end of what Xlib
// handed it. This interposes Xlib's function (found first, as XOpenIM in ToolkitStart.cpp is):
// a work area that is not four or more 32-bit cardinals reads as no work area at all, which the
// toolkit and the message take as the whole screen.
extern "C" __attribute__((visibility("default"))) int XGetWindowProperty(
    Display* display, Window window, Atom property, long offset, long length, Bool remove, Atom wanted_type,
    Atom* type, int* format, unsigned long* items, unsigned long* bytes_after, unsigned char** value) {
  using Function = int(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                       unsigned char**);
  static auto* const get = platform::x11::XlibFunction<Function>("XGetWindowProperty");
  const int status = get(display, window, property, offset, length, remove, wanted_type, type, format, items,
                         bytes_after, value);
  if (status != Success || property == None || property != WorkAreaAtom(display)) return status;
  const bool believable = *type == XA_CARDINAL && *format == 32 && *items >= 4 && *value != nullptr;
  if (believable) return status;
  if (*value != nullptr) XFree(*value);
  *value = nullptr;
  *type = None;
  *format = 0;
  *items = 0;
  *bytes_after = 0;
  return Success;
}
