/*
 * Collects the quoted strings of a picture's C source in one pass, stepping over comments and
 * ignoring other text, then checks them against the first string. The header is checked first
 * because the string count and the row lengths are worked out from its numbers.
 */
#include "XpmText.h"

#include <sstream>

#include "platform/Exception.h"
#include "platform/Resources.h"

namespace platform {

std::vector<std::string> XpmLines(const Resource& resource) {
  // It always throws; the return type only lets callers write "return fail(...)".
  const auto fail = [&resource](const std::string& why) -> std::vector<std::string> {
    throw Exception(AnsiString("Resource \"") + AnsiString(resource.name) + "\" is not a valid XPM picture: " +
                    AnsiString(why));
  };
  std::vector<std::string> lines;
  const std::string_view text = resource.bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return fail("a comment is not closed");
      // This is the comment's closing slash; the loop's own increment steps past it.
      i = end + 1;
    } else if (text[i] == '"') {
      // The next quote ends the string, whatever character stands before it.
      const std::size_t end = text.find('"', i + 1);
      if (end == std::string_view::npos) return fail("a string is not closed");
      lines.emplace_back(text.substr(i + 1, end - i - 1));
      i = end;
    }
  }
  if (lines.empty()) return fail("it holds no strings");
  std::istringstream header(lines.front());
  int width = 0, height = 0, colors = 0, per_pixel = 0;
  // Anything after the fourth number is left unread.
  if (!(header >> width >> height >> colors >> per_pixel) || width <= 0 || height <= 0 || colors <= 0 ||
      per_pixel <= 0)
    return fail("bad header \"" + lines.front() + "\"");
  // A header of "16 16 3 1" calls for 1 + 3 + 16 = 20 strings.
  if (lines.size() != static_cast<std::size_t>(1 + colors + height))
    return fail("expected " + std::to_string(1 + colors + height) + " strings, found " + std::to_string(lines.size()));
  for (int row = 0; row < height; ++row)
    if (lines[static_cast<std::size_t>(1 + colors + row)].size() != static_cast<std::size_t>(width * per_pixel))
      return fail("row " + std::to_string(row + 1) + " is not " + std::to_string(width) + " pixels wide");
  return lines;
}

}  // namespace platform
