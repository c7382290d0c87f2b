#include "DisplayConnection.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// What the opening thread and the waiting one share; the last of the two to let go frees it.
struct Opening {
  std::string name;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  Display* display = nullptr;
};

}  // namespace

Display* OpenDisplayWithin(const std::string& name, std::chrono::milliseconds deadline, std::string& why) {
  auto opening = std::make_shared<Opening>();
  opening->name = name;
  // Signals stay with the program's own thread (a terminal backend's handlers, the default
  // actions): the opening thread starts with all of them blocked.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread opener([opening] {
    Display* const display = XOpenDisplay(opening->name.c_str());
    const std::lock_guard lock(opening->mutex);
    opening->display = display;
    opening->done = true;
    opening->finished.notify_one();
  });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  std::unique_lock lock(opening->mutex);
  if (!opening->finished.wait_for(lock, deadline, [&] { return opening->done; })) {
    lock.unlock();
    opener.detach();
    why = "the display \"" + name + "\" did not answer within " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(deadline).count()) + " seconds";
    return nullptr;
  }
  lock.unlock();
  opener.join();
  if (opening->display == nullptr) why = "cannot open the display \"" + name + "\"";
  return opening->display;
}

}  // namespace platform
