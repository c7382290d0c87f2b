#include "TerminalRestore.h"

#include <curses.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace platform::terminal {

TerminalRestore restore;
volatile std::sig_atomic_t screen_taken = 0;
volatile std::sig_atomic_t continued = 0;
bool may_stop = false;

namespace {

template <std::size_t kSize>
void Append(char (&sequence)[kSize], std::size_t& length, const char* text) {
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return;  // no such capability
  const std::size_t added = std::strlen(text);
  if (length + added >= kSize) return;
  std::memcpy(sequence + length, text, added);
  length += added;
}

void AppendRestore(const char* text) { Append(restore.sequence, restore.length, text); }

void WriteAll(const char* bytes, std::size_t length) noexcept {
  std::size_t written = 0;
  while (written < length) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes + written, length - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
}

// Safe in a signal handler: write(2) and tcsetattr(3) only.
void RestoreFromHandler() noexcept {
  if (screen_taken == 0) return;
  screen_taken = 0;
  WriteAll(restore.sequence, restore.length);
  if (restore.has_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &restore.modes);
  if (restore.had_status_flags) ::fcntl(STDIN_FILENO, F_SETFL, restore.status_flags);
}

// A stop (Ctrl+Z, or SIGTSTP from outside) hands the terminal back as it was, as full-screen
// terminal programs do, then stops; on continuing the program takes the screen again. Safe in a
// signal handler: write(2), tcsetattr(3), sigaction(2) only.
void StopAndContinue(int) {
  const int saved_errno = errno;
  const bool had_screen = screen_taken != 0;
  RestoreFromHandler();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &action, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(SIGTSTP);  // stopped here until continued
  ::pthread_sigmask(SIG_BLOCK, &only, nullptr);  // as on entry to this handler
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (had_screen) {
    if (restore.had_status_flags) ::fcntl(STDIN_FILENO, F_SETFL, restore.status_flags & ~O_NONBLOCK);
    if (restore.has_program_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &restore.program_modes);
    WriteAll(restore.resume, restore.resume_length);
    screen_taken = 1;
  }
  continued = 1;
  errno = saved_errno;
}

void Continued(int) { continued = 1; }

}  // namespace

void PrepareRestore(bool mouse) {
  restore.length = 0;
  AppendRestore("\030");
  if (mouse) AppendRestore("\033[?1000l");
  AppendRestore(tigetstr("sgr0"));
  AppendRestore(tigetstr("cnorm"));
  AppendRestore(tigetstr("rmkx"));
  AppendRestore(tigetstr("rmcup"));
  // And back again after a stop: the program's screen, keypad, hidden cursor and mouse.
  restore.resume_length = 0;
  Append(restore.resume, restore.resume_length, tigetstr("smcup"));
  Append(restore.resume, restore.resume_length, tigetstr("smkx"));
  Append(restore.resume, restore.resume_length, tigetstr("civis"));
  if (mouse) Append(restore.resume, restore.resume_length, "\033[?1000h");
  restore.has_program_modes = ::tcgetattr(STDIN_FILENO, &restore.program_modes) == 0;
}

void CatchStopAndContinue() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a read in progress returns, and the screen is drawn again
  if (may_stop) {
    action.sa_handler = &StopAndContinue;
    ::sigaction(SIGTSTP, &action, nullptr);
  }
  // Stopped by SIGSTOP, which no program can catch, it at least draws its screen again.
  action.sa_handler = &Continued;
  ::sigaction(SIGCONT, &action, nullptr);
}

void RestoreTerminal() noexcept {
  screen_taken = 0;
  if (!isendwin()) {
    mousemask(0, nullptr);
    curs_set(1);
    endwin();
  }
  if (restore.had_status_flags) ::fcntl(STDIN_FILENO, F_SETFL, restore.status_flags);
}

namespace {

void RestoreAndEnd(int signal) {
  RestoreFromHandler();
  EndAsBy(signal);
}

// Written by CloseRequested, read by the program: a close request waits there until it is seen.
int close_requests[2] = {-1, -1};

void CloseRequested(int) {
  const int saved_errno = errno;
  const char request = 1;
  const ssize_t ignored = ::write(close_requests[1], &request, 1);  // full: one is waiting already
  static_cast<void>(ignored);
  errno = saved_errno;
}

// `handler` for `signal`, unless the program was started with it ignored.
void Catch(int signal, void (*handler)(int)) {
  struct sigaction current {};
  if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);  // one at a time; an ending signal itself is let through in EndAsBy
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void CatchCloseRequests() {
  const bool have_pipe = close_requests[0] != -1 || ::pipe2(close_requests, O_CLOEXEC | O_NONBLOCK) == 0;
  for (const int signal : {SIGTERM, SIGHUP}) Catch(signal, have_pipe ? &CloseRequested : &RestoreAndEnd);
}

int CloseRequestFd() noexcept { return close_requests[0]; }

bool TakeCloseRequest() noexcept {
  if (close_requests[0] == -1) return false;
  char requests[16];
  bool any = false;
  while (::read(close_requests[0], requests, sizeof requests) > 0) any = true;
  return any;
}

void CatchEndingSignals() {
  for (const int signal : EndingSignals()) {
    if (signal != SIGTERM && signal != SIGHUP) Catch(signal, &RestoreAndEnd);  // those two ask to close
  }
}

}  // namespace platform::terminal
