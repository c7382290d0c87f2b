#pragma once

#include <string>

namespace bench {

// Starts `program` on a pseudo-terminal of 80 by 24 cells (TERM=xterm-256color, no DISPLAY) and
// returns the milliseconds from fork to the last byte of its first screen: the output that ends
// with the screen holding `last_text`, followed by a quiet `quiet_ms`. The program is then
// killed. Throws when it shows nothing of the kind within 10 seconds.
double TerminalStartMilliseconds(const std::string& program, const std::string& last_text, int quiet_ms = 300);

}  // namespace bench
