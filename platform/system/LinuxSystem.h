#pragma once

#include "platform/seam/System.h"

namespace platform {

// Linux as the program sees it: its facts, and the choice of backend. A reachable display gives
// a window; without one, a terminal on standard input and output serves. Holds nothing: building
// it asks the system nothing.
class LinuxSystem final : public System {
 public:
  void PrepareProcess() override;
  std::string ProgramFileName() override;
  std::string UserDecimalSeparator() override;
  std::unique_ptr<Backend> ConnectBackend(const ApplicationIdentity& identity) override;
};

}  // namespace platform
