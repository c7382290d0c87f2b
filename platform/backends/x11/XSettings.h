#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::x11 {

// The desktop's settings as an XSETTINGS manager publishes them: the _XSETTINGS_SETTINGS
// property of the window that owns the screen's _XSETTINGS_S<screen> selection, written by
// another client (gnome-settings-daemon, mate-settings-daemon, xsettingsd). Its bytes are
// whatever that client wrote: every length is checked against what is there before it is used,
// and a property that breaks the format anywhere counts as no settings at all, as GTK takes it.
class XSettings {
 public:
  // The string setting `name` ("Net/ThemeName"), or none when it is not there, is no string, or
  // the property is not well formed.
  static std::optional<std::string> String(std::span<const std::uint8_t> property, std::string_view name);
};

}  // namespace platform::x11
