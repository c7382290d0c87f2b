#pragma once

// Components for the tests of window descriptions, made from the library's own classes with
// only what a test needs added: a count of live objects, a panel that holds controls, and a
// form with a published section of its own.
#include <vector>

#include "platform/TButton.h"
#include "platform/TClassInfo.h"
#include "platform/TForm.h"

// How many test components exist now: every one a failed load created must be gone.
extern int LiveTestComponents;

struct LiveCount {
  LiveCount() { ++LiveTestComponents; }
  ~LiveCount() { --LiveTestComponents; }
  LiveCount(const LiveCount&) = delete;
  LiveCount& operator=(const LiveCount&) = delete;
};

class TTestButton : public TButton, private LiveCount {
  DECLARE_CLASS_INFO()

 public:
  using TButton::TButton;
};

class TTestPanel : public TControl, private LiveCount {
  DECLARE_CLASS_INFO()

 public:
  using TControl::TControl;
  bool CanHold(const TComponent& child) const override;
  void HoldChild(TComponent& child) override;
  void ReleaseChild(TComponent& child) override;
  std::vector<TComponent*> Children;
};

class TTestForm : public TForm, private LiveCount {
  DECLARE_CLASS_INFO()

 public:
  using TForm::TForm;
  TTestButton* Button1 = nullptr;
  TTestButton* Button2 = nullptr;
  TTestPanel* Panel1 = nullptr;
  TTestButton* Inner = nullptr;
  void Button1Click(TObject* sender);
  void Button2Click(TObject* sender);
  std::vector<AnsiString> Clicks;
};
