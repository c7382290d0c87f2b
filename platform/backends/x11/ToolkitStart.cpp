#include "ToolkitStart.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xresource.h>

// This file leans on the toolkit's insides as FLTK 1.3 has them: the private flag
// Fl::options_read_, fl_open_display opening one input method and one font set through Xlib's
// XOpenIM and XCreateFontSet, and the toolkit's library being searched before Xlib's. Another
// version may have changed any of them, silently: the build stops there until they are checked.
#if FL_MAJOR_VERSION != 1 || FL_MINOR_VERSION != 3
#error "ToolkitStart.cpp was written for FLTK 1.3: re-check Fl::options_read_ and that fl_open_display still opens its input method with XOpenIM and its font set with XCreateFontSet, then the version here"
#endif

#include <iterator>
#include <string>
#include <vector>

#include "EnvironmentOverride.h"
#include "XlibFunction.h"

namespace platform::x11 {
namespace {

// The atoms the toolkit interns one at a time, each a round trip to the server, while it opens
// the display and when it maps windows. Interned here in one request, they are in Xlib's atom
// cache when the toolkit asks, and its requests never reach the server. A name the toolkit asks
// for that is missing here costs one round trip, nothing more; one listed here that it no longer
// uses costs a few bytes of the same single request.
const char* const kToolkitAtoms[] = {
    "WM_DELETE_WINDOW", "WM_PROTOCOLS", "_MOTIF_WM_HINTS", "TARGETS", "CLIPBOARD", "TIMESTAMP",
    "PRIMARY_TIMESTAMP", "CLIPBOARD_TIMESTAMP", "XdndAware", "XdndSelection", "XdndEnter", "XdndTypeList",
    "XdndPosition", "XdndLeave", "XdndDrop", "XdndStatus", "XdndActionCopy", "XdndFinished", "text/uri-list",
    "text/plain;charset=UTF-8", "text/plain;charset=utf-8", "text/plain", "TEXT", "COMPOUND_TEXT", "UTF8_STRING",
    "image/bmp", "image/png", "INCR", "_NET_WM_PID", "_NET_WM_NAME", "_NET_WM_ICON_NAME",
    "_NET_SUPPORTING_WM_CHECK", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_FULLSCREEN_MONITORS",
    "_NET_WORKAREA", "_NET_WM_ICON", "_NET_ACTIVE_WINDOW", "WM_LOCALE_NAME", "_NET_WM_STATE_MODAL",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG",  // the message's own (MessageDialog.cpp)
};

// With them, the two the desktop's colours are read through (DesktopColours).
void InternToolkitAtoms(Display* display) {
  const std::string selection = DesktopColours::SelectionName(display);
  std::vector<char*> names;
  for (const char* name : kToolkitAtoms) names.push_back(const_cast<char*>(name));
  names.push_back(const_cast<char*>(selection.c_str()));
  names.push_back(const_cast<char*>(DesktopColours::kPropertyName));
  std::vector<Atom> atoms(names.size());
  XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, atoms.data());
}

// The toolkit keeps whether it has read its options in a private flag. An explicit
// instantiation may name private members (the language checks no access there): this one hands
// out the flag's address through a friend function, so that the options can be set without
// the lookup that reads, and rewrites, the toolkit's preference files.
unsigned char* ToolkitOptionsReadFlag();
template <unsigned char* Flag>
struct ToolkitOptionsReadAccess {
  friend unsigned char* ToolkitOptionsReadFlag() { return Flag; }
};
template struct ToolkitOptionsReadAccess<&Fl::options_read_>;

// The toolkit's own defaults for its options, set without consulting its preference files.
// Reading them is no use to this program, which keeps no settings and whose behaviour should not
// depend on another program's files; and the toolkit's lookup writes them back as it closes them
// (~/.fltk/fltk.org/fltk.prefs, and /etc/fltk/fltk.org/fltk.prefs when run as root), with a
// directory made for each. The program stores nothing.
void SetToolkitOptions() {
  *ToolkitOptionsReadFlag() = 1;  // read: Fl::option(option, value) must not look them up first
  Fl::option(Fl::OPTION_ARROW_FOCUS, false);
  Fl::option(Fl::OPTION_VISIBLE_FOCUS, true);
  Fl::option(Fl::OPTION_DND_TEXT, true);
  Fl::option(Fl::OPTION_SHOW_TOOLTIPS, true);
  Fl::option(Fl::OPTION_FNFC_USES_GTK, true);
}

// While the toolkit opens the display, the input method it opened, and whether a font set may be
// left out (see XCreateFontSet below).
bool opening_toolkit = false;
XIM toolkit_input_method = nullptr;

// Whether the input method offers a style that draws text being composed at the cursor
// (over-the-spot): the only styles the toolkit hands the font set to.
bool DrawsPreedit(XIM input_method) {
  XIMStyles* styles = nullptr;
  if (XGetIMValues(input_method, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr) return true;
  bool draws = false;
  for (unsigned short i = 0; i < styles->count_styles; ++i)
    draws = draws || (styles->supported_styles[i] & XIMPreeditPosition) != 0;
  XFree(styles);
  return draws;
}

}  // namespace

}  // namespace platform::x11

