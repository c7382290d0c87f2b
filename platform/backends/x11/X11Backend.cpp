// The X11 backend: FLTK over Xlib, loaded as the module arrays-x11.so when a display is named.
//
// What it implements:
// - the main window and its push buttons, scaled to the screen's density (Xft.dpi, else the
//   server's size in millimetres, else 96); Tab, Shift+Tab, Enter and Space; the close box;
// - the modal message (MessageDialog): typed as a dialog, centred in the work area of the main
//   window's monitor, scrolling when taller than it, shrunk on a screen too small for it; OK,
//   Enter, Space and Escape dismiss it, but not a key already down as it opened; Ctrl+C and
//   Ctrl+Insert copy its text;
// - screen readers through the accessibility modules (Accessibility.h), loaded only when
//   assistive technology is on;
// - the desktop's high-contrast theme (XSETTINGS Net/ThemeName) and the colour resources
//   (ColourScheme, read by DesktopColours without a round trip of its own before the first
//   picture);
// - one line and status 1 for a display that is lost, does not answer within 5 seconds, or
//   fails a request (ProtocolErrors).
// What it lacks:
// - text entry: every input method is opened without its compose table (ToolkitStart.cpp);
// - a change of density or of the desktop's colours while it runs: both are read once, at the
//   start;
// - right-to-left text;
// - Wayland of its own: under a Wayland desktop it runs through Xwayland.
// What it relies on:
// - FLTK 1.3 (the build stops on another version: ToolkitStart.cpp, MessageDialog.cpp and
//   ProtocolErrors.cpp use its insides), found before Xlib, so that the four Xlib functions this
//   module interposes (XOpenIM, XCreateFontSet, XMapWindow, XMapRaised) are the ones it calls;
// - Xlib on XCB (libX11 1.6 to 1.8), Xft with fontconfig, and the Render extension for smooth
//   text (core fonts on a display of few colours);
// - XInput 2 for key releases outside the program's windows and XKB's detectable auto-repeat
//   (without them a key held into a message still ends its hold when it is let go over it);
// - a window manager's EWMH hints where there is one (_NET_WORKAREA, the dialog window type);
//   none is needed; likewise the desktop's XSETTINGS manager, for its high-contrast theme.
#include "X11Backend.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/x.H>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/Xft/Xft.h>
#include <X11/Xresource.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "Accessibility.h"
#include "DisplayConnection.h"
#include "FontLookup.h"
#include "MainWindow.h"
#include "MessageDialog.h"
#include "ProtocolErrors.h"
#include "StandardError.h"
#include "ToolkitStart.h"
#include "platform/seam/TextLayout.h"

