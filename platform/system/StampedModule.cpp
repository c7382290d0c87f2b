#include "platform/system/StampedModule.h"

#include <dlfcn.h>
#include <sys/resource.h>

#include <cstring>
#include <optional>

#include "EnvironmentOverride.h"
#include "platform/system/BackendLibrary.h"
#include "platform/system/ModuleFile.h"

namespace platform {
namespace {

// "; the address space is limited to N MiB" where a limit is set (RLIMIT_AS), for the line that
// says a module could not be loaded: under a low limit its segments are what cannot be mapped.
std::string AddressSpaceLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "";
  constexpr rlim_t kMiB = 1 << 20;
  return "; the address space is limited to " + std::to_string((limit.rlim_cur + kMiB / 2) / kMiB) + " MiB";
}

}  // namespace

void* LoadStampedModule(const std::string& path, const char* stamp, const std::string& name, ModuleHome home,
                        std::string& why) {
  if (std::string refused; !MayLoadModule(path, refused)) {
    why = name + path + " is refused: " + refused;
    return nullptr;
  }
  void* handle = nullptr;
  {
    std::optional<EnvironmentOverride> no_home;
    if (home == ModuleHome::kNone) no_home.emplace("HOME", "/dev/null");
    handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  }
  if (handle == nullptr) {
    why = "cannot load " + path + " (" + dlerror() + AddressSpaceLimit() + ")";
    return nullptr;
  }
  const auto* const carried = static_cast<const char*>(dlsym(handle, kModuleStampSymbol));
  if (carried == nullptr || std::strcmp(carried, stamp) != 0) {
    why = name + path + " is refused: it is not this program's (" +
          (carried == nullptr ? std::string("it carries no stamp") : "its stamp is \"" + std::string(carried) + "\"") +
          ")";
    return nullptr;
  }
  return handle;
}

}  // namespace platform
