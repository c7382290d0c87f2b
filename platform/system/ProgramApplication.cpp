// The program's application object, on the system the build is for.
#include "OperatingSystem.h"
#include "platform/TApplication.h"

namespace {
// Both built at static initialisation, in this order; neither asks the system anything until
// Initialize.
platform::OperatingSystem this_system;
TApplication application_instance(this_system);
}  // namespace

TApplication* Application = &application_instance;
