#include "MessageDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Scroll.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// This file interposes Xlib's XMapWindow and XMapRaised (see below), relying on FLTK 1.3
// mapping a new window through one of them and on its library being searched after this one.
// Another version may have changed either, silently: the build stops there until they are checked.
#if FL_MAJOR_VERSION != 1 || FL_MINOR_VERSION != 3
#error "MessageDialog.cpp was written for FLTK 1.3: re-check that Fl_Window::show maps a new window with XMapWindow or XMapRaised, then the version here"
#endif

#include "Accessibility.h"
#include "ColourScheme.h"
#include "DefaultButton.h"
#include "DisplayConnection.h"
#include "MessageText.h"
#include "XlibFunction.h"
#include "platform/seam/MessageLayout.h"

namespace platform::x11 {
namespace {

constexpr int kDismissKeys[] = {FL_Enter, FL_KP_Enter, ' ', FL_Escape};
constexpr Fl_Font kTextFont = FL_HELVETICA;
// The text's size at 96 pixels per inch: the form's (see MessageDialog::UseTextSize), as on the
// system the description was made for, where a message box's font is the size of a form's.
double text_pixels_at_96 = kDefaultTextPixels;

// The text's size at a density, in screen pixels.
int TextPixels(int density) {
  return std::max(1, static_cast<int>(std::lround(text_pixels_at_96 * density / kDesignPixelsPerInch)));
}

// The least density a message is drawn at: its text 6 pixels high.
int LeastDensity() {
  return std::max(1, static_cast<int>(std::ceil(6 * kDesignPixelsPerInch / text_pixels_at_96)));
}
// The dialogs being shown, innermost last: a key's release ends its hold in all of them.
std::vector<MessageDialog*> open_dialogs;

// A red disc with a white cross: this message reports a failure. In a high-contrast scheme the
// disc is in the text's colour and the cross in the background's, as the text stands out.
class StopMark : public Fl_Widget {
 public:
  StopMark(int x, int y, int size) : Fl_Widget(x, y, size, size) {}
  void draw() override {
    const bool high_contrast = ColourScheme::Current().HighContrast();
    fl_color(high_contrast ? FL_FOREGROUND_COLOR : FL_RED);
    fl_pie(x(), y(), w(), h(), 0, 360);
    fl_color(high_contrast ? FL_BACKGROUND_COLOR : FL_WHITE);
    fl_line_style(FL_SOLID, std::max(2, w() / 8));
    const int inset = w() * 3 / 10;
    fl_line(x() + inset, y() + inset, x() + w() - inset, y() + h() - inset);
    fl_line(x() + w() - inset, y() + inset, x() + inset, y() + h() - inset);
    fl_line_style(0);
  }
};


// OK's height at 96 pixels per inch: the toolkit's push button around its caption.
constexpr int kOkHeightAt96 = 28;
constexpr char kOkCaption[] = "OK";

// The message's parts at one density: all of them grow with it, the OK caption and the scroll
// bar too, so that the message looks the same on any screen, only sharper. OK is at least its
// size at 96 scaled, and grows further where its caption, measured in the message's font, would
// not show whole inside it (a large font, or one whose height grows faster than the density).
struct Measures {
  int text_size;
  MessageParts parts;
};

Measures MeasuresAt(int density, bool error) {
  const int text_size = TextPixels(density);
  fl_font(kTextFont, text_size);  // the font the text and OK's caption are measured in, from here on
  MessageParts parts = WindowMessageParts(density, error, text_size, fl_height(), kOkHeightAt96,
                                          std::max(1, ScaleFrom96(16, density)));
  const int caption_width = static_cast<int>(std::ceil(fl_width(kOkCaption))) + parts.text_overhang;
  const DefaultButton::Size ok = DefaultButton::SizeAround(caption_width, fl_height(), parts.ok_width, parts.ok_height);
  parts.ok_width = ok.width;
  parts.ok_height = ok.height;
  return {text_size, parts};
}

// The screen's density, or less when the dialog would not fit on the screen even at its least:
// on a small screen everything shrinks together, down to text 6 pixels high.
int DensityThatFits(int pixels_per_inch, bool error, int screen_w, int screen_h) {
  const int kLeast = LeastDensity();
  int density = pixels_per_inch;
  while (density > kLeast) {
    const MessageParts parts = MeasuresAt(density, error).parts;
    const double fits = std::min(static_cast<double>(screen_w) / LeastMessageWidth(parts),
                                 static_cast<double>(screen_h) / LeastMessageHeight(parts));
    if (fits >= 1) break;
    // Font heights do not shrink exactly in proportion: step down and measure again.
    density = std::max(kLeast, std::min(density - 1, static_cast<int>(density * fits)));
  }
  return density;
}

int Measure(std::string_view piece) {
  return static_cast<int>(std::ceil(fl_width(piece.data(), static_cast<int>(piece.size()))));
}

// Whether the whole message, its text unscrolled, fits the screen at a density.
bool FitsWhole(const std::string& text, int density, bool error, int screen_w, int screen_h) {
  return LayOutMessage(text, MeasuresAt(density, error).parts, {0, 0, screen_w, screen_h}, &Measure).fits_whole;
}

// The density to draw a message at: the screen's, or as much less as the whole message needs to
// fit, down to 96 pixels per inch (a small screen of a high density shows the text whole, as a
// screen of 96 would); below that the text scrolls, and only the least message sets the density
// (see DensityThatFits).
int DensityForWholeText(const std::string& text, int pixels_per_inch, bool error, int screen_w, int screen_h) {
  if (pixels_per_inch <= kDesignPixelsPerInch || FitsWhole(text, pixels_per_inch, error, screen_w, screen_h))
    return pixels_per_inch;
  // The highest density that fits, found by halving: each density measured opens a font size.
  int low = kDesignPixelsPerInch, high = pixels_per_inch;  // low fits or is the floor; high does not fit
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    (FitsWhole(text, middle, error, screen_w, screen_h) ? low : high) = middle;
  }
  return low;
}

// The part of the screen a message may take: the work area of the monitor at (x, y) (the screen
// less the window manager's panels), unless the window manager's figure is not believable: a
// work area outside the monitor, or smaller than the least message, counts as the whole monitor.
void UsableArea(int x, int y, bool error, int& ax, int& ay, int& aw, int& ah) {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_xywh(sx, sy, sw, sh, x, y);
  Fl::screen_work_area(ax, ay, aw, ah, x, y);
  const MessageParts least = MeasuresAt(LeastDensity(), error).parts;
  const bool inside = ax >= sx && ay >= sy && aw > 0 && ah > 0 && ax + aw <= sx + sw && ay + ah <= sy + sh;
  if (!inside || aw < LeastMessageWidth(least) || ah < LeastMessageHeight(least)) {
    ax = sx;
    ay = sy;
    aw = sw;
    ah = sh;
  }
}

}  // namespace

