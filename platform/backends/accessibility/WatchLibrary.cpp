// The status watch's entry point as a library of its own (see window/AccessibleDesktop.h).
#include "StatusWatch.h"
#include "platform/seam/BackendLibrary.h"

extern "C" ARRAYS_ACCESSIBILITY_ENTRY const char ArraysBackendStamp[] = ARRAYS_BACKEND_STAMP("accessibility watch");

extern "C" ARRAYS_ACCESSIBILITY_ENTRY platform::AccessibilityWatch* ArraysWatchAccessibility(
    std::function<void(const std::string&)> enabled, std::function<void(const std::string&)> refused, std::string& why) {
  static_assert(std::is_same_v<decltype(ArraysWatchAccessibility), platform::WatchAccessibilityFunction>);
  return platform::StatusWatch::Connect(std::move(enabled), std::move(refused), why).release();  // the caller's from here
}
