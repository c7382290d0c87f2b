// The X11 backend reads the desktop's settings from a property another client wrote
// (XSettings): every byte of it is that client's. This feeds the reader whatever bytes libFuzzer
// makes, looking up the setting the backend asks for and one of no length.
#include <cstddef>
#include <cstdint>
#include <span>

#include "XSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> property(data, size);
  static_cast<void>(platform::x11::XSettings::String(property, "Net/ThemeName"));
  static_cast<void>(platform::x11::XSettings::String(property, ""));
  return 0;
}
