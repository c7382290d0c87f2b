// An XSETTINGS manager as a desktop runs one (gnome-settings-daemon, xsettingsd): owns the
// screen's _XSETTINGS_S<screen> selection with a window of its own whose _XSETTINGS_SETTINGS
// property holds the bytes given, announces itself with the MANAGER message on the root window,
// says "ready" on standard output and keeps the selection until it is killed or loses it.
// The bytes are given as they are, in hex, so that a test can write a malformed property too.
// Usage: DISPLAY=... x_settings_owner HEX-BYTES
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: DISPLAY=... x_settings_owner HEX-BYTES\n");
    return 2;
  }
  const std::string hex = argv[1];
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_settings_owner: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const std::string selection_name = "_XSETTINGS_S" + std::to_string(screen);
  const Atom selection = XInternAtom(display, selection_name.c_str(), False);
  const Atom settings = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
  const Atom manager = XInternAtom(display, "MANAGER", False);
  const Window window = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
  XChangeProperty(display, window, settings, settings, 8, PropModeReplace, bytes.data(),
                  static_cast<int>(bytes.size()));
  XSelectInput(display, window, StructureNotifyMask);
  XSetSelectionOwner(display, selection, window, CurrentTime);
  if (XGetSelectionOwner(display, selection) != window) {
    std::fprintf(stderr, "x_settings_owner: another client owns %s\n", selection_name.c_str());
    return 1;
  }
  XEvent announce{};
  announce.xclient.type = ClientMessage;
  announce.xclient.window = root;
  announce.xclient.message_type = manager;
  announce.xclient.format = 32;
  announce.xclient.data.l[0] = CurrentTime;
  announce.xclient.data.l[1] = static_cast<long>(selection);
  announce.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display, root, False, StructureNotifyMask, &announce);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear) return 0;
  }
}