void MessageDialog::UseTextSize(int pixels, int pixels_per_inch) {
  if (pixels > 0 && pixels_per_inch > 0)
    text_pixels_at_96 = static_cast<double>(pixels) * kDesignPixelsPerInch / pixels_per_inch;
}

void MessageDialog::Prepare(const std::string& title, const std::string& window_class, const Fl_Window& over,
                            int pixels_per_inch) {
  static constexpr char kPrintable[] =
      " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
  // A message laid out once, never shown, while nobody waits: laying it out reads the screens'
  // work area, opens the font of its text and OK caption and loads the glyphs of its text, the
  // printable ASCII ones, and runs for the first time the code a message runs before its window
  // is made (the toolkit's and Xlib's functions bound on first call, their pages read in, the
  // heap grown). All of that would otherwise be part of the first click. Nothing is sent to the
  // server.
  const MessageDialog rehearsal(title, window_class, kPrintable, false, &over, pixels_per_inch);
}

MessageDialog::MessageDialog(const std::string& title, const std::string& window_class, const std::string& text,
                             bool error, const Fl_Window* over, int pixels_per_inch)
    : Fl_Double_Window(100, 100), title_(title), window_class_(window_class), text_(text) {
  // The work area of the monitor that holds the window the message is for.
  int sx = 0, sy = 0, sw = 0, sh = 0;
  if (over != nullptr) {
    UsableArea(over->x() + over->w() / 2, over->y() + over->h() / 2, error, sx, sy, sw, sh);
  } else {
    int mouse_x = 0, mouse_y = 0;
    Fl::get_mouse(mouse_x, mouse_y);
    UsableArea(mouse_x, mouse_y, error, sx, sy, sw, sh);
  }
  const int density =
      DensityThatFits(DensityForWholeText(text_, pixels_per_inch, error, sw, sh), error, sw, sh);
  const Measures m = MeasuresAt(density, error);  // sets the text font too, for measuring below
  MessageGeometry layout = LayOutMessage(text_, m.parts, {sx, sy, sw, sh}, &Measure);
  size(layout.window.width, layout.window.height);
  position(layout.window.x, layout.window.y);

  begin();
  // Children are owned and deleted by the window.
  if (error) new StopMark(layout.mark.x, layout.mark.y, layout.mark.width);
  const MessageRect& view = layout.view;
  if (layout.scrolls) {
    // The OK button stays in view below the text.
    auto* scroll = new Fl_Scroll(view.x, view.y, view.width, view.height);
    scroll->type(Fl_Scroll::VERTICAL_ALWAYS);
    scroll->scrollbar_size(m.parts.scrollbar);
    scroll->box(FL_NO_BOX);
    if (ColourScheme::Current().HighContrast()) {
      // The toolkit's slider is a shade of the background, lost at white and at black: it is
      // drawn flat in the text's colour instead.
      scroll->scrollbar.slider(FL_FLAT_BOX);
      scroll->scrollbar.selection_color(FL_FOREGROUND_COLOR);
    }
    text_view_ = new MessageText(view.x, view.y, layout.text_width, layout.text_height, text_, std::move(layout.lines),
                                 kTextFont, m.text_size, m.parts.line_height, density);
    scroll->end();
  } else {
    text_view_ = new MessageText(view.x, view.y, view.width, view.height, text_, std::move(layout.lines), kTextFont,
                                 m.text_size, m.parts.line_height, density);
  }
  const MessageRect& place = layout.ok;
  auto* ok = new DefaultButton(place.x, place.y, place.width, place.height, kOkCaption);
  ok_ = ok;
  ok->labelsize(m.text_size);
  ok->callback(&MessageDialog::Dismissed, this);
  end();

  label(title_.c_str());
  xclass(window_class_.c_str());
  set_modal();
  callback(&MessageDialog::Dismissed, this);  // the close box, and Escape
}

