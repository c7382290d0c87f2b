// A client that asks the program for something and is gone before the answer comes, as
// clipboard managers and short-lived readers are: the program's answer then goes to a window that
// no longer exists.
// Usage: x_vanish clipboard             asks the owner of CLIPBOARD for its text
//        x_vanish drag WINDOW-ID        starts a drag of text over WINDOW-ID, which answers it
// (on the display that DISPLAY names). Each window is destroyed right after the request, in the
// same flush: the server has it gone before the program reads the request.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void SendDnd(Display* display, Window target, Window source, const char* type, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = target;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(source);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
}

}  // namespace

int main(int argc, char** argv) {
  const char* name = std::getenv("DISPLAY");
  const bool clipboard = argc == 2 && std::strcmp(argv[1], "clipboard") == 0;
  const bool drag = argc == 3 && std::strcmp(argv[1], "drag") == 0;
  if (name == nullptr || (!clipboard && !drag)) {
    std::fprintf(stderr, "usage: DISPLAY=... x_vanish clipboard | drag WINDOW-ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    std::fprintf(stderr, "x_vanish: cannot open the display \"%s\"\n", name);
    return 1;
  }
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  if (clipboard) {
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, "UTF8_STRING", False),
                      XInternAtom(display, "X_VANISH", False), window, CurrentTime);
  } else {
    const Window target = std::strtoul(argv[2], nullptr, 0);
    const Atom text = XInternAtom(display, "text/plain", False);
    // Version 5, one type; then a position in the middle of the screen, which the target answers
    // with its status, sent to the source window.
    SendDnd(display, target, window, "XdndEnter", 5L << 24, static_cast<long>(text), 0, 0);
    const int x = DisplayWidth(display, DefaultScreen(display)) / 2;
    const int y = DisplayHeight(display, DefaultScreen(display)) / 2;
    SendDnd(display, target, window, "XdndPosition", 0, static_cast<long>(x) << 16 | y, CurrentTime,
            static_cast<long>(XInternAtom(display, "XdndActionCopy", False)));
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);  // flushes: the requests and the destruction go out together
  return 0;
}
