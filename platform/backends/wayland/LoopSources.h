#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "AccessibleDesktop.h"

namespace platform::wayland {

// What else the connection's loop waits for beside the compositor: descriptors, timeouts and
// checks that run before every wait, added by the accessibility modules (EventLoop). Each
// callback may add or remove any of them, and may run the loop itself (a message).
class LoopSources final : public EventLoop {
 public:
  void AddFd(int fd, int events, DescriptorCallback callback, void* data) override;
  void RemoveFd(int fd) override;
  void AddTimeout(double seconds, Callback callback, void* data) override;
  void RemoveTimeout(Callback callback, void* data) override;
  void AddCheck(Callback callback, void* data) override;
  void RemoveCheck(Callback callback, void* data) override;

  // Runs the checks, before the loop waits.
  void RunChecks();
  // Appends the descriptors to wait on; the milliseconds until the next timeout (-1: none).
  void Watch(std::vector<pollfd>& watched);
  int WaitMs() const;
  // After the wait: calls those whose descriptors are ready (Watch's, from `first` on in
  // `watched`), then the timeouts that are due.
  void Dispatch(const std::vector<pollfd>& watched, std::size_t first);

 private:
  using Clock = std::chrono::steady_clock;
  struct Descriptor {
    int fd;
    int events;
    DescriptorCallback callback;
    void* data;
  };
  struct Timeout {
    Clock::time_point due;
    Callback callback;
    void* data;
    std::uint64_t serial;  // in the order they were added
  };
  struct Check {
    Callback callback;
    void* data;
  };
  std::vector<Descriptor> descriptors_;
  std::vector<Descriptor> watched_;  // as they were at the last Watch, in its order
  std::vector<Timeout> timeouts_;
  std::vector<Check> checks_;
  std::uint64_t next_serial_ = 0;
};

}  // namespace platform::wayland
