/*
 * Holds the one loop pointer; UseLoop sets it before Loop dereferences it.
 */
#include "ModuleLoop.h"

namespace platform {
namespace {

EventLoop* loop = nullptr;

}  // namespace

void UseLoop(EventLoop& used) { loop = &used; }

EventLoop& Loop() { return *loop; }

}  // namespace platform
