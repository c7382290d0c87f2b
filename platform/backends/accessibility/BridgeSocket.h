#pragma once

namespace platform {

// The bridge listens on a socket of its own, at-spi2-socket-PID in the user's runtime folder,
// for clients that talk to the program directly, and only its exit handler removes it: a program
// ended by a signal, or by _exit when the display is lost, would leave it behind. While one of
// these lives, those ends remove it too: each terminating signal whose action is the default one
// removes it and then ends the program as that signal does, and so does the loss of the display.
class BridgeSocket {
 public:
  BridgeSocket();
  ~BridgeSocket();
  BridgeSocket(const BridgeSocket&) = delete;
  BridgeSocket& operator=(const BridgeSocket&) = delete;

  // Safe in a signal handler.
  static void Remove() noexcept;
};

}  // namespace platform
