#include "platform/seam/StampedModule.h"

#include <dlfcn.h>

#include <cstring>
#include <optional>

#include "EnvironmentOverride.h"
#include "platform/seam/BackendLibrary.h"
#include "platform/seam/ModuleFile.h"

namespace platform {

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
    why = "cannot load " + path + " (" + dlerror() + ")";
    return nullptr;
  }
  const auto* const carried = static_cast<const char*>(dlsym(handle, kBackendStampSymbol));
  if (carried == nullptr || std::strcmp(carried, stamp) != 0) {
    why = name + path + " is refused: it is not this program's (" +
          (carried == nullptr ? std::string("it carries no stamp") : "its stamp is \"" + std::string(carried) + "\"") +
          ")";
    return nullptr;
  }
  return handle;
}

}  // namespace platform