namespace {

// Set while a message's window is put up: the window the toolkit maps then is the message's.
bool mapping_message = false;

// A message is typed as a dialog (_NET_WM_WINDOW_TYPE), before it is mapped as window managers
// expect, so that they offer it no minimising or full screen.
void TypeAsDialog(Display* display, Window window) {
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog),
                  1);
}

}  // namespace

}  // namespace platform::x11

// The toolkit maps a window as soon as it makes it, and has no window types but a menu's: these
// two interpose Xlib's (found first, as XOpenIM in ToolkitStart.cpp is) to type a message's
// window just before its map request.
extern "C" __attribute__((visibility("default"))) int XMapWindow(Display* display, Window window) {
  static auto* const map = platform::x11::XlibFunction<int(Display*, Window)>("XMapWindow");
  if (platform::x11::mapping_message) platform::x11::TypeAsDialog(display, window);
  return map(display, window);
}

extern "C" __attribute__((visibility("default"))) int XMapRaised(Display* display, Window window) {
  static auto* const map = platform::x11::XlibFunction<int(Display*, Window)>("XMapRaised");
  if (platform::x11::mapping_message) platform::x11::TypeAsDialog(display, window);
  return map(display, window);
}

namespace platform::x11 {

void MessageDialog::Run() {
  static const bool watching = (Fl::add_system_handler(&MessageDialog::WatchEvent, nullptr), true);
  static_cast<void>(watching);
  Fl_Widget* const had_focus = Fl::focus();
  // Where the input focus and the pointer are now, asked before the window exists, and the keys
  // down as it opens, asked just after its map request. The three questions go out through the
  // connection's XCB side without waiting, and their answers are awaited together once the map
  // request has gone out: one round trip, overlapping the map instead of delaying it. The first
  // two are answered before the server even makes the window, so awaiting them reads only the
  // events that came before it, never the keys that might dismiss it before it is drawn.
  xcb_connection_t* const connection = XGetXCBConnection(fl_display);
  const xcb_get_input_focus_cookie_t focus_asked = xcb_get_input_focus(connection);
  const xcb_query_pointer_cookie_t pointer_asked =
      xcb_query_pointer(connection, static_cast<xcb_window_t>(DefaultRootWindow(fl_display)));
  open_dialogs.push_back(this);
  mapping_message = true;
  show();
  mapping_message = false;
  const xcb_query_keymap_cookie_t keys_asked = xcb_query_keymap(connection);
  if (xcb_get_input_focus_reply_t* const focus = xcb_get_input_focus_reply(connection, focus_asked, nullptr)) {
    focus_before_ = focus->focus;
    std::free(focus);
  }
  if (xcb_query_pointer_reply_t* const pointer = xcb_query_pointer_reply(connection, pointer_asked, nullptr)) {
    pointer_x_ = pointer->root_x;
    pointer_y_ = pointer->root_y;
    std::free(pointer);
  }
  std::array<std::uint8_t, 32> keys{};
  if (xcb_query_keymap_reply_t* const keymap = xcb_query_keymap_reply(connection, keys_asked, nullptr)) {
    std::copy(std::begin(keymap->keys), std::end(keymap->keys), keys.begin());
    std::free(keymap);
  }
  // Answered: the server is alive and has the message, which may come before any main window (an
  // error box at start): the start's deadline ends here too.
  EndStartDeadline();
  for (const int key : kDismissKeys) {
    const KeyCode code = XKeysymToKeycode(fl_display, static_cast<KeySym>(key));  // keys are keysyms
    if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) held_keys_.push_back(key);
  }
  take_focus();
  Accessibility::MessageOpened(*this, text_, *text_view_, *ok_);
  while (!dismissed_ && shown()) {
    Fl::wait();
    if (unmapped_ && !dismissed_ && shown()) MapAgain();
  }
  hide();
  Accessibility::MessageClosed(*this);
  if (had_focus != nullptr && had_focus->window() != nullptr && had_focus->window()->shown()) had_focus->take_focus();
}

