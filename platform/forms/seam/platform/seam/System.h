#pragma once

#include <memory>
#include <string>

#include "platform/seam/Backend.h"

namespace platform {

// The system seam: what the operating system tells the program, and the backend for this run.
// One library per system implements it (platform/system) and hands it to the application object
// it defines; a test of the forms layer hands its own (the recording backend's). The application
// asks it from TApplication::Initialize alone, never during static initialisation.
class System {
 public:
  virtual ~System() = default;

  // Puts the process in the state the program runs in (the user's locale, among others). Called
  // once, before anything else below.
  virtual void PrepareProcess() = 0;
  // The running program's file name, without its folder.
  virtual std::string ProgramFileName() = 0;
  // The decimal separator of the user's locale.
  virtual std::string UserDecimalSeparator() = 0;
  // The backend for this run, told who the program is. Raises an Exception saying why when
  // there is none to be had.
  virtual std::unique_ptr<Backend> ConnectBackend(const ApplicationIdentity& identity) = 0;
};

}  // namespace platform
