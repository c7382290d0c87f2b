#pragma once

#include <memory>
#include <string>

#include "platform/seam/Backend.h"

// The system seam: what the operating system tells the program, and the backend for this run.
// One library per system defines these (platform/system), and a test defines its own (the
// recording backend). The forms layer calls them from TApplication::Initialize alone, never
// during static initialisation.

namespace platform {

// Puts the process in the state the program runs in (the user's locale, among others). Called
// once, before anything else below.
void PrepareProcess();
// The running program's file name, without its folder.
std::string ProgramFileName();
// The decimal separator of the user's locale.
std::string UserDecimalSeparator();
// The backend for this run, told who the program is. Raises an Exception saying why when
// there is none to be had.
std::unique_ptr<Backend> ConnectBackend(const ApplicationIdentity& identity);

}  // namespace platform