namespace platform::x11 {
namespace {

// How long a display may take to answer the connection, and then the whole start up to the
// main window's showing. A live server answers in milliseconds,
// a display forwarded over a slow, busy link in a second or so; past 5 seconds the display is
// taken to be a stale one that accepts connections and never answers, and the person who
// started the program is told so (or given the terminal) rather than left waiting.
constexpr std::chrono::seconds kDisplayAnswerDeadline{5};

// Filled in when connecting, so that reporting a lost connection needs no memory.
char lost_display_message[512];
char silent_display_message[512];  // the connection shut at the start's deadline

int DisplayLost(Display*) {
  const char* const message = StartDeadlinePassed() ? silent_display_message : lost_display_message;
  const ssize_t ignored = ::write(UserStandardError(), message, std::strlen(message));
  static_cast<void>(ignored);
  ::_exit(1);
}

// A density a screen can have: 72 to 480 pixels per inch, once rounded. Outside that the figure
// is a mistake (a server that invents its size, a setting typed wrong) and is not believed.
std::optional<int> PlausiblePixelsPerInch(double pixels_per_inch) {
  if (!(pixels_per_inch >= 71.5 && pixels_per_inch < 480.5)) return std::nullopt;  // NaN fails too
  return static_cast<int>(std::lround(pixels_per_inch));
}

// A resource's value as a number written the C way ("119.6" whatever the user's locale), blanks
// around it allowed; anything else in it makes it no number.
std::optional<double> ResourceNumber(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// The screen's density: Xft.dpi when it is set (96 when it is set to no plausible density), else
// the X server's physical size when that gives a plausible one, else 96.
int QueryPixelsPerInch(Display* display) {
  constexpr int kDefault = 96;
  if (const char* resources = XResourceManagerString(display)) {
    XrmInitialize();
    if (XrmDatabase database = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      const bool set = XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr;
      int setting = kDefault;
      if (set) {
        const std::optional<double> number = ResourceNumber(value.addr);
        if (number) setting = PlausiblePixelsPerInch(*number).value_or(kDefault);
      }
      XrmDestroyDatabase(database);
      if (set) return setting;
    }
  }
  const int screen = DefaultScreen(display);
  const int millimetres = DisplayWidthMM(display, screen);
  if (millimetres > 0)
    return PlausiblePixelsPerInch(DisplayWidth(display, screen) * 25.4 / millimetres).value_or(kDefault);
  return kDefault;
}

// Descriptors the window needs at once beyond those already open: the connection, Fontconfig's
// configuration files (read nested) and a font file, the input method, with some to spare.
constexpr long kDescriptorsNeeded = 8;

// Whether the process may open that many more descriptors, raising its own soft limit as far as
// the hard one allows when it must; `why` says otherwise. Without them the libraries under the
// window would fail one after another, each with text of its own.
bool EnoughDescriptors(std::string& why) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  constexpr rlim_t kCounted = 4096;  // above that, enough are free whatever is open
  // Free descriptors below `count`, counted up to `enough` (the first free ones are found at once).
  const auto free_below = [](rlim_t count, long enough = kDescriptorsNeeded) {
    long free = 0;
    for (int descriptor = 0; descriptor < static_cast<int>(count) && free < enough; ++descriptor)
      if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) ++free;
    return free;
  };
  if (limit.rlim_cur >= kCounted || free_below(limit.rlim_cur) >= kDescriptorsNeeded) return true;
  if (limit.rlim_max > limit.rlim_cur) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, kCounted);
    if (::setrlimit(RLIMIT_NOFILE, &limit) == 0 && free_below(limit.rlim_cur) >= kDescriptorsNeeded) return true;
  }
  why = "too few file descriptors for the window (" + std::to_string(free_below(limit.rlim_cur, kCounted)) + " free of " +
        std::to_string(limit.rlim_cur) + " allowed; it needs " + std::to_string(kDescriptorsNeeded) + ")";
  return false;
}

// The address space the window takes beyond what is mapped as its backend starts: the thread
// that waits for the display (a stack of the user's stack size, 8 MiB by default), Fontconfig's
// reading of its configuration and caches, Xlib's and the toolkit's buffers, the fonts. A run
// under `prlimit --as` started its window from 43 MB on, with 18 MiB mapped here; 26 MiB leaves
// some to spare. Fontconfig does not check every allocation it makes while it reads, and dies of
// a segmentation fault when one fails, so a limit that leaves less is told before it starts.
constexpr std::size_t kWindowAddressSpace = std::size_t{26} << 20;

// Whether that much address space can still be had under the process's limit (RLIMIT_AS): a
// reservation of it, made and given back at once, which touches no memory; `why` says otherwise.
bool EnoughAddressSpace(std::string& why) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  void* const reserved = ::mmap(nullptr, kWindowAddressSpace, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                                -1, 0);
  if (reserved != MAP_FAILED) {
    ::munmap(reserved, kWindowAddressSpace);
    return true;
  }
  constexpr rlim_t kMiB = 1 << 20;
  why = "too little memory for the window (the address space is limited to " +
        std::to_string((limit.rlim_cur + kMiB / 2) / kMiB) + " MiB, and the window needs " +
        std::to_string(kWindowAddressSpace / kMiB) + " MiB more than is in use)";
  return false;
}

// Fontconfig's own lines in what the libraries printed while the display was opened: they are not
// the reason the display refused the connection, which is Xlib's (one line of its own, or none).
std::string WithoutFontconfigLines(const std::string& said) {
  std::string kept;
  std::size_t start = 0;
  while (start < said.size()) {
    std::size_t end = said.find("; ", start);
    if (end == std::string::npos) end = said.size();
    const std::string_view clause(said.data() + start, end - start);
    if (!clause.starts_with("Fontconfig ")) kept.append(kept.empty() ? "" : "; ").append(clause);
    start = end + 2;
  }
  return kept;
}

