#pragma once

#include "AccessibleDesktop.h"

namespace platform {

// The window backend's loop, which everything in an accessibility module runs on: handed over
// at the module's entry point, before anything is started on it.
void UseLoop(EventLoop& loop);
EventLoop& Loop();

}  // namespace platform