// The toolkit's input methods, and the font set of its input context, are opened through these
// two functions, which interpose Xlib's: they are found before Xlib's because this module loaded
// the toolkit's library, so it comes first where the toolkit looks.
//
// Every input method the toolkit opens would parse the locale's whole compose table (for
// en_US.UTF-8 some 5,700 lines) for nothing: this program has push buttons and messages, no text
// entry, and no compose or dead-key sequence means anything to it. The toolkit opens one as the
// display opens, more than a third of the program's start, and again at every DestroyNotify of a
// window it no longer knows (it checks that way whether an input method server has gone), that
// is after every message. An empty table (XCOMPOSEFILE pointing at /dev/null) for the time of
// each opening keeps it out; the input method, its input context and the key path stay as they
// are, and the user's XCOMPOSEFILE is put back straight after (the program runs on one thread,
// so nothing else reads the environment meanwhile). Should a text field ever be added, this
// must go: without the table, dead keys and the Compose key would type nothing into it.
extern "C" __attribute__((visibility("default"))) XIM XOpenIM(Display* display, XrmDatabase database,
                                                              char* resource_name, char* resource_class) {
  static auto* const open = platform::x11::XlibFunction<XIM(Display*, XrmDatabase, char*, char*)>("XOpenIM");
  const platform::EnvironmentOverride no_compose_table("XCOMPOSEFILE", "/dev/null");
  const XIM input_method = open(display, database, resource_name, resource_class);
  if (platform::x11::opening_toolkit) platform::x11::toolkit_input_method = input_method;
  return input_method;
}

// The toolkit creates a font set for its input context while it opens the display, whatever the
// input method, from the pattern "-misc-fixed-*": on a server with the usual bitmap fonts
// installed, the server then lists and opens dozens of fonts at every start, which took longer
// than all the rest of the toolkit's opening. Only an input method that draws the text being
// composed (an input method server offering over-the-spot input) uses that font set; Xlib's own,
// the one used without such a server, offers no such style, and the toolkit then makes its
// input context without it. While the toolkit opens the display, and the input method it opened
// cannot use a font set, none is made (the input context is made all the same, in the same
// style); at any other time this is Xlib's own.
extern "C" __attribute__((visibility("default"))) XFontSet XCreateFontSet(Display* display,
                                                                          const char* base_font_names,
                                                                          char*** missing_charsets,
                                                                          int* missing_count,
                                                                          char** default_string) {
  if (platform::x11::opening_toolkit && platform::x11::toolkit_input_method != nullptr &&
      !platform::x11::DrawsPreedit(platform::x11::toolkit_input_method)) {
    *missing_charsets = nullptr;
    *missing_count = 0;
    if (default_string != nullptr) *default_string = nullptr;
    return nullptr;
  }
  static auto* const create =
      platform::x11::XlibFunction<XFontSet(Display*, const char*, char***, int*, char**)>("XCreateFontSet");
  return create(display, base_font_names, missing_charsets, missing_count, default_string);
}

namespace platform::x11 {

void OpenToolkit(Display* display, DesktopColours& colours) {
  InternToolkitAtoms(display);
  colours.Ask(display);
  SetToolkitOptions();
  opening_toolkit = true;
  fl_open_display(display);  // opens the input method, without its compose table (see XOpenIM)
  opening_toolkit = false;
  toolkit_input_method = nullptr;
}

}  // namespace platform::x11
