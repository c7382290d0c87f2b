// The accessibility module's entry point (see AccessibleDesktop.h).
#include "AtkDesktop.h"
#include "ModuleLoop.h"
#include "platform/system/BackendLibrary.h"

extern "C" ARRAYS_ACCESSIBILITY_ENTRY const char ArraysModuleStamp[] = ARRAYS_MODULE_STAMP("accessibility");

extern "C" ARRAYS_ACCESSIBILITY_ENTRY platform::AccessibleDesktop* ArraysStartAccessibility(
    const std::string& application_name, platform::AccessibleWindows& windows, const platform::OpenMessage* open_message,
    const std::string& bus_address, std::function<void(const std::string&)> refused, std::string& why) {
  // The backend casts the address it finds by name to this function type, which no compiler checks
  // across the two modules; a changed parameter stops the build here.
  static_assert(std::is_same_v<decltype(ArraysStartAccessibility), platform::StartAccessibilityFunction>);
  // Set before the desktop is made, because the accessible objects reach the backend's loop
  // through Loop().
  platform::UseLoop(windows.Loop());
  auto desktop = std::make_unique<platform::AtkDesktop>(application_name, windows);
  if (!desktop->Start(bus_address, std::move(refused), why)) return nullptr;
  // A message opened before assistive technology came on is told now.
  if (open_message != nullptr) desktop->MessageOpened(*open_message);
  return desktop.release();  // the caller's from here
}
