// A program whose commands fail in each way, for the tests of failure reporting. With the
// argument "broken" its main window's description names a handler that does not exist.
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "Unit1.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FloatToStr.h"
#include "platform/TApplication.h"

namespace {
// How many of the next allocations fail: an exhausted free store cannot be had for real.
int failing_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  while (true) {
    if (failing_allocations > 0) {
      --failing_allocations;
    } else if (void* block = std::malloc(size == 0 ? 1 : size)) {
      return block;
    }
    if (std::new_handler handler = std::get_new_handler()) {
      handler();
    } else {
      throw std::bad_alloc();
    }
  }
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

class TFaultForm : public TForm {
  DECLARE_CLASS_INFO()

 public:
  using TForm::TForm;
  TButton* ThrowException = nullptr;
  TButton* ThrowStandard = nullptr;
  TButton* ThrowOther = nullptr;
  TButton* FailOnce = nullptr;
  TButton* FailTwice = nullptr;
  TButton* LongText = nullptr;
  TButton* WideText = nullptr;
  void ThrowExceptionClick(TObject*) { throw Exception("The command failed on purpose"); }
  void ThrowStandardClick(TObject*) { throw std::runtime_error("A standard failure"); }
  void ThrowOtherClick(TObject*) { throw 42; }
  void FailOnceClick(TObject*) { ShowLongTable(1); }
  void FailTwiceClick(TObject*) { ShowLongTable(2); }
  void LongTextClick(TObject*) {
    AnsiString text;
    for (int line = 1; line <= 60; ++line) text += AnsiString("line ") + FloatToStr(line) + "\n";
    ShowMessage(text + "the end");
  }
  // One word far wider than any screen: it must be broken, not cut off.
  void WideTextClick(TObject*) {
    AnsiString word;
    for (int i = 0; i < 400; ++i) word += static_cast<char>('a' + i % 26);
    ShowMessage("wide: " + word + " end");
  }

 private:
  static void ShowLongTable(int failures) {
    float values[8] = {0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F};
    failing_allocations = failures;
    ShowArray(8, values);
  }
};

BEGIN_PUBLISHED(TFaultForm, TForm)
  PUBLISHED_FIELD(ThrowException)
  PUBLISHED_FIELD(ThrowStandard)
  PUBLISHED_FIELD(ThrowOther)
  PUBLISHED_FIELD(FailOnce)
  PUBLISHED_FIELD(FailTwice)
  PUBLISHED_FIELD(LongText)
  PUBLISHED_FIELD(WideText)
  PUBLISHED_METHOD(ThrowExceptionClick)
  PUBLISHED_METHOD(ThrowStandardClick)
  PUBLISHED_METHOD(ThrowOtherClick)
  PUBLISHED_METHOD(FailOnceClick)
  PUBLISHED_METHOD(FailTwiceClick)
  PUBLISHED_METHOD(LongTextClick)
  PUBLISHED_METHOD(WideTextClick)
END_PUBLISHED(TFaultForm)

class TBrokenForm : public TForm {
  DECLARE_CLASS_INFO()

 public:
  using TForm::TForm;
  TButton* Button1 = nullptr;
  void Button1Click(TObject*) {}
};

BEGIN_PUBLISHED(TBrokenForm, TForm)
  PUBLISHED_FIELD(Button1)
  PUBLISHED_METHOD(Button1Click)
END_PUBLISHED(TBrokenForm)

TFaultForm* FaultForm;
TBrokenForm* BrokenForm;

int main(int argc, char** argv) {
  try {
    Application->Initialize();
    if (argc > 1 && std::strcmp(argv[1], "broken") == 0) {
      Application->CreateForm<TBrokenForm>(&BrokenForm);
    } else {
      Application->CreateForm<TFaultForm>(&FaultForm);
    }
    Application->Run();
  } catch (Exception& exception) {
    Application->ShowException(&exception);
    return 1;
  }
  return 0;
}
