#pragma once

#include "platform/seam/System.h"

namespace platform {

// The system the program is built for, as the program sees it: its facts, and the choice of
// backend. Linux.cpp or Windows.cpp defines it, whichever the build is for. Holds nothing:
// building it asks the system nothing.
class OperatingSystem final : public System {
 public:
  void PrepareProcess() override;
  std::string ProgramFileName() override;
  std::string UserDecimalSeparator() override;
  std::unique_ptr<Backend> ConnectBackend(const ApplicationIdentity& identity) override;
};

}  // namespace platform
