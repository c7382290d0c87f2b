#pragma once

#include <pthread.h>

namespace platform::x11 {

// Starts `run(argument)` on a thread of its own, made with `attributes`, that starts with every
// signal blocked: signals stay with the program's own thread (the terminal backend's handlers, a
// signal's default action), whatever the thread is doing when one comes. The calling thread's
// mask is as it was on return. Returns pthread_create's result: 0, or the error.
int StartWithSignalsBlocked(pthread_t& thread, const pthread_attr_t& attributes, void* (*run)(void*),
                            void* argument);

}  // namespace platform::x11
