#include "platform/TApplication.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>

#include "Backend.h"
#include "platform/EOutOfMemory.h"
#include "platform/Exception.h"
#include "platform/FloatToStr.h"
#include "platform/Resources.h"
#include "platform/RgbaImage.h"
#include "platform/TClassInfo.h"
#include "platform/TForm.h"

namespace {

// The program file's name cut at its first dot (the whole name when that leaves nothing, as for
// ".arrays"), every letter after the first in lower case.
AnsiString ProgramTitle() {
  std::error_code error;
  std::string name = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
  if (error || name.empty()) name = program_invocation_short_name;
  if (const std::size_t dot = name.find('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  for (std::size_t i = 1; i < name.size(); ++i)
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  return AnsiString(name);
}

// A standard descriptor that the program was started without (`arrays 2>&-`) would be the
// number the next open file or socket gets: the X connection, say, and a library's warning
// meant for standard error would then go into the X protocol stream. /dev/null takes the place
// of each one that is closed, before anything else is opened.
void OpenClosedStandardDescriptors() noexcept {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == -1 || opened == descriptor) continue;  // the lowest free number: as a rule, this one
    ::dup2(opened, descriptor);
    ::close(opened);
  }
}

TApplication application_instance;

}  // namespace

TApplication* Application = &application_instance;

namespace platform {
void WriteErrorLine(const char* title, const char* message) noexcept {
  const auto put = [](const char* text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
      const ssize_t written = ::write(STDERR_FILENO, text, left);
      if (written <= 0) return;
      text += written;
      left -= static_cast<std::size_t>(written);
    }
  };
  put(title);
  put(": ");
  put(message);
  put(".\n");
}

std::string WindowClass(const AnsiString& title) {
  std::string name(title.View());
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

void UseBackend(std::unique_ptr<Backend> backend) { Application->backend_ = std::move(backend); }
}  // namespace platform

const TClassInfo& TApplication::StaticClass() {
  static const TClassInfo info("TApplication", &TComponent::StaticClass(), nullptr, {}, {});
  return info;
}

TApplication::TApplication() : TComponent(nullptr), title_(ProgramTitle()) {}

TApplication::~TApplication() {
  // The forms go first: closing them still needs the backend.
  while (ComponentCount() > 0) RemoveComponent(Components(ComponentCount() - 1));
  main_form_ = nullptr;
}

void TApplication::Initialize() {
  OpenClosedStandardDescriptors();
  std::setlocale(LC_ALL, "");
  platform::LoadDecimalSeparatorFromLocale();
  platform::InstallOutOfMemoryHandler();
  if (backend_) return;

  // A display gives a window; without one, a terminal on standard input and output serves.
  std::string no_display;
  std::string no_terminal;
  std::unique_ptr<platform::Backend> backend = platform::ConnectWindowBackend(no_display);
  if (!backend) backend = platform::ConnectTerminalBackend(no_terminal);
  if (!backend) throw Exception(AnsiString("Cannot start: ") + AnsiString(no_display) + ", and " + AnsiString(no_terminal));
  backend->SetIcon(platform::DecodeXpm(platform::FindResource("MAINICON")));
  backend_ = std::move(backend);
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
  TForm& added = static_cast<TForm&>(InsertComponent(std::move(form)));
  if (main_form_ == nullptr) main_form_ = &added;
}

void TApplication::Run() {
  if (backend_ == nullptr) throw Exception("Cannot run: the application is not initialised");
  if (main_form_ == nullptr) throw Exception("Cannot run: no form has been created");
  main_form_->Show();
  backend_->RunMessageLoop();
}

void TApplication::Terminate() {
  if (backend_) backend_->Quit();
}

void TApplication::ShowException(const Exception* failure) noexcept {
  ShowErrorText(failure != nullptr ? failure->what() : "Unknown failure");
}

void TApplication::HandleException() noexcept {
  try {
    throw;
  } catch (const Exception& failure) {
    ShowException(&failure);
  } catch (const std::exception& failure) {
    ShowErrorText(failure.what());
  } catch (...) {
    ShowErrorText("A command failed with an exception of unknown type");
  }
}

void TApplication::ShowErrorText(const char* message) noexcept {
  if (backend_) {
    backend_->ShowError(title_.c_str(), message);
  } else {
    platform::WriteErrorLine(title_.c_str(), message);
  }
}
