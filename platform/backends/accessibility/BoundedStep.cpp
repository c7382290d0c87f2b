#include "BoundedStep.h"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "ModuleLoop.h"

namespace platform {

// What the step's thread and the loop share; the last of them to let go of it closes the
// descriptor the thread tells the loop through.
struct BoundedStep::Shared {
  std::function<void()> step, let_go;
  int told_through = -1;  // an eventfd, written once the step has returned
  std::mutex guard;       // over the two below
  bool returned = false;
  bool abandoned = false;  // the loop no longer waits: the thread lets go of what the step made

  ~Shared() {
    if (told_through >= 0) ::close(told_through);
  }
};

BoundedStep::BoundedStep(std::function<void()> step, std::function<void()> let_go, int deadline_ms,
                         std::function<void(bool in_time)> finished)
    : shared_(std::make_shared<Shared>()), finished_(std::move(finished)) {
  shared_->step = std::move(step);
  shared_->let_go = std::move(let_go);
  shared_->told_through = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  bool running = false;
  if (shared_->told_through >= 0) {
    // Signals stay the window thread's: the step's thread is started with all of them blocked.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
      std::thread(&BoundedStep::Run, shared_).detach();
      running = true;
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  if (running) {
    Loop().AddFd(shared_->told_through, EventLoop::kRead, &BoundedStep::Returned, this);
    Loop().AddTimeout(deadline_ms / 1000.0, &BoundedStep::Late, this);
  } else {
    shared_->abandoned = true;  // nothing ran, nothing to let go of: told as late
    Loop().AddTimeout(0.0, &BoundedStep::Late, this);
  }
}

BoundedStep::~BoundedStep() {
  Loop().RemoveTimeout(&BoundedStep::Late, this);
  if (shared_->told_through >= 0) Loop().RemoveFd(shared_->told_through);
  if (told_) return;
  bool returned = false;
  {
    const std::lock_guard<std::mutex> lock(shared_->guard);
    returned = shared_->returned;
    shared_->abandoned = true;
  }
  if (returned && shared_->let_go) shared_->let_go();  // its thread is done with it
}

void BoundedStep::Run(std::shared_ptr<Shared> shared) {
  shared->step();
  bool abandoned = false;
  {
    const std::lock_guard<std::mutex> lock(shared->guard);
    shared->returned = true;
    abandoned = shared->abandoned;
  }
  if (abandoned) {
    if (shared->let_go) shared->let_go();
    return;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(shared->told_through, &one, sizeof one);
}

void BoundedStep::Returned(int, void* self) { static_cast<BoundedStep*>(self)->Finish(); }

void BoundedStep::Late(void* self) { static_cast<BoundedStep*>(self)->Finish(); }

void BoundedStep::Finish() {
  if (told_) return;
  Loop().RemoveTimeout(&BoundedStep::Late, this);
  if (shared_->told_through >= 0) Loop().RemoveFd(shared_->told_through);
  bool returned = false;
  {
    const std::lock_guard<std::mutex> lock(shared_->guard);
    returned = shared_->returned;  // a step that returned just as its time ran out is in time
    if (!returned) shared_->abandoned = true;
  }
  told_ = true;
  // The last thing done here: whoever is told may destroy this.
  const std::function<void(bool)> finished = std::move(finished_);
  finished(returned);
}

}  // namespace platform
