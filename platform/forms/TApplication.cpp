#include "platform/TApplication.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/EOutOfMemory.h"
#include "platform/Exception.h"
#include "platform/FloatToStr.h"
#include "platform/Resources.h"
#include "platform/Xpm.h"
#include "platform/TClassInfo.h"
#include "platform/TForm.h"
#include "FormLayout.h"
#include "platform/seam/System.h"

namespace {

// The title's rule is TApplication::Title's. A name that starts with its only dot (".arrays")
// would leave nothing: it is used whole.
AnsiString TitleOf(std::string name) {
  if (const std::size_t dot = name.find('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  for (std::size_t i = 1; i < name.size(); ++i)
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  return AnsiString(name);
}

// The name window managers group the program's windows by: its title in lower case.
std::string WindowClassOf(const AnsiString& title) {
  std::string name(title.View());
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// "title: message." on standard error, without allocating: for when no error box can be had.
void WriteErrorLine(const char* title, const char* message) noexcept {
  for (const char* piece : {title, ": ", message, ".\n"}) std::fputs(piece, stderr);
  std::fflush(stderr);
}

}  // namespace

const TClassInfo& TApplication::StaticClass() {
  static const TClassInfo info("TApplication", &TComponent::StaticClass(), nullptr, {}, {});
  return info;
}

TApplication::TApplication(platform::System& system) : TComponent(nullptr), system_(system) {}

TApplication::~TApplication() {
  // The forms go first: their windows may still need the backend.
  while (ComponentCount() > 0) RemoveComponent(Components(ComponentCount() - 1));
  main_form_ = nullptr;
}

void TApplication::Initialize() {
  system_.PrepareProcess();
  title_ = TitleOf(system_.ProgramFileName());
  SetDecimalSeparator(AnsiString(system_.UserDecimalSeparator()));
  platform::InstallOutOfMemoryHandler();
  if (backend_) return;
  platform::ApplicationIdentity identity{std::string(title_.View()), WindowClassOf(title_),
                                         platform::DecodeXpm(platform::FindEmbeddedResource("MAINICON"))};
  backend_ = system_.ConnectBackend(identity);
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
  TForm& added = static_cast<TForm&>(InsertComponent(std::move(form)));
  if (main_form_ == nullptr) main_form_ = &added;
}

void TApplication::Run() {
  if (backend_ == nullptr) throw Exception("Cannot run: the application is not initialised");
  if (main_form_ == nullptr) throw Exception("Cannot run: no form has been created");
  platform::WindowLayout layout = platform::LayOutForm(*main_form_);
  // Whatever a command lets escape is reported here, and the message loop goes on.
  for (platform::ButtonLayout& button : layout.buttons) {
    button.on_click = [this, click = std::move(button.on_click)] {
      try {
        click();
      } catch (...) {
        HandleException();
      }
    };
  }
  layout.on_close = [this] { MainFormClosed(); };
  backend_->OpenWindow(layout);
  main_window_open_ = true;
  backend_->RunMessageLoop();
  if (main_window_open_) {
    main_window_open_ = false;
    backend_->CloseWindow();
  }
}

void TApplication::MainFormClosed() {
  // Closing the main window ends the application, whatever is open: the close box, or a
  // request from outside (another program, the session ending) while a message is shown.
  main_window_open_ = false;
  backend_->CloseWindow();
  Terminate();
}

void TApplication::Terminate() {
  terminated_ = true;
  if (backend_) backend_->Quit();
}

void TApplication::ShowMessageText(const AnsiString& text) {
  if (backend_ == nullptr) throw Exception("Cannot show a message: the application is not initialised");
  // The program is ending: the command that is still running finishes without being stopped
  // by a message nobody is left to read.
  if (terminated_) return;
  backend_->RunMessage(platform::MessageKind::kInformation, std::string(text.View()));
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
    try {
      // Once the application is ending no box is shown any more; the line still tells.
      if (!terminated_) {
        backend_->RunMessage(platform::MessageKind::kError, std::string(message) + ".");
        return;
      }
    } catch (...) {
      // No box could be had (no memory for it): the message still reaches the user.
    }
    backend_->LeaveScreen();
  }
  WriteErrorLine(title_.c_str(), message);
}
