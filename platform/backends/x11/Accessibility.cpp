#include "Accessibility.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <map>
#include <utility>
#include <vector>

namespace platform::x11 {
namespace {

// FLTK's loop, as the accessibility modules run on it.
class ToolkitLoop final : public EventLoop {
 public:
  void AddFd(int fd, int events, DescriptorCallback callback, void* data) override {
    if (events & kRead) Fl::add_fd(fd, FL_READ, callback, data);
    if (events & kWrite) Fl::add_fd(fd, FL_WRITE, callback, data);
  }
  void RemoveFd(int fd) override { Fl::remove_fd(fd); }
  void AddTimeout(double seconds, Callback callback, void* data) override { Fl::add_timeout(seconds, callback, data); }
  void RemoveTimeout(Callback callback, void* data) override { Fl::remove_timeout(callback, data); }
  void AddCheck(Callback callback, void* data) override { Fl::add_check(callback, data); }
  void RemoveCheck(Callback callback, void* data) override { Fl::remove_check(callback, data); }
};

// A toolkit widget: a window's place is asked of the X server, so it is where the server has it
// whatever a window manager did with it.
class ToolkitWidget final : public AccessibleWidget {
 public:
  explicit ToolkitWidget(Fl_Widget& widget) : widget_(widget) {}
  Box Bounds() const override {
    const bool is_top = widget_.top_window() == &widget_;
    return {is_top ? 0 : widget_.x(), is_top ? 0 : widget_.y(), widget_.w(), widget_.h()};
  }
  bool WindowOrigin(int& x, int& y) const override {
    Fl_Window* const top = widget_.top_window();
    if (top == nullptr) return false;
    x = top->x();
    y = top->y();
    if (top->shown() && fl_xid(top) != 0) {
      Window child = 0;
      XTranslateCoordinates(fl_display, fl_xid(top), RootWindow(fl_display, fl_screen), 0, 0, &x, &y, &child);
    }
    return true;
  }
  bool Showing() const override { return widget_.visible_r(); }

 private:
  Fl_Widget& widget_;
};

// What shows a message's text: the scrolling group that holds it, or the largest widget that is
// not the OK button (the stop mark beside it is smaller).
Fl_Widget& TextWidget(Fl_Window& message, const Fl_Widget& ok) {
  Fl_Widget* text = nullptr;
  for (int i = 0; i < message.children(); ++i) {
    Fl_Widget* const child = message.child(i);
    if (child == &ok) continue;
    if (text == nullptr || child->w() * child->h() > text->w() * text->h()) text = child;
  }
  return text != nullptr ? *text : message;
}

// What the key types, Latin-1 as UTF-8 (a screen reader is told it by the module's rules).
std::string KeyText(XKeyEvent& key, KeySym& symbol) {
  char latin1[32];
  const int length = XLookupString(&key, latin1, sizeof latin1, &symbol, nullptr);
  std::string text;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(latin1[i]);
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xc0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return text;
}

}  // namespace

// The program's windows as the toolkit has them, each widget told of once.
class Accessibility::Windows final : public AccessibleWindows {
 public:
  explicit Windows(Fl_Window& main_window) : main_window_(main_window) {}
  ~Windows() override {
    if (listener_) Fl::remove_system_handler(&Windows::Snoop);
  }

  const AccessibleWidget& Of(Fl_Widget& widget) const {
    std::unique_ptr<ToolkitWidget>& known = widgets_[&widget];
    if (!known) known = std::make_unique<ToolkitWidget>(widget);
    return *known;
  }
  void Forget(Fl_Widget& widget) { widgets_.erase(&widget); }
  const AccessibleWidget* Known(Fl_Widget* widget) const {
    const auto found = widgets_.find(widget);
    return found != widgets_.end() ? found->second.get() : nullptr;
  }

