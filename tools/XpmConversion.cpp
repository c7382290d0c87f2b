/*
 * Takes one picture from XPM text through the caller's encoder to a binary file, turning failures
 * into a line on stderr and a status.
 */
#include "XpmConversion.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/Exception.h"
#include "platform/Resources.h"

int ConvertXpm(int argc, char** argv, const char* tool, const char* extension, XpmEncoder encode) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT.xpm OUTPUT.%s\n", tool, extension);
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  // True when the file did not open; an empty file that opened goes on to the decoder.
  if (!input && text.empty()) {
    std::fprintf(stderr, "%s: cannot read %s\n", tool, argv[1]);
    return 1;
  }
  try {
    const platform::Resource resource{argv[1], argv[1], text};
    // Encoding finishes before the output is opened, so a picture that is rejected leaves an
    // existing output file untouched.
    const std::vector<unsigned char> bytes = encode(platform::DecodeXpm(resource), argv[1]);
    std::ofstream output(argv[2], std::ios::binary);
    output.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!output) {
      std::fprintf(stderr, "%s: cannot write %s\n", tool, argv[2]);
      return 1;
    }
  } catch (const Exception& failure) {
    std::fprintf(stderr, "%s: %s\n", tool, failure.what());
    return 1;
  }
  return 0;
}
