/*
 * Describes the program's Wayland windows to the accessibility support through views that work out
 * their place each time they are asked, so a resize or a scroll needs no notice here. The main
 * window's views live as long as the object, while a message's are made in MessageOpened and
 * dropped in MessageClosed; while the program has the keyboard, the last open message answers for
 * the focus ahead of the main window. Actions run the other way, from the support through stored
 * callbacks to the windows, and keys reach its listener through the connection's key watch.
 */
#include "Accessibility.h"

#include <algorithm>
#include <functional>

#include "Connection.h"
#include "MainWindow.h"
#include "MessageWindow.h"

namespace platform::wayland {

// One part of a window: where it is in the window, showing while the window is.
class Accessibility::View final : public AccessibleWidget {
 public:
  // The window is held by reference, and `bounds` may refer to it too, so a view must go before
  // its window does.
  View(const Toplevel& window, std::function<Box()> bounds) : window_(window), bounds_(std::move(bounds)) {}
  Box Bounds() const override { return bounds_(); }
  // False, with both arguments left as they were: a caller must not read them.
  bool WindowOrigin(int&, int&) const override { return false; }
  bool Showing() const override { return window_.shown(); }

 private:
  const Toplevel& window_;
  std::function<Box()> bounds_;
};

// Where a message draws its text: the lines as laid out, from the view's corner, moved up by as
// far as the text is scrolled.
class Accessibility::MessageText final : public DrawnText {
 public:
  explicit MessageText(const MessageWindow& message) : message_(message) {}
  Box CharacterBox(int offset) const override { return Laid().CharacterBox(offset); }
  std::vector<int> LineStarts() const override { return Laid().LineStarts(); }
  // The size is turned from pixels into points at 96 pixels to the inch: 16 pixels are 16 * 72 /
  // 96 = 12 points.
  Style TextStyle() const override {
    // The message's font, black on the windows' grey (Drawing.cpp).
    return {"Sans", message_.font().pixels() * 72.0 / 96.0, 400, {0, 0, 0}, {0xbf, 0xbf, 0xbf}};
  }

 private:
  // Built anew for each question, so it follows the scrolling: with text_y 20 and an offset of 50,
  // the first line starts at -30.
  LaidOutText Laid() const {
    const TextFont& font = message_.font();
    return LaidOutText(message_.text(), message_.lines(), message_.text_x(), message_.text_y() - message_.scroll_offset(),
                       font.LineHeight(), [&font](std::string_view piece) { return font.Width(piece); }, {});
  }

