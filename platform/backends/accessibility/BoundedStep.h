#pragma once

#include <functional>
#include <memory>

namespace platform {

// A step that may block for as long as a peer likes, run on a thread of its own so that the
// window's thread never waits for it: libdbus's connect(), which waits while the listener's
// queue is full, and libatspi's join of the accessibility bus, whose greeting waits 25 seconds.
// The toolkit's loop is told once the step has returned, or that it has not within the
// deadline. A late step is let go of: it runs on to its end on its thread, whenever that is,
// and `let_go` then runs there after it, to give back what it made.
class BoundedStep {
 public:
  // `step` and `let_go` run on the step's thread; `finished`, from the toolkit's loop, is told
  // true once `step` has returned (what it made is then the caller's), false when `deadline_ms`
  // passed first. Destroyed before that, nothing is told, and what the step makes is let go of.
  BoundedStep(std::function<void()> step, std::function<void()> let_go, int deadline_ms,
              std::function<void(bool in_time)> finished);
  ~BoundedStep();
  BoundedStep(const BoundedStep&) = delete;
  BoundedStep& operator=(const BoundedStep&) = delete;

 private:
  struct Shared;
  static void Run(std::shared_ptr<Shared> shared);
  static void Returned(int descriptor, void* self);
  static void Late(void* self);
  // Tells `finished_` whether the step has returned, once.
  void Finish();

  std::shared_ptr<Shared> shared_;
  std::function<void(bool)> finished_;
  bool told_ = false;
};

}  // namespace platform
