// Destroys a window of another program, as any client of the X server may: the program then
// meets errors on a window it thought it still had.
// Usage: x_destroy WINDOW-ID (on the display that DISPLAY names)
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* name = std::getenv("DISPLAY");
  if (argc != 2 || name == nullptr) {
    std::fprintf(stderr, "usage: DISPLAY=... x_destroy WINDOW-ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    std::fprintf(stderr, "x_destroy: cannot open the display \"%s\"\n", name);
    return 1;
  }
  XDestroyWindow(display, std::strtoul(argv[1], nullptr, 0));
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
