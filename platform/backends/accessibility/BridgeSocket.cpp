#include "BridgeSocket.h"

#include <X11/Xlib.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>

#include "EndAsBy.h"

namespace platform {
namespace {

// Plain arrays: the program's static objects may end after this library's (the backend that
// owns a BridgeSocket is one), and these must still be there then.
char socket_path[4096];  // filled in before any handler is installed
XIOErrorHandler previous_io_error = nullptr;
int caught[128];  // the signals whose handler is ours
std::size_t caught_count = 0;

[[noreturn]] void RemoveAndEnd(int signal) noexcept {
  BridgeSocket::Remove();
  EndAsBy(signal);
}

int DisplayLost(Display* display) {
  BridgeSocket::Remove();
  return previous_io_error != nullptr ? previous_io_error(display) : 0;
}

}  // namespace

BridgeSocket::BridgeSocket() {
  std::snprintf(socket_path, sizeof socket_path, "%s/at-spi2-socket-%d", g_get_user_runtime_dir(),
                static_cast<int>(::getpid()));
  // Every signal whose default action ends the process, but SIGPIPE, which the program ignores
  // from its start.
  caught_count = 0;
  for (const int signal : EndingSignals()) {
    if (signal == SIGPIPE) continue;
    if (caught_count == std::size(caught)) break;
    struct sigaction current{};
    // Only where nothing else handles it: a sanitizer's or a backend's handler stays.
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO) != 0)
      continue;
    struct sigaction action{};
    action.sa_handler = &RemoveAndEnd;
    sigfillset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    caught[caught_count++] = signal;
  }
  previous_io_error = XSetIOErrorHandler(&DisplayLost);
}

BridgeSocket::~BridgeSocket() {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  for (std::size_t i = 0; i < caught_count; ++i) ::sigaction(caught[i], &action, nullptr);
  caught_count = 0;
  XSetIOErrorHandler(previous_io_error);
}

void BridgeSocket::Remove() noexcept {
  if (socket_path[0] != '\0') ::unlink(socket_path);
}

}  // namespace platform
