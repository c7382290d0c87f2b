/*
 * Blocks the caller's signals only around pthread_create, so the new thread never runs with one
 * unblocked before its own code starts.
 */
#include "BlockedSignalsThread.h"

#include <signal.h>

namespace platform::x11 {

int StartWithSignalsBlocked(pthread_t& thread, const pthread_attr_t& attributes, void* (*run)(void*),
                            void* argument) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);  // the new thread inherits this mask
  const int error = pthread_create(&thread, &attributes, run, argument);
  // Runs before the result is looked at, so a failed creation restores the mask too.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

}  // namespace platform::x11
