// A program whose commands fail in each way, for the tests of failure reporting. With the
// argument "broken" its main window's description names a handler that does not exist.
#include <cstdlib>
#include <cstring>
#include <new>

#include "FaultForm.h"
#include "platform/Exception.h"
#include "platform/TApplication.h"

// The array and nothrow forms come through here, so one count covers them all. Each pass of the
// loop uses up one failure: with a count of 2 and a new handler that returns, the third pass
// reaches malloc; without a handler the first pass throws and leaves 1 for the next allocation.
void* operator new(std::size_t size) {
  while (true) {
    if (failing_allocations > 0) {
      // A counted failure skips malloc and takes the same path as real exhaustion.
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
// Nothing may leave a noexcept function, so whatever the throwing form or a new handler throws
// becomes null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
// Blocks come from malloc, so each form of delete must hand them to free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

// Publishes a single handler, so a description naming another finds no match here.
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
