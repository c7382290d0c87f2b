#pragma once

#include <memory>

#include "platform/TComponent.h"
#include "platform/WindowDescription.h"

class Exception;
class TForm;
namespace platform {
class Backend;
// Runs the application on `backend` instead of the one Initialize would choose: for measuring
// the library without any windowing system.
void UseBackend(std::unique_ptr<Backend> backend);
}  // namespace platform

// The application: owns the forms, runs the message loop, reports failures.
class TApplication : public TComponent {
  DECLARE_CLASS_INFO()

 public:
  TApplication();
  ~TApplication() override;

  // Sets the locale, makes a failing allocation raise EOutOfMemory, and connects to the display
  // (or the terminal); raises an Exception when there is neither.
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
  void Terminate();

  // The error box: a stop mark, the message followed by ".", one OK button, the title as caption.
  void ShowException(const Exception* failure) noexcept;
  // Reports whatever is being handled; call inside a catch block.
  void HandleException() noexcept;

  AnsiString Title() const { return title_; }
  TForm* MainForm() const noexcept { return main_form_; }
  platform::Backend* Backend() const noexcept { return backend_.get(); }

 private:
  friend void platform::UseBackend(std::unique_ptr<platform::Backend> backend);
  void AddForm(std::unique_ptr<TForm> form);
  void ShowErrorText(const char* message) noexcept;

  AnsiString title_;
  TForm* main_form_ = nullptr;
  std::unique_ptr<platform::Backend> backend_;
};

extern TApplication* Application;
