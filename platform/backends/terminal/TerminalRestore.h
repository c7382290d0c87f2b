#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>

#include "EndAsBy.h"

// Putting the terminal back as the program found it, on every way the program ends or stops:
// a normal end, a signal that ends it, a stop (Ctrl+Z) and its continuing.

namespace platform::terminal {

// What puts the terminal back, kept ready so that a signal handler can write it without
// asking ncurses anything (nothing in ncurses may be called from a handler).
struct TerminalRestore {
  char sequence[512];
  std::size_t length = 0;
  char resume[256];  // what takes the screen again after a stop
  std::size_t resume_length = 0;
  termios modes{};  // the terminal's modes before the program
  bool has_modes = false;
  termios program_modes{};  // the program's own, once the screen is set up
  bool has_program_modes = false;
  int status_flags = 0;  // standard input's file status flags before the program
  bool had_status_flags = false;
};
extern TerminalRestore restore;
// The program's screen is up: a signal restores the terminal before it ends or stops the program.
extern volatile std::sig_atomic_t screen_taken;
// Set when the program continues after a stop: the screen is to be drawn again whole (the shell
// wrote over it meanwhile, or it was handed back).
extern volatile std::sig_atomic_t continued;
// Whether the program may stop: not when it was started with SIGTSTP ignored (by a shell
// without job control, which could not continue it).
extern bool may_stop;

// Called once the screen is set up: cancel whatever escape sequence a signal may have cut
// short, then mouse reporting off, plain attributes, the cursor shown, the keypad and the
// normal screen back; and what takes the screen again after a stop.
void PrepareRestore(bool mouse);
// A stop (Ctrl+Z, or SIGTSTP from outside) hands the terminal back as it was, as full-screen
// terminal programs do, then stops; on continuing the program takes the screen again. Stopped
// by SIGSTOP, which no program can catch, it at least draws its screen again.
void CatchStopAndContinue();
// Puts the terminal back as the program found it: cursor, echo, mouse reporting, normal screen.
void RestoreTerminal() noexcept;
// Every signal whose default action ends the process restores the terminal first, but SIGTERM
// and SIGHUP (see CatchCloseRequests). One the program was started with ignored stays ignored
// (as under nohup).
void CatchEndingSignals();
// SIGTERM (`kill`, the session ending) and SIGHUP (the terminal's window closed) are the
// terminal's requests to close the program: each makes CloseRequestFd readable, for the program
// to end as when its window is closed. Where that cannot be had (no file descriptor left), they
// end the program as the other signals do. One started ignored stays ignored.
void CatchCloseRequests();
// Readable once a close request has come; -1 where there is none to wait for.
int CloseRequestFd() noexcept;
// Whether a close request has come since the last call.
bool TakeCloseRequest() noexcept;

}  // namespace platform::terminal
