#include "DesktopColours.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xresource.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "XSettings.h"

namespace platform::x11 {
namespace {

// The most of the settings property read: a desktop's settings take a few kilobytes.
constexpr std::uint32_t kSettingsLongs = 64 * 1024 / 4;

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A colour in X's "#RGB" forms (1 to 4 hex digits a channel, the most significant first), read
// here without asking the server; none for any other form.
std::optional<ColourScheme::Rgb> SharpColour(std::string_view text) {
  if (text.size() < 4 || text.front() != '#') return std::nullopt;
  text.remove_prefix(1);
  if (text.size() % 3 != 0 || text.size() > 12) return std::nullopt;
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  const std::size_t digits = text.size() / 3;
  const auto channel = [&](std::size_t index) {
    const std::string_view part = text.substr(index * digits, digits);
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10; };
    const int high = digit(part[0]);
    const int low = digits > 1 ? digit(part[1]) : 0;
    return static_cast<std::uint8_t>(high << 4 | low);
  };
  return ColourScheme::Rgb{channel(0), channel(1), channel(2)};
}

// The resource `option` of the program: "arrays.background", "Arrays*background", "*background",
// as a toolkit of X looks resources up (the program's name and class, then the option's).
const char* ResourceValue(XrmDatabase database, const std::string& window_class, const char* option) {
  if (database == nullptr || window_class.empty()) return nullptr;
  std::string program_class = window_class;
  program_class[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(program_class[0])));
  std::string option_class = option;
  option_class[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(option_class[0])));
  XrmQuark names[] = {XrmStringToQuark(window_class.c_str()), XrmStringToQuark(option), NULLQUARK};
  XrmQuark classes[] = {XrmStringToQuark(program_class.c_str()), XrmStringToQuark(option_class.c_str()),
                              NULLQUARK};
  XrmRepresentation type = NULLQUARK;
  XrmValue value{};
  if (!XrmQGetResource(database, names, classes, &type, &value) || value.addr == nullptr) return nullptr;
  return value.addr;
}

}  // namespace

std::string DesktopColours::SelectionName(Display* display) {
  return "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
}

void DesktopColours::Ask(Display* display) {
  // Both interned with the toolkit's atoms: Xlib answers from its cache.
  const Atom selection = XInternAtom(display, SelectionName(display).c_str(), False);
  property_ = static_cast<xcb_atom_t>(XInternAtom(display, kPropertyName, False));
  if (selection == None || property_ == XCB_ATOM_NONE) return;
  owner_asked_ = xcb_get_selection_owner(XGetXCBConnection(display), static_cast<xcb_atom_t>(selection));
  step_ = Step::kAsked;
}

void DesktopColours::Continue(Display* display, const std::string& window_class) {
  xcb_connection_t* const connection = XGetXCBConnection(display);
  if (step_ == Step::kAsked) {
    if (xcb_get_selection_owner_reply_t* const owner = xcb_get_selection_owner_reply(connection, owner_asked_, nullptr)) {
      if (owner->owner != XCB_WINDOW_NONE) {
        // Checked: should the manager be gone meanwhile, the error comes with the answer, read in
        // Apply, and is never reported as the program's own.
        settings_cookie_ = xcb_get_property(connection, 0, owner->owner, property_, property_, 0, kSettingsLongs);
        settings_asked_ = true;
      }
      std::free(owner);
    }
  }
  // The resources came with the connection (RESOURCE_MANAGER, read as the display opened).
  if (const char* const resources = XResourceManagerString(display)) {
    XrmInitialize();
    if (XrmDatabase database = XrmGetStringDatabase(resources)) {
      AskColour(connection, display, ResourceValue(database, window_class, "background"), background_);
      AskColour(connection, display, ResourceValue(database, window_class, "foreground"), foreground_);
      XrmDestroyDatabase(database);
    }
  }
  step_ = Step::kContinued;
}

void DesktopColours::AskColour(xcb_connection_t* connection, Display* display, const char* value,
                               ResourceColour& colour) {
  if (value == nullptr) return;
  const std::string_view text = Trimmed(value);
  if (text.empty()) return;
  colour.value = SharpColour(text);
  if (colour.value || text.front() == '#' || text.size() > 255) return;  // a broken number is no colour
  // A colour name ("black", "rgb:ff/ff/ff"): the server's colour database knows them.
  colour.cookie = xcb_lookup_color(connection, static_cast<xcb_colormap_t>(DefaultColormap(display, DefaultScreen(display))),
                                   static_cast<std::uint16_t>(text.size()), text.data());
  colour.asked = true;
}

std::optional<ColourScheme::Rgb> DesktopColours::Answer(xcb_connection_t* connection, ResourceColour& colour) {
  if (!colour.asked) return colour.value;
  colour.asked = false;
  xcb_generic_error_t* error = nullptr;
  if (xcb_lookup_color_reply_t* const found = xcb_lookup_color_reply(connection, colour.cookie, &error)) {
    colour.value = ColourScheme::Rgb{static_cast<std::uint8_t>(found->exact_red >> 8),
                                     static_cast<std::uint8_t>(found->exact_green >> 8),
                                     static_cast<std::uint8_t>(found->exact_blue >> 8)};
    std::free(found);
  }
  std::free(error);  // a name the server does not know: no colour
  return colour.value;
}

void DesktopColours::Apply(Display* display) {
  if (step_ == Step::kApplied) return;
  xcb_connection_t* const connection = XGetXCBConnection(display);
  std::optional<std::string> theme;
  if (settings_asked_) {
    xcb_generic_error_t* error = nullptr;
    if (xcb_get_property_reply_t* const settings = xcb_get_property_reply(connection, settings_cookie_, &error)) {
      const int length = xcb_get_property_value_length(settings);
      if (settings->type == property_ && settings->format == 8 && length > 0) {
        const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(xcb_get_property_value(settings)),
                                                  static_cast<std::size_t>(length));
        theme = XSettings::String(bytes, "Net/ThemeName");
      }
      std::free(settings);
    }
    std::free(error);
  }
  const std::optional<ColourScheme::Rgb> background = Answer(connection, background_);
  const std::optional<ColourScheme::Rgb> foreground = Answer(connection, foreground_);
  ColourScheme::Choose(theme, background, foreground).Apply();
  step_ = Step::kApplied;
}

}  // namespace platform::x11
