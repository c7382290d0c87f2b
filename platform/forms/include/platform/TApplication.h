#pragma once

#include <memory>

#include "platform/TComponent.h"
#include "platform/WindowDescription.h"

class Exception;
class TForm;
namespace platform {
class Backend;
class System;
}

// The application: owns the forms, runs the message loop, reports failures.
class TApplication : public TComponent {
  DECLARE_CLASS_INFO()

 public:
  // `system` answers what the application asks of the operating system, from Initialize on;
  // building the application asks it nothing, so that it may be built at static
  // initialisation (as the system library builds the program's own).
  explicit TApplication(platform::System& system);
  ~TApplication() override;

  // Prepares the process (the user's locale, the decimal separator), takes the title from the
  // program file's name, makes a failing allocation raise EOutOfMemory, and connects to the
  // display (or the terminal); raises an Exception when there is neither.
  void Initialize();

  // Creates a form of class T owned by the application and built from the description compiled
  // in under T's name, and stores it in *reference. The first form created is the main window.
  template <class T>
  void CreateForm(T** reference) {
    auto form = std::make_unique<T>(this);
    // Built once the most derived constructor has run: only then is the form's class known.
    platform::ReadDescriptionResource(*form);
    T& created = *form;
    AddForm(std::move(form));
    *reference = &created;
  }

  // Shows the main window and processes messages until it is closed.
  void Run();
  // Ends the application: the message loop ends, and so does a message that is open, as if
  // dismissed. The command that opened it still runs to its end, but shows nothing more.
  void Terminate();
  // Whether the application is ending (Terminate was called, or the main window closed): from
  // then on ShowMessage shows nothing and returns at once.
  bool Terminated() const noexcept { return terminated_; }

  // The error box: a stop mark, the message followed by ".", one OK button, the title as caption.
  void ShowException(const Exception* failure) noexcept;
  // Reports whatever is being handled; call inside a catch block.
  void HandleException() noexcept;

  // The program file's name cut at its first dot, every letter after the first in lower case.
  AnsiString Title() const { return title_; }
  TForm* MainForm() const noexcept { return main_form_; }

  // A modal message captioned with the title (see ShowMessage).
  void ShowMessageText(const AnsiString& text);

 private:
  void AddForm(std::unique_ptr<TForm> form);
  void ShowErrorText(const char* message) noexcept;
  void MainFormClosed();

  platform::System& system_;
  AnsiString title_;
  TForm* main_form_ = nullptr;
  bool main_window_open_ = false;
  bool terminated_ = false;
  std::unique_ptr<platform::Backend> backend_;
};

// The program's application object, defined by the system library the program links, which
// hands it that system.
extern TApplication* Application;
