#include "BridgeSocket.h"

#include <X11/Xlib.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace platform {
namespace {

char socket_path[4096];  // filled in before any handler is installed
XIOErrorHandler previous_io_error = nullptr;
std::vector<int> caught;  // the signals whose handler is ours

[[noreturn]] void EndAsBy(int signal) noexcept {
  BridgeSocket::Remove();
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the signal's default action ends the process
}

int DisplayLost(Display* display) {
  BridgeSocket::Remove();
  return previous_io_error != nullptr ? previous_io_error(display) : 0;
}

}  // namespace

BridgeSocket::BridgeSocket() {
  std::snprintf(socket_path, sizeof socket_path, "%s/at-spi2-socket-%d", g_get_user_runtime_dir(),
                static_cast<int>(::getpid()));
  // Every signal whose default action ends the process, as the terminal backend lists them.
  std::vector<int> signals = {SIGHUP, SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
                              SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS};
  for (const int signal : signals) {
    struct sigaction current{};
    // Only where nothing else handles it: a sanitizer's or a backend's handler stays.
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO) != 0)
      continue;
    struct sigaction action{};
    action.sa_handler = &EndAsBy;
    sigfillset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    caught.push_back(signal);
  }
  previous_io_error = XSetIOErrorHandler(&DisplayLost);
}

BridgeSocket::~BridgeSocket() {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  for (const int signal : caught) ::sigaction(signal, &action, nullptr);
  caught.clear();
  XSetIOErrorHandler(previous_io_error);
}

void BridgeSocket::Remove() noexcept {
  if (socket_path[0] != '\0') ::unlink(socket_path);
}

}  // namespace platform
