// The status watch module's entry point (see AccessibleDesktop.h).
#include "ModuleLoop.h"
#include "StatusWatch.h"
#include "platform/system/BackendLibrary.h"

extern "C" ARRAYS_ACCESSIBILITY_ENTRY const char ArraysModuleStamp[] = ARRAYS_MODULE_STAMP("accessibility watch");

extern "C" ARRAYS_ACCESSIBILITY_ENTRY platform::AccessibilityWatch* ArraysWatchAccessibility(
    platform::EventLoop& loop, std::function<void(const std::string&)> enabled,
    std::function<void(const std::string&)> refused, std::string& why) {
  // The C linkage keeps the parameter types out of the symbol's name, so this check is what ties
  // the signature to the function type.
  static_assert(std::is_same_v<decltype(ArraysWatchAccessibility), platform::WatchAccessibilityFunction>);
  // Set before Connect, because the watch schedules and cancels its Finish through Loop().
  platform::UseLoop(loop);
  return platform::StatusWatch::Connect(std::move(enabled), std::move(refused), why).release();  // the caller's from here
}