  const MessageWindow& message_;
};

namespace {

std::function<AccessibleWidget::Box()> Whole(const Toplevel& window) {
  return [&window] { return AccessibleWidget::Box{0, 0, window.width(), window.height()}; };
}

}  // namespace

Accessibility::Accessibility(const std::string& application_name, Connection& connection, wayland::MainWindow& main_window)
    : connection_(connection),
      main_window_(main_window),
      main_view_(std::make_unique<View>(main_window, Whole(main_window))) {
  // The views stand in the order of the layout's buttons, and MainButtons and FocusWidget find
  // them by that index. Each refers to the layout's own entry, which must stay in place as long as
  // the view.
  for (const ButtonLayout& button : main_window.layout().buttons)
    button_views_.push_back(std::make_unique<View>(main_window, [&button] {
      return AccessibleWidget::Box{button.left, button.top, button.width, button.height};
    }));
  // Made last, since it is handed this object and may only ask it about views that exist.
  support_ = std::make_unique<AccessibilitySupport>(application_name, *this);
}

Accessibility::~Accessibility() {
  support_.reset();  // tells clients the windows are gone while they still exist
  // The watch set by WatchKeys holds `this`, so it must not outlive the object.
  connection_.SetKeyWatch(nullptr);
}

void Accessibility::Start() { support_->Start(); }

void Accessibility::MessageOpened(MessageWindow& message, const std::string& title) {
  // With nobody watching no views are made, and MessageClosed later finds nothing to remove.
  if (!support_->Watching()) return;
  auto added = std::make_unique<Message>();
  Message& opened = *added;
  opened.shown = &message;
  opened.window = std::make_unique<View>(message, Whole(message));
  opened.text_view = std::make_unique<View>(message, [&message] {
    // The view it scrolls in, or where it does not scroll, its lines above OK, as far as the
    // window's foot lets them show.
    if (message.view_height() > 0)
      return AccessibleWidget::Box{message.text_x(), message.text_y(), message.view_width(), message.view_height()};
    int widest = 0;
    for (const std::string_view line : message.lines()) widest = std::max(widest, message.font().Width(line));
    int ok_x = 0, ok_y = 0, ok_w = 0, ok_h = 0;
    message.OkBox(ok_x, ok_y, ok_w, ok_h);
    const int lines_h = static_cast<int>(message.lines().size()) * message.font().LineHeight();
    // The height stops at the OK button: ten lines of 20 are 200, but with text_y 30 and the
    // button at 180 only 150 count. A button above the text gives 0, not a negative height.
    return AccessibleWidget::Box{message.text_x(), message.text_y(), widest,
                                 std::max(0, std::min(lines_h, ok_y - message.text_y()))};
  });
  opened.ok = std::make_unique<View>(message, [&message] {
    AccessibleWidget::Box box{};
    message.OkBox(box.x, box.y, box.w, box.h);
    return box;
  });
  opened.drawn = std::make_unique<MessageText>(message);
  // Listed before the support hears of it, so that FocusWindow already answers with this message
  // if asked during the call.
  messages_.push_back(std::move(added));
  support_->MessageOpened({opened.window.get(), title, &message.text(), opened.drawn.get(),
                           opened.text_view.get(), opened.ok.get(), "OK", [&message] { message.Dismiss(); }});
}

void Accessibility::MessageClosed(MessageWindow& message) {
  const auto found = std::find_if(messages_.begin(), messages_.end(),
                                  [&](const std::unique_ptr<Message>& each) { return each->shown == &message; });
  if (found == messages_.end()) return;
  // The support is told first, while the views it was given still exist; erasing the entry
  // destroys them.
  support_->MessageClosed(*(*found)->window);
  // The module reads the message no more: it answers "defunct" for what spoke for it.
  messages_.erase(found);
}

EventLoop& Accessibility::Loop() { return connection_.sources(); }

const AccessibleWidget& Accessibility::MainWindow() const { return *main_view_; }

std::string Accessibility::ToolkitVersion() const { return ARRAYS_VERSION; }

std::string Accessibility::MainTitle() const { return main_window_.layout().caption; }

std::vector<AccessibleWindows::Button> Accessibility::MainButtons() const {
  std::vector<Button> buttons;
  const auto& layout = main_window_.layout().buttons;
  for (std::size_t i = 0; i < layout.size(); ++i)
    buttons.push_back({layout[i].caption, button_views_[i].get(),
                       [this, i] { main_window_.Press(static_cast<int>(i)); }});
  return buttons;
}

bool Accessibility::MainWindowShown() const { return main_window_.shown(); }

const AccessibleWidget* Accessibility::FocusWindow() const {
  const Toplevel* const keyboard = connection_.KeyboardWindow();
  if (keyboard == nullptr) return nullptr;
  // While a message is open it takes every key, whichever of the program's windows has them.
  if (!messages_.empty()) return messages_.back()->window.get();
  return keyboard == &main_window_ ? main_view_.get() : nullptr;
}

const AccessibleWidget* Accessibility::FocusWidget() const {
  const AccessibleWidget* const window = FocusWindow();
  if (window == nullptr) return nullptr;
  if (!messages_.empty()) return messages_.back()->ok.get();
  const int focus = main_window_.focus();
  // A focus index that fits no button means that no widget has the focus.
  return focus >= 0 && focus < static_cast<int>(button_views_.size()) ? button_views_[focus].get() : nullptr;
}

void Accessibility::WatchKeys(std::function<bool(const AccessibleKey&)> listener) {
  if (!listener) return connection_.SetKeyWatch(nullptr);
  connection_.SetKeyWatch([this, listener = std::move(listener)](const KeyEvent& event, std::uint32_t code,
                                                                  std::uint32_t time) {
    // The listener's answer goes back to the connection, which keeps the key from the program when
    // it is true. Key codes are told as XKB counts them, 8 above evdev's: 30 becomes 38.
    return listener({event.pressed, connection_.ModifierMask(), event.symbol, connection_.KeyText(code), code + 8, time});
  });
}

}  // namespace platform::wayland
