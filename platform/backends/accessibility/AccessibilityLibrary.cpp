// The accessibility module's entry point (see backends/x11/AccessibleDesktop.h).
#include "AtkDesktop.h"
#include "platform/system/BackendLibrary.h"

extern "C" ARRAYS_ACCESSIBILITY_ENTRY const char ArraysModuleStamp[] = ARRAYS_MODULE_STAMP("accessibility");

extern "C" ARRAYS_ACCESSIBILITY_ENTRY platform::AccessibleDesktop* ArraysStartAccessibility(
    const std::string& application_name, Fl_Window& main_window, const platform::OpenMessage* open_message,
    const std::string& bus_address, std::function<void(const std::string&)> refused, std::string& why) {
  static_assert(std::is_same_v<decltype(ArraysStartAccessibility), platform::StartAccessibilityFunction>);
  auto desktop = std::make_unique<platform::AtkDesktop>(application_name, main_window);
  if (!desktop->Start(bus_address, std::move(refused), why)) return nullptr;
  if (open_message != nullptr) desktop->MessageOpened(*open_message->window, *open_message->text, *open_message->drawn,
                                                  *open_message->ok);
  return desktop.release();  // the caller's from here
}
