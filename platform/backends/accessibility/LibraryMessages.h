#pragma once

#include <string>

namespace platform {

// What GLib and the libraries on it (ATK, its bridge, libatspi) would print on standard error of
// their own accord: caught by GLib's own hooks (the structured log's writer, the default log
// handler, g_printerr's handler) and kept out of it, since every line there is the program's.
// The last one is kept, bounded, for the program's line to fold in where something failed.
class LibraryMessages {
 public:
  // From now on, for the rest of the run.
  static void Catch();
  // The last message caught since the last Take, one line of at most a few hundred bytes;
  // empty when there was none.
  static std::string Take();
};

}  // namespace platform
