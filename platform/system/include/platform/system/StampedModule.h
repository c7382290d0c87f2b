#pragma once

#include <string>

namespace platform {

// Whether HOME stays as it is while a module and the libraries under it load.
enum class ModuleHome { kAsItIs, kNone };

// Loads the module at `path`, one of the program's backends or of their modules, and returns its
// handle once it is found to be the program's own: the file passes MayLoadModule (ModuleFile.h),
// and the module carries `stamp` (ARRAYS_MODULE_STAMP, BackendLibrary.h). Otherwise it returns
// nullptr and says why in `why`, a refusal naming the file as `name` followed by its path ("the
// window backend "). A loaded module stays loaded for the rest of the run: its code and the
// objects of its types outlive the call.
//
// With ModuleHome::kNone, HOME names a file, not a folder, for as long as the module and the
// libraries under it load: a library that reads its user's settings as it loads finds none. The
// toolkit does (its printer preferences, ~/.fltk/fltk.org/printers.prefs, read by a static
// object's constructor, which a crafted file crashes and a FIFO hangs); this program reads no
// preference file. Nothing else runs meanwhile, on this thread or another, to miss the real HOME.
void* LoadStampedModule(const std::string& path, const char* stamp, const std::string& name, ModuleHome home,
                        std::string& why);

}  // namespace platform
