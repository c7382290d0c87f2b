#include "MainWindow.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include "PushButton.h"

namespace platform::x11 {

MainWindow::MainWindow(const WindowLayout& layout, const std::string& window_class,
                       std::function<void()> after_first_paint)
    // The layout's size is the client area: on X11 the frame is the window manager's.
    : Fl_Double_Window(layout.left, layout.top, layout.width, layout.height),
      window_class_(window_class),
      on_close_(layout.on_close),
      after_first_paint_(std::move(after_first_paint)) {
  copy_label(layout.caption.c_str());
  xclass(window_class_.c_str());  // WM_CLASS (name, Name): ("arrays", "Arrays")
  // FLTK's font slot for the form's font; fontconfig picks the nearest installed family. The
  // toolkit keeps the name's pointer, not a copy: it must outlive the window.
  static std::string font_name;
  font_name = " " + layout.font_name;
  Fl::set_font(FL_FREE_FONT, font_name.c_str());
  for (const ButtonLayout& button : layout.buttons) {
    // Children in tab order: keyboard focus moves through them in that order.
    auto* widget = new PushButton(button.left, button.top, button.width, button.height, button.caption.c_str(),
                                  button.on_click);  // owned by this window, which deletes its children
    widget->labelfont(FL_FREE_FONT);
    widget->labelsize(layout.font_pixels);
  }
  end();
  // Buttons keep their place at the top left when the window is resized.
  resizable(nullptr);
  size_range(1, 1);
  callback(&MainWindow::CloseRequested, this);
  Fl::add_system_handler(&MainWindow::WatchCloseRequests, this);
}

void MainWindow::draw() {
  Fl_Double_Window::draw();
  if (painted_) return;
  painted_ = true;
  // Drawing happens inside the toolkit's flush, which sends the picture to the server as it
  // ends; an idle callback runs at the next turn of the event loop, after that.
  if (after_first_paint_) Fl::add_idle(&MainWindow::RunAfterFirstPaint, this);
}

void MainWindow::RunAfterFirstPaint(void* self) {
  auto& window = *static_cast<MainWindow*>(self);
  Fl::remove_idle(&MainWindow::RunAfterFirstPaint, self);
  window.after_first_paint_();
}

MainWindow::~MainWindow() {
  Fl::remove_system_handler(&MainWindow::WatchCloseRequests);
  Fl::remove_idle(&MainWindow::RunAfterFirstPaint, this);
}

int MainWindow::WatchCloseRequests(void* event, void* self) {
  auto& window = *static_cast<MainWindow*>(self);
  // While a message is open the toolkit drops a close request to any other window, and puts a
  // destroyed one up again. The program is asked to end: the form decides, as for the close box.
  // Otherwise the toolkit passes the request on itself.
  if (Fl::modal() == nullptr || Fl::modal() == &window || !window.shown()) return 0;
  const XEvent& x_event = *static_cast<const XEvent*>(event);
  const Window own = fl_xid(&window);
  bool close = x_event.type == DestroyNotify && x_event.xdestroywindow.window == own;
  if (x_event.type == ClientMessage && x_event.xclient.window == own && x_event.xclient.format == 32) {
    // Interned by the toolkit already: Xlib answers these from its cache, without a round trip.
    static const Atom protocols = XInternAtom(fl_display, "WM_PROTOCOLS", False);
    static const Atom delete_window = XInternAtom(fl_display, "WM_DELETE_WINDOW", False);
    close = x_event.xclient.message_type == protocols && static_cast<Atom>(x_event.xclient.data.l[0]) == delete_window;
  }
  if (!close) return 0;
  // A copy: closing may let the window go.
  const std::function<void()> on_close = window.on_close_;
  if (on_close) on_close();
  return 1;
}

void MainWindow::CloseRequested(Fl_Widget*, void* self) {
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  auto& window = *static_cast<MainWindow*>(self);
  if (window.on_close_) window.on_close_();
}

}  // namespace platform::x11
