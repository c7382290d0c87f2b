#pragma once

#include "platform/seam/System.h"

namespace platform {

// The system a test of the forms layer runs on: it reports what RecordingBackend's settings say,
// and connects a RecordingBackend. A program that links the recording backend gets an
// application object on it (Application), in place of the system library's.
class RecordingSystem final : public System {
 public:
  void PrepareProcess() override {}
  std::string ProgramFileName() override;
  std::string UserDecimalSeparator() override;
  std::unique_ptr<Backend> ConnectBackend(const ApplicationIdentity& identity) override;

  // The one the program's application object asks, for the tests that build applications of
  // their own.
  static RecordingSystem& Instance() noexcept;
};

}  // namespace platform