int MessageDialog::WatchEvent(void* event, void*) {
  auto& x_event = *static_cast<XEvent*>(event);
  if (open_dialogs.empty() || !open_dialogs.back()->shown()) return 0;
  MessageDialog& dialog = *open_dialogs.back();
  const Window own = fl_xid(&dialog);
  if (x_event.type == UnmapNotify && x_event.xunmap.window == own && !dialog.dismissed_) {
    dialog.unmapped_ = true;  // not by the program: it unmaps a message only once dismissed
  } else if (x_event.type == Expose && x_event.xexpose.window == own && !dialog.exposed_) {
    dialog.exposed_ = true;  // viewable: it can have the focus from now on
    dialog.KeepKeyboard();
  } else if (x_event.type == LeaveNotify && fl_find(x_event.xcrossing.window) != nullptr) {
    dialog.pointer_x_ = x_event.xcrossing.x_root;
    dialog.pointer_y_ = x_event.xcrossing.y_root;
    if (dialog.exposed_) dialog.KeepKeyboard();
  } else if ((x_event.type == KeyPress || x_event.type == KeyRelease) && x_event.xkey.window != own &&
             fl_find(x_event.xkey.window) != nullptr) {
    // A key typed into another of the program's windows (the keyboard follows the pointer when
    // there is no window manager, or one whose focus follows the mouse) is the message's: the
    // toolkit handles the event as if it had come to the message's window. Keys typed into a
    // message already dismissed are left as they are, for handle() to drop.
    x_event.xkey.window = own;
  } else if (x_event.type == FocusOut && dialog.exposed_ && x_event.xfocus.mode == NotifyNormal &&
             x_event.xfocus.detail != NotifyInferior && fl_find(x_event.xfocus.window) != nullptr) {
    // The focus left a window of the program. A window manager whose focus follows the mouse
    // (twm) hands it to no window once the pointer is out on the desktop, even when it gave it to
    // the program's window before the message opened.
    dialog.TakeKeyboardIfNowhere();
  }
  return 0;
}

