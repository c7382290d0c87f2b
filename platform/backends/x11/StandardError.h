#pragma once

#include <string>

namespace platform::x11 {

// Every line on standard error comes from the program: its name, what failed, where. The
// libraries under the window backend print there of their own accord (Xlib the reason a server
// refused the connection, Fontconfig a configuration it cannot read, the toolkit its warnings);
// while the window starts, what they print is held here instead, for the program's line to
// quote where it says why, and the toolkit's later warnings and errors go through the program.

// Where the program's own lines go: standard error, also while a capture holds it.
int UserStandardError();

// Standard error into memory from now until Finish (or the end of the object).
class StandardErrorCapture {
 public:
  StandardErrorCapture();
  ~StandardErrorCapture();
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
  // Puts standard error back; returns what was written meanwhile, one line, its lines joined
  // by "; " (empty when nothing was).
  std::string Finish();

 private:
  int saved_ = -1;   // standard error as it was
  int memory_ = -1;  // where it goes meanwhile
};

// The toolkit's warnings are dropped (they say nothing the user can act on: an input method
// that cannot be had, for one); its errors become one line of the program's, `program` first,
// and a fatal one ends the program with status 1.
void RouteToolkitMessages(const char* program);

}  // namespace platform::x11
