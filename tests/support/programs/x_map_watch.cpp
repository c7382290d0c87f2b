// The least window manager: it takes the map requests of top-level windows, says for each the
// window's _NET_WM_WINDOW_TYPE as it stands at that moment (what a real window manager reads to
// decide which buttons a frame gets), then maps the window.
// Usage: x_map_watch (on the display that DISPLAY names); one line a request on standard output,
// "WINDOW-ID TYPE" (TYPE the atom's name, or "none"). Ends when the display goes away.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main() {
  const char* name = std::getenv("DISPLAY");
  Display* display = name != nullptr ? XOpenDisplay(name) : nullptr;
  if (display == nullptr) {
    std::fprintf(stderr, "x_map_watch: cannot open the display\n");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ConfigureRequest) {
      const XConfigureRequestEvent& request = event.xconfigurerequest;
      XWindowChanges changes{request.x, request.y, request.width, request.height, request.border_width,
                             request.above, request.detail};
      XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
      continue;
    }
    if (event.type != MapRequest) continue;
    const Window window = event.xmaprequest.window;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    const char* shown = "none";
    char* atom_name = nullptr;
    if (XGetWindowProperty(display, window, type, 0, 1, False, XA_ATOM, &actual, &format, &count, &after, &value) ==
            Success &&
        value != nullptr && count == 1) {
      atom_name = XGetAtomName(display, *reinterpret_cast<Atom*>(value));
      if (atom_name != nullptr) shown = atom_name;
    }
    std::printf("0x%lx %s\n", window, shown);
    std::fflush(stdout);
    if (atom_name != nullptr) XFree(atom_name);
    if (value != nullptr) XFree(value);
    XMapWindow(display, window);
  }
}
