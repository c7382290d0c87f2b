#pragma once

#include "platform/seam/System.h"

namespace platform {

// Windows as the program sees it: its facts, and its one backend, Win32. Holds nothing:
// building it asks the system nothing.
class WindowsSystem final : public System {
 public:
  void PrepareProcess() override;
  std::string ProgramFileName() override;
  std::string UserDecimalSeparator() override;
  std::unique_ptr<Backend> ConnectBackend(const ApplicationIdentity& identity) override;
};

}  // namespace platform
