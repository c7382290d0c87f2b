#include "DisplayConnection.h"

#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "BlockedSignalsThread.h"

namespace platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// What the opening thread and the program's thread share; the last of the two to let go frees it.
struct Opening {
  std::string name;
  Clock::time_point until;  // the deadline
  std::mutex mutex;
  std::condition_variable changed;
  bool opened = false;     // XOpenDisplay has returned
  bool abandoned = false;  // the program gave up waiting for that
  bool started = false;    // the program's start is over: the deadline no longer applies
  Display* display = nullptr;
};

// The opening thread's stack: XOpenDisplay, a name lookup included, needs a small part of the
// usual 8 MiB, and a process whose address space is limited may have no room for that much.
constexpr std::size_t kOpenerStack = 512 * 1024;

std::atomic<bool> deadline_passed{false};
// The opening whose thread watches the start. Not an object with a destructor: the backend, and
// with it EndStartDeadline, may outlive this library's static objects at exit.
std::shared_ptr<Opening>* watched = nullptr;
pthread_t watcher{};

void* OpenDisplay(void* argument) {
  // The thread's own share of the opening, handed over by the thread that made it.
  const std::unique_ptr<std::shared_ptr<Opening>> handed(static_cast<std::shared_ptr<Opening>*>(argument));
  const std::shared_ptr<Opening> opening = *handed;
  Display* const display = XOpenDisplay(opening->name.c_str());
  std::unique_lock lock(opening->mutex);
  opening->display = display;
  opening->opened = true;
  opening->changed.notify_all();
  if (display == nullptr || opening->abandoned) return nullptr;
  // Then it watches the rest of the start. A server that stops answering once connected leaves
  // the program's thread waiting inside Xlib for good: at the deadline the connection is shut,
  // and Xlib reports it lost (see StartDeadlinePassed). Only the descriptor is touched here,
  // never Xlib, which the program's thread is using.
  const int connection = ConnectionNumber(display);
  if (!opening->changed.wait_until(lock, opening->until, [&] { return opening->started; })) {
    deadline_passed = true;
    ::shutdown(connection, SHUT_RDWR);
  }
  return nullptr;
}

std::string NoThread(const std::string& name, int error) {
  return "cannot wait for the display \"" + name + "\" (no thread: " + std::strerror(error) + ")";
}

}  // namespace

Display* OpenDisplayWithin(const std::string& name, std::chrono::milliseconds deadline, std::string& why) {
  auto opening = std::make_shared<Opening>();
  opening->name = name;
  opening->until = Clock::now() + deadline;
  // A thread cannot always be had (a limit on the user's processes, or on the address space):
  // then the display cannot be waited for, which is said as the reason there is no display.
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) {
    why = NoThread(name, error);
    return nullptr;
  }
  pthread_attr_setstacksize(&attributes, kOpenerStack);
  auto* const handed = new std::shared_ptr<Opening>(opening);
  pthread_t opener{};
  const int error = StartWithSignalsBlocked(opener, attributes, &OpenDisplay, handed);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete handed;
    why = NoThread(name, error);
    return nullptr;
  }

  std::unique_lock lock(opening->mutex);
  if (!opening->changed.wait_until(lock, opening->until, [&] { return opening->opened; })) {
    opening->abandoned = true;
    lock.unlock();
    pthread_detach(opener);
    why = "the display \"" + name + "\" did not answer within " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(deadline).count()) + " seconds";
    return nullptr;
  }
  if (opening->display == nullptr) {
    lock.unlock();
    pthread_join(opener, nullptr);
    why = "cannot open the display \"" + name + "\"";
    return nullptr;
  }
  watched = new std::shared_ptr<Opening>(opening);
  watcher = opener;
  return opening->display;
}

void EndStartDeadline() {
  if (watched == nullptr) return;
  Opening& opening = **watched;
  {
    const std::lock_guard lock(opening.mutex);
    opening.started = true;
    opening.changed.notify_all();
  }
  pthread_join(watcher, nullptr);
  delete watched;
  watched = nullptr;
}

bool StartDeadlinePassed() { return deadline_passed; }

}  // namespace platform::x11
