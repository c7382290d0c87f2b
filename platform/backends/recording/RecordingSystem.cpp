/*
 * Answers from RecordingBackend's static settings, read afresh at each call, and defines the
 * program's application object over one shared system.
 */
#include "RecordingSystem.h"

#include "RecordingBackend.h"
#include "platform/TApplication.h"

namespace platform {

std::string RecordingSystem::ProgramFileName() { return RecordingBackend::program_file_name; }

std::string RecordingSystem::UserDecimalSeparator() { return RecordingBackend::decimal_separator; }

std::unique_ptr<Backend> RecordingSystem::ConnectBackend(const ApplicationIdentity& identity) {
  return std::make_unique<RecordingBackend>(identity);
}

namespace {
// Defined before application_instance, which takes a reference to it: objects in one file are
// constructed in order.
RecordingSystem this_system;
TApplication application_instance(this_system);
}  // namespace

RecordingSystem& RecordingSystem::Instance() noexcept { return this_system; }

}  // namespace platform

TApplication* Application = &platform::application_instance;