// Whether Fontconfig has any font for the text: without one the toolkit can draw nothing and
// gives up at the first text it draws. Loading the configuration here, rather than there, also
// brings Fontconfig's complaints about it within the start's capture of standard error.
// On a display of few colours (a colour map of 256 entries, PseudoColor, or grey levels) the
// text drawn through the Render extension comes out as solid bars: there text is drawn the core
// way, unsmoothed, which reads well at any depth. Before the first font is opened.
void UseCoreTextOnFewColours(Display* display) {
  const int visual_class = DefaultVisual(display, DefaultScreen(display))->c_class;
  if (visual_class == TrueColor || visual_class == DirectColor) return;
  if (FcPattern* defaults = FcPatternCreate()) {
    FcPatternAddBool(defaults, XFT_RENDER, FcFalse);
    XftDefaultSet(display, defaults);  // which takes the pattern
  }
}

int input_extension = -1;

// Every key release on the display, as the keyboard reports it: a release is reported to the
// window under the pointer, which may be none of ours, yet it still ends a key's hold.
int RawKeyEvent(void* event, void*) {
  auto& x_event = *static_cast<XEvent*>(event);
  if (x_event.type != GenericEvent || x_event.xcookie.extension != input_extension) return 0;
  if (XGetEventData(fl_display, &x_event.xcookie)) {
    if (x_event.xcookie.evtype == XI_RawKeyRelease) {
      const auto& raw = *static_cast<const XIRawEvent*>(x_event.xcookie.data);
      const KeySym key = XkbKeycodeToKeysym(fl_display, static_cast<KeyCode>(raw.detail), 0, 0);
      MessageDialog::KeyReleased(static_cast<int>(key));  // the toolkit's key codes are keysyms
    }
    XFreeEventData(fl_display, &x_event.xcookie);
  }
  return 0;
}

void ListenToRawKeyReleases(Display* display) {
  int event = 0, error = 0;
  int major = 2, minor = 0;
  if (!XQueryExtension(display, "XInputExtension", &input_extension, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success)
    return;  // without it, the releases reported to the dialog itself still count
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  Fl::add_system_handler(&RawKeyEvent, nullptr);
}

// What only a message needs of the keyboard, set up once, before the first message: after the
// main window's first paint (its round trips then delay no picture), or before a message that
// comes first (an error box at start).
void WatchKeysForMessages(Display* display) {
  static bool watching = false;
  if (watching) return;
  watching = true;
  // A held key repeats as presses alone, without a release before each: a release then always
  // means the key went up, which the message dialog relies on.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  ListenToRawKeyReleases(display);
}

}  // namespace

std::unique_ptr<Backend> ConnectX11Backend(const ApplicationIdentity& identity, std::string& why) {
  // The display Xlib opens by default, the one DISPLAY names: the system library connects this
  // backend only where DISPLAY is set (system/Linux.cpp).
  const char* const name = XDisplayName(nullptr);
  // From the first request on: a server that goes away while the toolkit starts is reported in
  // the same one line as later.
  std::snprintf(lost_display_message, sizeof lost_display_message,
                "%s: lost the connection to the display \"%s\"\n", identity.title.c_str(), name);
  std::snprintf(silent_display_message, sizeof silent_display_message,
                "%s: the display \"%s\" did not answer within %lld seconds\n", identity.title.c_str(), name,
                static_cast<long long>(kDisplayAnswerDeadline.count()));
  RouteToolkitMessages(identity.title.c_str());
  if (!EnoughDescriptors(why) || !EnoughAddressSpace(why)) return nullptr;
  XSetIOErrorHandler(&DisplayLost);
  // What the libraries print while the window starts is held back (see StandardError.h).
  StandardErrorCapture capture;
  FontLookup fonts;
  Display* display = OpenDisplayWithin(name, kDisplayAnswerDeadline, why);
  fonts.DisplayOpened(display);
  if (display == nullptr) {
    // Xlib prints the reason a server refused the connection: it goes into the one line. The
    // font lookup ends first, so that nothing it prints comes after that line.
    static_cast<void>(fonts.AwaitFonts());
    if (const std::string said = WithoutFontconfigLines(capture.Finish()); !said.empty())
      why = "the display \"" + std::string(name) + "\" refused the connection (" + said + ")";
    return nullptr;
  }
  ProtocolErrors::Install(display, identity.title.c_str(), name);
  // The toolkit opens the display while fontconfig may still be reading (see FontLookup): the
  // toolkit draws no text as it opens.
  DesktopColours colours;
  OpenToolkit(display, colours);
  colours.Continue(display, identity.window_class);
  if (!fonts.AwaitFonts()) {
    const std::string said = capture.Finish();
    why = "no font to draw text with on the display \"" + std::string(name) + "\" (Fontconfig finds none" +
          (said.empty() ? "" : ": " + said) + ")";
    EndStartDeadline();
    fl_close_display();  // the toolkit's hold on the connection goes with it
    return nullptr;
  }
  UseCoreTextOnFewColours(display);
  auto backend = std::make_unique<X11Backend>(identity, std::move(colours));
  capture.Finish();  // nothing printed so far is for the user: the window started
  return backend;
}

