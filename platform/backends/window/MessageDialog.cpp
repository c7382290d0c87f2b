#include "MessageDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Scroll.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/seam/TextLayout.h"

namespace platform {
namespace {

constexpr int kDismissKeys[] = {FL_Enter, FL_KP_Enter, ' ', FL_Escape};
constexpr Fl_Font kTextFont = FL_HELVETICA;
// The dialogs being shown, innermost last: a key's release ends its hold in all of them.
std::vector<MessageDialog*> open_dialogs;

// The wrapped text, drawn as it is: no '@' symbols, no '&' marks.
class TextView : public Fl_Widget {
 public:
  TextView(int x, int y, int w, int h, std::vector<std::string_view> lines, int size, int line_height)
      : Fl_Widget(x, y, w, h), lines_(std::move(lines)), size_(size), line_height_(line_height) {}
  void draw() override {
    fl_font(kTextFont, size_);
    fl_color(FL_FOREGROUND_COLOR);
    const int ascent = line_height_ - fl_descent();
    for (std::size_t i = 0; i < lines_.size(); ++i)
      fl_draw(lines_[i].data(), static_cast<int>(lines_[i].size()), x(), y() + static_cast<int>(i) * line_height_ + ascent);
  }

 private:
  std::vector<std::string_view> lines_;
  int size_;
  int line_height_;
};

// A red disc with a white cross: this message reports a failure.
class StopMark : public Fl_Widget {
 public:
  StopMark(int x, int y, int size) : Fl_Widget(x, y, size, size) {}
  void draw() override {
    fl_color(FL_RED);
    fl_pie(x(), y(), w(), h(), 0, 360);
    fl_color(FL_WHITE);
    fl_line_style(FL_SOLID, std::max(2, w() / 8));
    const int inset = w() * 3 / 10;
    fl_line(x() + inset, y() + inset, x() + w() - inset, y() + h() - inset);
    fl_line(x() + w() - inset, y() + inset, x() + inset, y() + h() - inset);
    fl_line_style(0);
  }
};

}  // namespace

MessageDialog::MessageDialog(const std::string& title, const std::string& window_class, const std::string& text,
                             bool error, const Fl_Window* over, int pixels_per_inch)
    : Fl_Double_Window(100, 100), title_(title), window_class_(window_class), text_(text) {
  const auto px = [pixels_per_inch](int at96) { return ScaleFrom96(at96, pixels_per_inch); };
  const int margin = px(12);
  const int text_size = px(kDefaultTextPixels);
  const int button_w = px(88);
  const int button_h = px(28);
  const int mark = error ? px(32) : 0;
  const int mark_gap = error ? margin : 0;

  // The work area of the monitor that holds the window the message is for.
  int sx = 0, sy = 0, sw = 0, sh = 0;
  if (over != nullptr) {
    Fl::screen_work_area(sx, sy, sw, sh, over->x() + over->w() / 2, over->y() + over->h() / 2);
  } else {
    Fl::screen_work_area(sx, sy, sw, sh);
  }

  fl_font(kTextFont, text_size);
  const int line_height = fl_height();
  const int max_text_w = std::max(px(200), std::min(sw - 2 * margin - mark - mark_gap - px(24), std::max(px(480), sw / 2)));
  std::vector<std::string_view> lines = WrapText(text_, max_text_w, [](std::string_view piece) {
    return static_cast<int>(std::ceil(fl_width(piece.data(), static_cast<int>(piece.size()))));
  });
  int text_w = 0;
  for (const auto& line : lines) text_w = std::max(text_w, static_cast<int>(fl_width(line.data(), static_cast<int>(line.size()))) + 1);
  const int text_h = static_cast<int>(lines.size()) * line_height;

  const int content_w = std::max({text_w + mark + mark_gap, button_w, px(160)});
  const int full_h = margin + std::max(text_h, mark) + margin + button_h + margin;
  const int h_total = std::min(full_h, sh);
  const int scroll_w = h_total < full_h ? Fl::scrollbar_size() : 0;
  const int w_total = std::min(content_w + 2 * margin + scroll_w, sw);
  size(w_total, h_total);
  position(sx + (sw - w_total) / 2, sy + (sh - h_total) / 2);

  begin();
  if (error) new StopMark(margin, margin, mark);  // children are owned and deleted by the window
  const int view_x = margin + mark + mark_gap;
  const int view_h = h_total - button_h - 3 * margin;
  if (scroll_w != 0) {
    // Too tall for the screen: the text scrolls, the OK button stays in view.
    auto* scroll = new Fl_Scroll(view_x, margin, w_total - view_x - margin / 2, view_h);
    scroll->type(Fl_Scroll::VERTICAL_ALWAYS);
    scroll->box(FL_NO_BOX);
    new TextView(view_x, margin, text_w, text_h, std::move(lines), text_size, line_height);
    scroll->end();
  } else {
    new TextView(view_x, margin + std::max(0, (mark - text_h) / 2), text_w, text_h, std::move(lines), text_size,
                 line_height);
  }
  auto* ok = new Fl_Button((w_total - button_w) / 2, h_total - margin - button_h, button_w, button_h, "OK");
  ok->clear_visible_focus();  // keys go to the dialog, which knows which of them may dismiss it
  ok->callback(&MessageDialog::Dismissed, this);
  end();

  label(title_.c_str());
  xclass(window_class_.c_str());
  set_modal();
  callback(&MessageDialog::Dismissed, this);  // the close box, and Escape
}

void MessageDialog::Run() {
  for (const int key : kDismissKeys)
    if (Fl::get_key(key)) held_keys_.push_back(key);
  Fl_Widget* const had_focus = Fl::focus();
  open_dialogs.push_back(this);
  show();
  take_focus();
  while (!dismissed_ && shown()) Fl::wait();
  hide();
  if (had_focus != nullptr && had_focus->window() != nullptr && had_focus->window()->shown()) had_focus->take_focus();
}

bool MessageDialog::IsDismissKey(int key) const {
  return std::find(std::begin(kDismissKeys), std::end(kDismissKeys), key) != std::end(kDismissKeys);
}

int MessageDialog::handle(int event) {
  const int key = Fl::event_key();
  // Keys typed into the program's other windows reach the modal dialog; they must not act on it.
  // Their releases still count: a key held when the dialog opened is let go of anywhere.
  const bool key_press = event == FL_KEYBOARD || event == FL_SHORTCUT;
  if (key_press && fl_xevent != nullptr && shown() && fl_xevent->xany.window != fl_xid(this)) return 1;
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;  // the dialog itself takes the keyboard, so that it sees every press and release
    case FL_KEYUP:
      // A release ends a key's hold: automatic repeats send presses only (see WindowBackend).
      std::erase(held_keys_, key);
      return IsDismissKey(key) ? 1 : Fl_Double_Window::handle(event);
    case FL_KEYBOARD:
    case FL_SHORTCUT: {
      const bool control = (Fl::event_state() & FL_CTRL) != 0;
      if (control && (key == 'c' || key == FL_Insert)) {
        Fl::copy(text_.data(), static_cast<int>(text_.size()), 1);
        return 1;
      }
      if (IsDismissKey(key) && !control) {
        if (std::find(held_keys_.begin(), held_keys_.end(), key) == held_keys_.end()) dismissed_ = true;
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return Fl_Double_Window::handle(event);
}

void MessageDialog::Dismissed(Fl_Widget*, void* self) { static_cast<MessageDialog*>(self)->dismissed_ = true; }

MessageDialog::~MessageDialog() { std::erase(open_dialogs, this); }

void MessageDialog::KeyReleased(int key) {
  for (MessageDialog* dialog : open_dialogs) std::erase(dialog->held_keys_, key);
}

}  // namespace platform
