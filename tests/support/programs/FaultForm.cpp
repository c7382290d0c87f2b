#include "FaultForm.h"

#include <stdexcept>

#include "Unit1.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FloatToStr.h"

int failing_allocations = 0;
int long_text_lines = 60;
TFaultForm* FaultForm = nullptr;
TLargeFontForm* LargeFontForm = nullptr;

void TFaultForm::ThrowExceptionClick(TObject*) { throw Exception("The command failed on purpose"); }
void TFaultForm::ThrowStandardClick(TObject*) { throw std::runtime_error("A standard failure"); }
// An int has no message and no common base, so handlers for Exception or std::exception miss it.
void TFaultForm::ThrowOtherClick(TObject*) { throw 42; }
void TFaultForm::FailOnceClick(TObject*) { ShowLongTable(1); }
void TFaultForm::FailTwiceClick(TObject*) { ShowLongTable(2); }

void TFaultForm::LongTextClick(TObject*) {
  AnsiString text;
  for (int line = 1; line <= long_text_lines; ++line) text += AnsiString("line ") + FloatToStr(line) + "\n";
  ShowMessage(text + "the end");
}

void TFaultForm::WideTextClick(TObject*) {
  AnsiString word;
  // The letters repeat after z (i = 26 gives a again), with no space among the 400.
  for (int i = 0; i < 400; ++i) word += static_cast<char>('a' + i % 26);
  ShowMessage("wide: " + word + " end");
}

void TFaultForm::ShowLongTable(int failures) {
  float values[8] = {0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F};
  // Set after the values, which lie on the stack, so the count is left for what ShowArray
  // allocates.
  failing_allocations = failures;
  ShowArray(8, values);
}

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

void TLargeFontForm::ShowClick(TObject*) { ShowMessage("large"); }

BEGIN_PUBLISHED(TLargeFontForm, TForm)
  PUBLISHED_FIELD(Show)
  PUBLISHED_METHOD(ShowClick)
END_PUBLISHED(TLargeFontForm)