X11Backend::X11Backend(const ApplicationIdentity& identity, DesktopColours colours)
    : title_(identity.title),
      window_class_(identity.window_class),
      colours_(std::move(colours)),
      pixels_per_inch_(QueryPixelsPerInch(fl_display)) {
  // No visual is asked for: the default one serves, and a double-buffered window finds out at
  // its first flush whether the server can swap its buffers (else it draws through a pixmap).
  Fl::scheme("gtk+");
  Fl::set_font(FL_HELVETICA, " Sans");
  SetIcon(identity.icon);
}

X11Backend::~X11Backend() {
  EndStartDeadline();  // a backend that never showed its window
  accessibility_.reset();
  window_.reset();
  Fl_Window::default_icon(nullptr);
}

void X11Backend::SetIcon(const RgbaImage& icon) {
  icon_pixels_.clear();
  icon_pixels_.reserve(icon.pixels.size() * 4);
  for (const std::uint32_t argb : icon.pixels)
    for (const int shift : {16, 8, 0, 24}) icon_pixels_.push_back(static_cast<unsigned char>(argb >> shift));
  icon_ = std::make_unique<Fl_RGB_Image>(icon_pixels_.data(), icon.width, icon.height, 4);
  Fl_Window::default_icon(icon_.get());  // every window of the program gets it (_NET_WM_ICON)
}

void X11Backend::OpenWindow(const WindowLayout& design) {
  const WindowLayout layout = ScaledLayout(design, pixels_per_inch_);
  // What the first message would do on the first click is done while the user looks at the
  // painted window: the click then costs what every later click costs.
  MessageDialog::UseTextSize(layout.font_pixels, pixels_per_inch_);
  window_ = std::make_unique<MainWindow>(layout, window_class_, [this] {
    WatchKeysForMessages(fl_display);
    MessageDialog::Prepare(title_, window_class_, *window_, pixels_per_inch_);
    accessibility_->Start();
  });
  accessibility_ = std::make_unique<Accessibility>(title_, *window_);
  window_->show();
  // Answered: the server is alive and has the window. The start's deadline ends here.
  XSync(fl_display, False);
  // Every answer the desktop's colours wait for came before that one: nothing is drawn yet.
  colours_.Apply(fl_display);
  EndStartDeadline();
  // The first button in tab order starts with the keyboard focus, with or without a window
  // manager to hand it over.
  if (window_->children() > 0) window_->child(0)->take_focus();
}

void X11Backend::CloseWindow() {
  if (window_) window_->hide();
}

void X11Backend::RunMessageLoop() {
  quit_ = false;
  while (!quit_) Fl::wait();
}

void X11Backend::Quit() {
  quit_ = true;
  MessageDialog::DismissAll();
}

void X11Backend::RunMessage(MessageKind kind, const std::string& text) {
  colours_.Apply(fl_display);  // a message before any main window: the colours are read now
  WatchKeysForMessages(fl_display);
  MessageDialog dialog(title_, window_class_, text, kind == MessageKind::kError, window_.get(), pixels_per_inch_);
  dialog.Run();
}

}  // namespace platform::x11