void MessageDialog::MapAgain() {
  // Another client took the message off the screen while it waits for an answer; the main window
  // takes no input meanwhile, so the program would sit there with nothing to answer. Counting it
  // as dismissed would let that client answer for the user (and Button1's next message would
  // follow unseen); it is mapped again instead. Only a window manager that iconified it (with
  // the main window, say) is left to map it again itself, as it will once the user restores it.
  unmapped_ = false;
  const Atom wm_state = XInternAtom(fl_display, "WM_STATE", True);
  if (wm_state != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    const bool read = XGetWindowProperty(fl_display, fl_xid(this), wm_state, 0, 1, False, wm_state, &type, &format,
                                         &items, &after, &value) == Success;
    const bool iconic = read && value != nullptr && format == 32 && items == 1 &&
                        *reinterpret_cast<const long*>(value) == IconicState;
    if (value != nullptr) XFree(value);
    if (iconic) return;
  }
  // An error here (the window destroyed meanwhile) is harmless: see ProtocolErrors.
  XMapRaised(fl_display, fl_xid(this));
}

bool MessageDialog::PointerOnOwnWindow() const {
  for (Fl_Window* window = Fl::first_window(); window != nullptr; window = Fl::next_window(window)) {
    if (pointer_x_ >= window->x() && pointer_x_ < window->x() + window->w() && pointer_y_ >= window->y() &&
        pointer_y_ < window->y() + window->h())
      return true;
  }
  return false;
}

void MessageDialog::TakeKeyboardIfNowhere() {
  Window focus = None;
  int revert_to = 0;
  XGetInputFocus(fl_display, &focus, &revert_to);
  // Where another window has the focus (the program's, or another program's), it keeps it.
  if (focus != PointerRoot && focus != None && focus != DefaultRootWindow(fl_display)) return;
  Window root = None, child = None;
  int window_x = 0, window_y = 0;
  unsigned int buttons = 0;
  XQueryPointer(fl_display, DefaultRootWindow(fl_display), &root, &child, &pointer_x_, &pointer_y_, &window_x,
                &window_y, &buttons);
  if (PointerOnOwnWindow()) return;  // keys reach that window, whose keys are the message's
  XSetInputFocus(fl_display, fl_xid(this), RevertToPointerRoot, CurrentTime);
  set_focus_ = true;
}

void MessageDialog::KeepKeyboard() {
  // Where the focus follows the pointer (no window manager, or one like twm) and the pointer is
  // on none of the program's windows, keys would reach no window of the program: the message
  // takes the focus. Elsewhere keys reach the message, or another window of the program, whose
  // keys are the message's (see WatchEvent), and the focus is left as it is; where another
  // program has it, it keeps it.
  const bool follows_pointer =
      focus_before_ == PointerRoot || focus_before_ == DefaultRootWindow(fl_display) || focus_before_ == None;
  if (set_focus_ || !follows_pointer || PointerOnOwnWindow()) return;
  // Reverting to the pointer once the message is gone restores what was. A failure (the window
  // unmapped again meanwhile) is harmless: see ProtocolErrors.
  XSetInputFocus(fl_display, fl_xid(this), RevertToPointerRoot, CurrentTime);
  set_focus_ = true;
}

bool MessageDialog::IsDismissKey(int key) const {
  return std::find(std::begin(kDismissKeys), std::end(kDismissKeys), key) != std::end(kDismissKeys);
}

int MessageDialog::handle(int event) {
  const int key = Fl::event_key();
  // A key press that came to neither this message nor a live window of the program (those are
  // handed to it: see WatchEvent) was typed into a message already dismissed, queued behind the
  // key that dismissed it. The toolkit gives it to whatever has the focus now; it was not meant
  // for this message, which must not act on it.
  const bool key_press = event == FL_KEYBOARD || event == FL_SHORTCUT;
  if (key_press && fl_xevent != nullptr && shown() && fl_xevent->xany.window != fl_xid(this)) return 1;
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;  // the dialog itself takes the keyboard, so that it sees every press and release
    case FL_KEYUP:
      // A release ends a key's hold: automatic repeats send presses only (see X11Backend).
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

void MessageDialog::Dismissed(Fl_Widget*, void* self) {
  auto& dialog = *static_cast<MessageDialog*>(self);
  dialog.dismissed_ = true;
  // At once: when another client destroyed the window, this tells the toolkit not to put up a
  // new one in its place.
  dialog.hide();
}

MessageDialog::~MessageDialog() { std::erase(open_dialogs, this); }

void MessageDialog::DismissAll() {
  for (MessageDialog* dialog : open_dialogs) dialog->dismissed_ = true;
}

void MessageDialog::KeyReleased(int key) {
  for (MessageDialog* dialog : open_dialogs) std::erase(dialog->held_keys_, key);
}

}  // namespace platform::x11
