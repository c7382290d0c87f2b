// Asks a window to close as a window manager's close box does: a WM_DELETE_WINDOW message.
// Usage: x_close WINDOW-ID (on the display that DISPLAY names)
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "XDriver.h"

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (argc != 2 || display == nullptr) {
    std::fprintf(stderr, "usage: DISPLAY=... x_close WINDOW-ID\n");
    return 2;
  }
  try {
    xdrive::XDriver(display).Close(std::strtoul(argv[1], nullptr, 0));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "x_close: %s\n", failure.what());
    return 1;
  }
  return 0;
}
