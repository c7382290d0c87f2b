#pragma once

#include "platform/TButton.h"
#include "platform/TClassInfo.h"
#include "platform/TForm.h"

// How many of the next allocations fail: an exhausted free store cannot be had for real. The
// form's "no memory" commands set it; fault_app's operator new counts it down.
extern int failing_allocations;
// How many lines the "long" command's text has.
extern int long_text_lines;

// A window whose buttons fail in each way a command can (FaultForm.desc).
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
  void ThrowExceptionClick(TObject*);
  void ThrowStandardClick(TObject*);
  void ThrowOtherClick(TObject*);
  void FailOnceClick(TObject*);
  void FailTwiceClick(TObject*);
  void LongTextClick(TObject*);
  // One word far wider than any screen: it must be broken, not cut off.
  void WideTextClick(TObject*);

 private:
  static void ShowLongTable(int failures);
};

extern TFaultForm* FaultForm;

// A window in a font far larger than a form's usual one (LargeFontForm.desc), whose one button
// shows a message in it.
class TLargeFontForm : public TForm {
  DECLARE_CLASS_INFO()

 public:
  using TForm::TForm;
  TButton* Show = nullptr;
  void ShowClick(TObject*);
};

extern TLargeFontForm* LargeFontForm;
