#include "MainContextPump.h"

#include <poll.h>

#include <algorithm>

#include "ModuleLoop.h"

namespace platform {
namespace {

int ToolkitEvents(gushort events) {
  int wanted = 0;
  if (events & (G_IO_IN | G_IO_PRI | G_IO_HUP | G_IO_ERR)) wanted |= EventLoop::kRead;
  if (events & G_IO_OUT) wanted |= EventLoop::kWrite;
  return wanted;
}

bool SameDescriptors(const std::vector<GPollFD>& a, const std::vector<GPollFD>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const GPollFD& x, const GPollFD& y) { return x.fd == y.fd && x.events == y.events; });
}

}  // namespace

MainContextPump::MainContextPump(std::function<void()> after_dispatch)
    : context_(g_main_context_default()), after_dispatch_(std::move(after_dispatch)) {
  g_main_context_acquire(context_);  // this thread dispatches it, and only from here
  Loop().AddCheck(&MainContextPump::Check, this);
}

MainContextPump::~MainContextPump() {
  Loop().RemoveCheck(&MainContextPump::Check, this);
  Loop().RemoveTimeout(&MainContextPump::WakeAfterTimeout, this);
  for (const GPollFD& watched : watched_) Loop().RemoveFd(watched.fd);
  g_main_context_release(context_);
}

void MainContextPump::Check(void* self) { static_cast<MainContextPump*>(self)->Pump(); }

void MainContextPump::Pump() {
  if (pumping_) return;  // a source that runs the toolkit's loop: the outer pump goes on after it
  pumping_ = true;
  // Dispatch until nothing is ready; a bounded number of rounds, so that a source that is always
  // ready cannot keep the toolkit from its own events.
  int timeout_ms = -1;
  for (int round = 0; round < 32; ++round) {
    gint priority = 0;
    g_main_context_prepare(context_, &priority);
    polled_.resize(std::max<std::size_t>(polled_.size(), 8));
    gint count = 0;
    while ((count = g_main_context_query(context_, priority, &timeout_ms, polled_.data(),
                                         static_cast<gint>(polled_.size()))) > static_cast<gint>(polled_.size()))
      polled_.resize(static_cast<std::size_t>(count));
    polled_.resize(static_cast<std::size_t>(count));
    if (count > 0) ::poll(reinterpret_cast<pollfd*>(polled_.data()), static_cast<nfds_t>(count), 0);
    if (!g_main_context_check(context_, priority, polled_.data(), count)) break;
    g_main_context_dispatch(context_);
    timeout_ms = 0;  // dispatched: look again before waiting
  }
  pumping_ = false;
  if (after_dispatch_) after_dispatch_();
  Watch(timeout_ms);
}

void MainContextPump::Watch(int timeout_ms) {
  if (!SameDescriptors(polled_, watched_)) {
    for (const GPollFD& watched : watched_) Loop().RemoveFd(watched.fd);
    for (const GPollFD& polled : polled_) {
      if (const int events = ToolkitEvents(polled.events); events != 0)
        Loop().AddFd(polled.fd, events, &MainContextPump::Wake, this);
    }
    watched_ = polled_;
  }
  Loop().RemoveTimeout(&MainContextPump::WakeAfterTimeout, this);
  if (timeout_ms >= 0) Loop().AddTimeout(timeout_ms / 1000.0, &MainContextPump::WakeAfterTimeout, this);
}

}  // namespace platform
