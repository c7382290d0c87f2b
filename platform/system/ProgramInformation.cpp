/*
 * Builds the text that answers `--version` or `--help` and leaves showing it, and ending the
 * program, to its caller, as PrepareProcess in Windows.cpp does.
 */
#include "ProgramInformation.h"

namespace platform {

std::optional<std::string> ProgramInformation(const std::string& program, const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--version") return program + " " ARRAYS_VERSION "\n";
    // Option lines must keep their leading spaces: OneLinePerParagraph in Windows.cpp joins
    // neighbouring lines that start without one.
    if (argument == "--help")
      return "Usage: " + program +
             " [--help | --version]\n"
             "\n"
             "Shows one window with two buttons: Button1 shows tables of five\n"
             "single-precision numbers in three messages, Button2 a table of two rows of\n"
             "three values. On Linux it opens its window on the X display that DISPLAY\n"
             "names, and without one draws it in the terminal; arrays(1) says more.\n"
             "\n"
             "  --help     show this text and end\n"
             "  --version  show the program's version and end\n"
             "\n"
             "Any other argument is ignored.\n";
  }
  // No answer: the caller goes on starting the program.
  return std::nullopt;
}

}  // namespace platform
