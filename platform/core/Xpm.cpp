/*
 * Turns the C source text of an XPM picture into 32-bit pixels. DecodeXpm gathers the quoted
 * strings, then takes them strictly in order: the header, one line per colour, one line per pixel
 * row. The colour lines fill a palette through which the rows are then looked up. Strings and
 * palette keys are views into the resource's bytes, so those must outlive the decoding, while the
 * returned image owns its pixels. Bad input ends in Fail, which throws an Exception naming the
 * resource.
 */
#include "platform/Xpm.h"

#include <charconv>
#include <map>
#include <string>

#include "platform/Exception.h"
#include "platform/Resources.h"

namespace platform {
namespace {

// Being noreturn lets ParseColour end in a call to this without returning a value.
[[noreturn]] void Fail(const Resource& resource, const std::string& why) {
  throw Exception(AnsiString("Resource \"") + AnsiString(resource.name) + "\" is not a valid XPM picture: " +
                  AnsiString(why));
}

// The quoted strings of the C source, comments skipped.
std::vector<std::string_view> QuotedStrings(const Resource& resource) {
  std::vector<std::string_view> strings;
  const std::string_view text = resource.bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) Fail(resource, "a comment is not closed");
      i = end + 1;
    } else if (text[i] == '"') {
      const std::size_t end = text.find('"', i + 1);
      if (end == std::string_view::npos) Fail(resource, "a string is not closed");
      strings.push_back(text.substr(i + 1, end - i - 1));
      // The loop's ++i then steps past the closing quote, which would otherwise open another
      // string.
      i = end;
    }
  }
  return strings;
}

std::uint32_t ParseColour(const Resource& resource, std::string_view colour_text) {
  // 0 has alpha 0, so it is transparent; the other colours get alpha 0xff.
  if (colour_text == "None" || colour_text == "none") return 0;
  const auto hex = [&](std::string_view digits) {
    std::uint32_t value = 0;
    for (const char c : digits) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) Fail(resource, "colour \"" + std::string(colour_text) + "\" is not #RRGGBB, #RGB or None");
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
  };
  if (colour_text.size() == 7 && colour_text[0] == '#') return 0xff000000U | hex(colour_text.substr(1));
  if (colour_text.size() == 4 && colour_text[0] == '#') {
    const std::uint32_t rgb = hex(colour_text.substr(1));
    const std::uint32_t r = (rgb >> 8) & 0xf, g = (rgb >> 4) & 0xf, b = rgb & 0xf;
    // Multiplying by 0x11 doubles a hex digit: #F80 gives 0xff, 0x88, 0x00, hence 0xffff8800.
    return 0xff000000U | (r * 0x11) << 16 | (g * 0x11) << 8 | (b * 0x11);
  }
  Fail(resource, "colour \"" + std::string(colour_text) + "\" is not #RRGGBB, #RGB or None");
}

// The first numbers of `text`, separated by blanks; what follows them (a hot spot, an
// extension) is left alone. False when there are fewer. Plain character parsing, without the
// stream library, which would bring its whole locale machinery into every program.
template <std::size_t Count>
bool LeadingNumbers(std::string_view text, int (&numbers)[Count]) {
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (int& number : numbers) {
    while (at != end && (*at == ' ' || *at == '\t')) ++at;
    // from_chars skips no blanks itself, hence the loop above; a number too large for int is an
    // error too.
    const auto [next, error] = std::from_chars(at, end, number);
    if (error != std::errc{}) return false;
    at = next;
  }
  return true;
}

}  // namespace

RgbaImage DecodeXpm(const Resource& resource) {
  const std::vector<std::string_view> strings = QuotedStrings(resource);
  if (strings.empty()) Fail(resource, "it holds no strings");
  int header[4] = {};
  const bool read = LeadingNumbers(strings.front(), header);
  const auto [width, height, colours, per_pixel] = header;
  if (!read || width <= 0 || height <= 0 || colours <= 0 || per_pixel <= 0 || width > 4096 || height > 4096)
    Fail(resource, "bad header \"" + std::string(strings.front()) + "\"");
  // A 16 by 16 picture in 3 colours needs exactly 20 strings. The indexing below relies on this
  // count.
  const std::size_t expected = static_cast<std::size_t>(1 + colours + height);
  if (strings.size() != expected)
    Fail(resource, "expected " + std::to_string(expected) + " strings, found " + std::to_string(strings.size()));

  std::map<std::string_view, std::uint32_t> palette;
  for (int i = 0; i < colours; ++i) {
    const std::string_view line = strings[static_cast<std::size_t>(1 + i)];
    const std::size_t key_end = static_cast<std::size_t>(per_pixel);
    // Starting at the key's last character keeps a " c " earlier in a long key from being taken
    // for the marker.
    const std::size_t c = line.find(" c ", key_end - 1);
    if (line.size() <= key_end || c == std::string_view::npos)
      Fail(resource, "colour line " + std::to_string(i + 1) + " has no \"c\" colour");
    std::string_view colour_text = line.substr(c + 3);
    // Whatever follows the colour is dropped: ". c #FF0000 m white" leaves "#FF0000".
    colour_text = colour_text.substr(0, colour_text.find(' '));
    // When a key is defined twice, the later line wins.
    palette[line.substr(0, key_end)] = ParseColour(resource, colour_text);
  }

  RgbaImage image{width, height, {}};
  image.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    const std::string_view line = strings[static_cast<std::size_t>(1 + colours + row)];
    // Lengths are in characters: 16 pixels of 2 characters need 32. This keeps each substr below
    // in range.
    if (line.size() != static_cast<std::size_t>(width * per_pixel))
      Fail(resource, "row " + std::to_string(row + 1) + " is not " + std::to_string(width) + " pixels wide");
    for (int x = 0; x < width; ++x) {
      const auto found = palette.find(line.substr(static_cast<std::size_t>(x * per_pixel), static_cast<std::size_t>(per_pixel)));
      if (found == palette.end())
        Fail(resource, "row " + std::to_string(row + 1) + " uses a colour that is not defined");
      image.pixels.push_back(found->second);
    }
  }
  return image;
}

}  // namespace platform
