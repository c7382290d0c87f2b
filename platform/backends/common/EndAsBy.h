#pragma once

#include <vector>

namespace platform {

// Every signal whose default action ends the process, with a core dump or without: those after
// which a module that put something in place (the terminal's modes, the accessibility bridge's
// socket) must put it back.
std::vector<int> EndingSignals();

// Ends the program as `signal` would have, had the program not caught it: the same status, and
// a core dump where that signal leaves one. Safe in a signal handler: sigaction(2),
// sigprocmask(2), raise(3) and _exit(2) only. For the backends' modules that put something back
// (the terminal's modes) before a signal ends the program.
[[noreturn]] void EndAsBy(int signal) noexcept;

}  // namespace platform