  EventLoop& Loop() override { return loop_; }
  std::string ToolkitName() const override { return "FLTK"; }
  std::string ToolkitVersion() const override { return "1.3"; }
  const AccessibleWidget& MainWindow() const override { return Of(main_window_); }
  std::string MainTitle() const override { return main_window_.label() != nullptr ? main_window_.label() : ""; }
  std::vector<Button> MainButtons() const override {
    std::vector<Button> buttons;
    for (int i = 0; i < main_window_.children(); ++i) {
      auto* const button = dynamic_cast<Fl_Button*>(main_window_.child(i));
      if (button == nullptr) continue;
      buttons.push_back({button->label() != nullptr ? button->label() : "", &Of(*button),
                         [button] { button->do_callback(); }});
    }
    return buttons;
  }
  bool MainWindowShown() const override { return main_window_.shown(); }
  const AccessibleWidget* FocusWindow() const override {
    Fl_Widget* const focus = Fl::focus();
    return focus != nullptr ? Known(focus->top_window()) : nullptr;
  }
  const AccessibleWidget* FocusWidget() const override { return Known(Fl::focus()); }
  // Through an FLTK system handler, which sees every event before the toolkit does: installed
  // only while a listener is.
  void WatchKeys(std::function<bool(const AccessibleKey&)> listener) override {
    if (listener_ && !listener) Fl::remove_system_handler(&Windows::Snoop);
    if (!listener_ && listener) Fl::add_system_handler(&Windows::Snoop, this);
    listener_ = std::move(listener);
  }

 private:
  static int Snoop(void* event, void* self) {
    auto& x_event = *static_cast<XEvent*>(event);
    if (x_event.type != KeyPress && x_event.type != KeyRelease) return 0;
    // Only keys the program receives: those reported to one of its windows.
    if (fl_find(x_event.xkey.window) == nullptr) return 0;
    KeySym symbol = NoSymbol;
    std::string text = KeyText(x_event.xkey, symbol);
    const AccessibleKey key{x_event.type == KeyPress, x_event.xkey.state, static_cast<unsigned int>(symbol),
                            std::move(text), x_event.xkey.keycode, static_cast<std::uint32_t>(x_event.xkey.time)};
    // A copy: a listener may end the watch as it is called.
    const std::function<bool(const AccessibleKey&)> listener = static_cast<Windows*>(self)->listener_;
    return listener && listener(key) ? 1 : 0;  // a consumed key is dropped before the toolkit sees it
  }

  Fl_Window& main_window_;
  ToolkitLoop loop_;
  mutable std::map<Fl_Widget*, std::unique_ptr<ToolkitWidget>> widgets_;  // made as they are asked for
  std::function<bool(const AccessibleKey&)> listener_;
};

Accessibility* Accessibility::current_ = nullptr;

Accessibility::Accessibility(std::string application_name, Fl_Window& main_window)
    : windows_(std::make_unique<Windows>(main_window)),
      support_(std::make_unique<AccessibilitySupport>(std::move(application_name), *windows_)) {
  current_ = this;
}

Accessibility::~Accessibility() {
  support_.reset();  // tells clients the windows are gone while they still exist
  if (current_ == this) current_ = nullptr;
}

void Accessibility::Start() { support_->Start(); }

void Accessibility::MessageOpened(Fl_Window& message, const std::string& text, const DrawnText& drawn, Fl_Widget& ok) {
  if (current_ == nullptr || !current_->support_->Watching()) return;
  Windows& windows = *current_->windows_;
  Fl_Widget& text_view = TextWidget(message, ok);
  current_->message_parts_ = {&message, &text_view, &ok};
  current_->support_->MessageOpened({&windows.Of(message), message.label() != nullptr ? message.label() : "", &text,
                                     &drawn, &windows.Of(text_view), &windows.Of(ok),
                                     ok.label() != nullptr ? ok.label() : "", [button = &ok] { button->do_callback(); }});
}

void Accessibility::MessageClosed(Fl_Window& message) {
  if (current_ == nullptr || !current_->support_->Watching()) return;
  const AccessibleWidget* const window = current_->windows_->Known(&message);
  if (window == nullptr) return;
  current_->support_->MessageClosed(*window);
  // The module reads the message's widgets no more (it answers "defunct" for them): they go.
  for (Fl_Widget* part : std::exchange(current_->message_parts_, {})) current_->windows_->Forget(*part);
}


}  // namespace platform::x11
