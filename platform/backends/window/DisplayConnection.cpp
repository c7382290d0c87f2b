#include "DisplayConnection.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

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

// The opening thread's stack: XOpenDisplay, a name lookup included, needs a small part of the
// usual 8 MiB, and a process whose address space is limited may have no room for that much.
constexpr std::size_t kOpenerStack = 512 * 1024;

void* OpenDisplay(void* argument) {
  // The thread's own share of the opening, handed over by the thread that made it.
  const std::unique_ptr<std::shared_ptr<Opening>> handed(static_cast<std::shared_ptr<Opening>*>(argument));
  const std::shared_ptr<Opening> opening = *handed;
  Display* const display = XOpenDisplay(opening->name.c_str());
  const std::lock_guard lock(opening->mutex);
  opening->display = display;
  opening->done = true;
  opening->finished.notify_one();
  return nullptr;
}

}  // namespace

Display* OpenDisplayWithin(const std::string& name, std::chrono::milliseconds deadline, std::string& why) {
  auto opening = std::make_shared<Opening>();
  opening->name = name;
  // A thread cannot always be had (a limit on the user's processes, or on the address space):
  // then the display cannot be waited for, which is said as the reason there is no display.
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) {
    why = "cannot wait for the display \"" + name + "\" (no thread: " + std::strerror(error) + ")";
    return nullptr;
  }
  pthread_attr_setstacksize(&attributes, kOpenerStack);
  // Signals stay with the program's own thread (a terminal backend's handlers, the default
  // actions): the opening thread starts with all of them blocked.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  auto* const handed = new std::shared_ptr<Opening>(opening);
  pthread_t opener{};
  const int error = pthread_create(&opener, &attributes, &OpenDisplay, handed);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete handed;
    why = "cannot wait for the display \"" + name + "\" (no thread: " + std::strerror(error) + ")";
    return nullptr;
  }

  std::unique_lock lock(opening->mutex);
  if (!opening->finished.wait_for(lock, deadline, [&] { return opening->done; })) {
    lock.unlock();
    pthread_detach(opener);
    why = "the display \"" + name + "\" did not answer within " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(deadline).count()) + " seconds";
    return nullptr;
  }
  lock.unlock();
  pthread_join(opener, nullptr);
  if (opening->display == nullptr) why = "cannot open the display \"" + name + "\"";
  return opening->display;
}

}  // namespace platform
