#include "AccessibilitySupport.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "platform/system/BackendLibrary.h"
#include "platform/system/StampedModule.h"

namespace platform {
namespace {

// The accessibility modules lie beside the window backend's own library, and are loaded as the
// backends are (LoadStampedModule), HOME left as it is: only a whole file, trusted as the
// backends' are, that carries this program's stamp (`stamp`, which names the module too).
void* FindEntry(const char* library, const char* stamp, const char* symbol, std::string& why) {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&FindEntry), &self) == 0 || self.dli_fname == nullptr) {
    why = "cannot tell where the window backend's library is";
    return nullptr;
  }
  const std::string path = (std::filesystem::path(self.dli_fname).parent_path() / library).string();
  void* const handle = LoadStampedModule(path, stamp, "", ModuleHome::kAsItIs, why);
  if (handle == nullptr) return nullptr;
  void* const entry = dlsym(handle, symbol);
  if (entry == nullptr) why = path + " has no " + symbol;
  return entry;
}

// Accessibility failing to start leaves the program as it was without it; the person who turned
// it on is told why in one line.
// The reason is cut to a line's length: it may quote what a peer on the bus sent.
void Report(const std::string& application_name, const std::string& why) {
  constexpr std::size_t kLongest = 400;
  std::string line = why.substr(0, kLongest);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  if (why.size() > kLongest) line += "...";
  std::fprintf(stderr, "%s: no screen reader support: %s\n", application_name.c_str(), line.c_str());
  std::fflush(stderr);
}

}  // namespace

AccessibilitySupport::AccessibilitySupport(std::string application_name, AccessibleWindows& windows)
    : application_name_(std::move(application_name)), windows_(windows) {}

AccessibilitySupport::~AccessibilitySupport() {
  desktop_.reset();  // tells clients the windows are gone while they still exist
  watch_.reset();
}

void AccessibilitySupport::Start() {
  // Without a session bus there is nothing to ask, and nothing is started to ask it.
  const char* const bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0' || watch_) return;
  std::string why;
  auto* const watch = reinterpret_cast<WatchAccessibilityFunction*>(
      FindEntry(kWatchAccessibilityLibrary, ARRAYS_MODULE_STAMP("accessibility watch"), kWatchAccessibilitySymbol, why));
  if (watch == nullptr) return Report(application_name_, why);
  watch_.reset(watch(windows_.Loop(), [this](const std::string& address) { Enable(address); },
                     [this](const std::string& refused) { Report(application_name_, refused); }, why));
  // No watch means the session bus could not be reached: accessibility is off, as without one,
  // and said so only where its address was refused.
  if (!watch_ && !why.empty()) Report(application_name_, why);
}

void AccessibilitySupport::Enable(const std::string& bus_address) {
  if (desktop_) return;
  std::string why;
  auto* const start = reinterpret_cast<StartAccessibilityFunction*>(
      FindEntry(kStartAccessibilityLibrary, ARRAYS_MODULE_STAMP("accessibility"), kStartAccessibilitySymbol, why));
  if (start != nullptr)
    desktop_.reset(start(application_name_, windows_, open_message_ ? &*open_message_ : nullptr, bus_address,
                         [this](const std::string& refused) { Report(application_name_, refused); }, why));
  if (!desktop_) Report(application_name_, why);
}

void AccessibilitySupport::MessageOpened(const OpenMessage& message) {
  if (!watch_) return;
  open_message_ = message;
  if (desktop_) desktop_->MessageOpened(message);
}

void AccessibilitySupport::MessageClosed(const AccessibleWidget& window) {
  if (!watch_) return;
  if (open_message_ && open_message_->window == &window) open_message_.reset();
  if (desktop_) desktop_->MessageClosed(window);
}


}  // namespace platform
