#include "LoopSources.h"

#include <algorithm>

namespace platform::wayland {

void LoopSources::AddFd(int fd, int events, DescriptorCallback callback, void* data) {
  descriptors_.push_back({fd, events, callback, data});
}

void LoopSources::RemoveFd(int fd) {
  std::erase_if(descriptors_, [fd](const Descriptor& each) { return each.fd == fd; });
}

void LoopSources::AddTimeout(double seconds, Callback callback, void* data) {
  const auto wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
  timeouts_.push_back({Clock::now() + wait, callback, data, next_serial_++});
}

void LoopSources::RemoveTimeout(Callback callback, void* data) {
  std::erase_if(timeouts_, [&](const Timeout& each) { return each.callback == callback && each.data == data; });
}

void LoopSources::AddCheck(Callback callback, void* data) { checks_.push_back({callback, data}); }

void LoopSources::RemoveCheck(Callback callback, void* data) {
  std::erase_if(checks_, [&](const Check& each) { return each.callback == callback && each.data == data; });
}

void LoopSources::RunChecks() {
  // A copy: a check may remove itself or another; one removed meanwhile is not run.
  const std::vector<Check> now = checks_;
  for (const Check& check : now) {
    const bool still = std::any_of(checks_.begin(), checks_.end(), [&](const Check& each) {
      return each.callback == check.callback && each.data == check.data;
    });
    if (still) check.callback(check.data);
  }
}

void LoopSources::Watch(std::vector<pollfd>& watched) {
  watched_ = descriptors_;
  for (const Descriptor& each : watched_) {
    short events = 0;
    if (each.events & kRead) events |= POLLIN;
    if (each.events & kWrite) events |= POLLOUT;
    watched.push_back({each.fd, events, 0});
  }
}

int LoopSources::WaitMs() const {
  if (timeouts_.empty()) return -1;
  const auto next = std::min_element(timeouts_.begin(), timeouts_.end(),
                                     [](const Timeout& a, const Timeout& b) { return a.due < b.due; })->due;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
}

void LoopSources::Dispatch(const std::vector<pollfd>& watched, std::size_t first) {
  // What was watched, in the order Watch gave it: the descriptors may have changed since, and
  // may change as each is called.
  std::vector<Descriptor> ready;
  const std::vector<Descriptor> now = std::move(watched_);
  watched_.clear();
  for (std::size_t i = 0; i < now.size() && first + i < watched.size(); ++i) {
    const short got = watched[first + i].revents;
    const bool readable = (got & (POLLIN | POLLHUP | POLLERR)) != 0 && (now[i].events & kRead) != 0;
    const bool writable = (got & (POLLOUT | POLLHUP | POLLERR)) != 0 && (now[i].events & kWrite) != 0;
    if (readable || writable) ready.push_back(now[i]);
  }
  for (const Descriptor& each : ready) {
    const bool still = std::any_of(descriptors_.begin(), descriptors_.end(), [&](const Descriptor& d) {
      return d.fd == each.fd && d.callback == each.callback && d.data == each.data;
    });
    if (still) each.callback(each.fd, each.data);
  }
  // The timeouts due now, each once, and only those added before: one added meanwhile (a 0
  // that asks again) waits for the next turn; one removed meanwhile does not run.
  const Clock::time_point time = Clock::now();
  const std::uint64_t added_before = next_serial_;
  for (;;) {
    const auto found = std::find_if(timeouts_.begin(), timeouts_.end(), [&](const Timeout& each) {
      return each.serial < added_before && each.due <= time;
    });
    if (found == timeouts_.end()) break;
    const Timeout fired = *found;
    timeouts_.erase(found);
    fired.callback(fired.data);
  }
}

}  // namespace platform::wayland
