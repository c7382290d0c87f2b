/*
 * Enlarges a decoded XPM by a whole factor and writes finished bytes to a file; a bad factor, or a
 * file that cannot be opened or written, raises an Exception whose message names the path.
 */
#include "XpmConversion.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "platform/Exception.h"
#include "platform/Resources.h"

IconImage ReadIconImage(const std::string& path, const std::string& factor_text) {
  int factor = 0;
  const auto [end, error] = std::from_chars(factor_text.data(), factor_text.data() + factor_text.size(), factor);
  // The number must use up the whole text: "4x" stops early, and from_chars takes neither a
  // leading blank nor a plus sign.
  if (error != std::errc{} || end != factor_text.data() + factor_text.size() || factor < 1 || factor > 16)
    throw Exception(AnsiString(("the factor \"" + factor_text + "\" for " + path + " is not a whole number from 1 to 16").c_str()));
  std::ifstream input(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  if (!input && text.empty()) throw Exception(AnsiString(("cannot read " + path).c_str()));
  const platform::Resource resource{path, path, text};
  const platform::RgbaImage source = platform::DecodeXpm(resource);

  IconImage scaled{{source.width * factor, source.height * factor, {}}, path + " at " + factor_text + " times"};
  scaled.image.pixels.reserve(static_cast<std::size_t>(scaled.image.width) * static_cast<std::size_t>(scaled.image.height));
  for (int y = 0; y < scaled.image.height; ++y) {
    for (int x = 0; x < scaled.image.width; ++x)
      scaled.image.pixels.push_back(source.pixels[static_cast<std::size_t>((y / factor) * source.width + x / factor)]);
  }
  return scaled;
}

void WriteIconFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream output(path, std::ios::binary);
  output.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check because buffered bytes may fail only when they are flushed.
  output.close();
  if (!output) throw Exception(AnsiString(("cannot write " + path).c_str()));
}
