#include "TerminalDescription.h"

#include <curses.h>
#include <term.h>  // after curses.h; it defines a macro for every capability, so it stays in here
#include <unistd.h>

namespace platform::terminal {

TerminalDescription ReadTerminalDescription() {
  TerminalDescription description;
  // With somewhere to put its verdict, setupterm prints nothing.
  if (setupterm(nullptr, STDOUT_FILENO, &description.found) != OK) return description;
  description.found = 1;
  const int described_rows = tigetnum("lines");
  const int described_columns = tigetnum("cols");
  description.row_count = described_rows > 0 ? described_rows : 0;
  description.column_count = described_columns > 0 ? described_columns : 0;
  del_curterm(cur_term);
  return description;
}

}  // namespace platform::terminal
