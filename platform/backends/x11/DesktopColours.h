#pragma once

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <optional>
#include <string>

#include "ColourScheme.h"

namespace platform::x11 {

// Reads what the desktop says about colours (ColourScheme says how it is chosen) without a round
// trip of its own before the first picture. The reading is a chain of requests, each needing the
// answer of the one before: the settings selection's owner, its settings property, and the
// colours that resources name. Each step sends its request without waiting, and reads the
// answer of the step before only once the start has waited on the server for a later request
// anyway, so every answer is already there:
// 1. Ask, right after the atoms are interned in one request (they are then in Xlib's cache);
// 2. Continue, once the toolkit has opened the display (it reads the work area, which waits);
// 3. Apply, once the start's XSync is answered, before anything is drawn; or before a message
//    that comes before any main window (an error box at start), which then may wait.
class DesktopColours {
 public:
  // The names of the two atoms step 1 needs, to be interned with the toolkit's in one request.
  static std::string SelectionName(Display* display);
  static constexpr const char* kPropertyName = "_XSETTINGS_SETTINGS";

  void Ask(Display* display);
  // `window_class` names the program in the resources ("arrays.background").
  void Continue(Display* display, const std::string& window_class);
  // Chooses the scheme and applies it; once only, later calls do nothing.
  void Apply(Display* display);

 private:
  // A resource's colour, read here when written as a number, else looked up by the server.
  struct ResourceColour {
    std::optional<ColourScheme::Rgb> value;
    bool asked = false;
    xcb_lookup_color_cookie_t cookie{};
  };
  void AskColour(xcb_connection_t* connection, Display* display, const char* value, ResourceColour& colour);
  static std::optional<ColourScheme::Rgb> Answer(xcb_connection_t* connection, ResourceColour& colour);

  enum class Step { kNone, kAsked, kContinued, kApplied };
  Step step_ = Step::kNone;
  xcb_atom_t property_ = XCB_ATOM_NONE;
  xcb_get_selection_owner_cookie_t owner_asked_{};
  bool settings_asked_ = false;
  xcb_get_property_cookie_t settings_cookie_{};
  ResourceColour background_, foreground_;
};

}  // namespace platform::x11
