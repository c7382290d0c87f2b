#pragma once

#include <dlfcn.h>

namespace platform::x11 {

// The Xlib function `name` that a function of this module interposes: the next definition after
// this module's own in the order the dynamic linker searches, which is Xlib's. The toolkit's
// calls reach this module's definition first because this module loaded the toolkit's library,
// so the module comes before it where the toolkit looks.
template <class Function>
Function* XlibFunction(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace platform::x11
