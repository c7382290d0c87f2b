#pragma once

namespace platform::terminal {

// What the terminal description (terminfo) of the terminal on standard output says of the
// terminal's size, read before ncurses makes a screen, so that the size can be bounded first.
struct TerminalDescription {
  // 1 when it was read, 0 when the terminal type is not known, -1 when there is no terminal
  // database to read it from (setupterm's own figures).
  int found = 0;
  long row_count = 0;     // lines#, or 0 where the description gives none
  long column_count = 0;  // cols#, or 0
};

// Reads it, printing nothing: ncurses' complaints are the caller's to report.
TerminalDescription ReadTerminalDescription();

}  // namespace platform::terminal
