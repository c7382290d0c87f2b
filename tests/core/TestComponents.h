#pragma once

// Small component classes for the tests of window descriptions: a control with the geometry
// properties, a button with an event, a panel that holds controls, and a form with the font
// properties and a published section.
#include <vector>

#include "platform/TClassInfo.h"
#include "platform/TComponent.h"

class TTestControl : public TComponent {
  DECLARE_CLASS_INFO()

 public:
  explicit TTestControl(TComponent* owner);
  ~TTestControl() override;
  int Left = 0, Top = 0, Width = 0, Height = 0, TabOrder = -1;
  AnsiString Caption;
  TComponent* Parent = nullptr;
};

class TTestButton : public TTestControl {
  DECLARE_CLASS_INFO()

 public:
  using TTestControl::TTestControl;
  TNotifyEvent OnClick;
};

class TTestPanel : public TTestControl {
  DECLARE_CLASS_INFO()

 public:
  using TTestControl::TTestControl;
  bool CanHold(const TComponent& child) const override;
  void HoldChild(TComponent& child) override;
  void ReleaseChild(TComponent& child) override;
  std::vector<TComponent*> Children;
};

class TTestForm : public TTestPanel {
  DECLARE_CLASS_INFO()

 public:
  using TTestPanel::TTestPanel;
  int FontCharset = 0, FontColor = 0, FontHeight = 0, PixelsPerInch = 96, TextHeight = 0;
  unsigned FontStyle = 0xff;
  AnsiString FontName;

  TTestButton* Button1 = nullptr;
  TTestButton* Button2 = nullptr;
  TTestPanel* Panel1 = nullptr;
  TTestButton* Inner = nullptr;
  void Button1Click(TObject* sender);
  void Button2Click(TObject* sender);
  std::vector<AnsiString> Clicks;
};

// How many TTestControl objects exist now: every one a failed load created must be gone.
extern int LiveTestControls;
