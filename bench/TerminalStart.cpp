/*
 * Times how long a program takes to draw its first screen, by running it on a pseudo-terminal and
 * reading what it writes. Reading goes on until the expected text has appeared and the output then
 * falls quiet, or until the deadline. The child is killed and reaped before the result is judged.
 */
#include "TerminalStart.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace bench {

double TerminalStartMilliseconds(const std::string& program, const std::string& last_text, int quiet_ms) {
  using Clock = std::chrono::steady_clock;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  int terminal = -1;
  const auto started = Clock::now();
  const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child < 0) throw std::runtime_error("forkpty failed");
  if (child == 0) {
    unsetenv("DISPLAY");
    setenv("TERM", "xterm-256color", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  std::string output;
  Clock::time_point last_byte{};
  bool seen = false;
  const auto deadline = started + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    pollfd descriptor{terminal, POLLIN, 0};
    // Before the text appears, the short timeout only lets the loop check its deadline again.
    const int ready = poll(&descriptor, 1, seen ? quiet_ms : 100);
    if (ready == 0 && seen) break;  // quiet since the last byte: the screen is drawn
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    last_byte = Clock::now();
    output.append(buffer, static_cast<std::size_t>(got));
    // The whole output is searched because the text may be split between two reads.
    seen = seen || output.find(last_text) != std::string::npos;
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(terminal);
  if (!seen) throw std::runtime_error(program + " drew no \"" + last_text + "\" in a terminal within 10 s");
  // Counted to the last byte, so the quiet wait is not included.
  return std::chrono::duration<double, std::milli>(last_byte - started).count();
}

}  // namespace bench
