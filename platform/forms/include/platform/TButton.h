#pragma once

#include "platform/TControl.h"
#include "platform/TNotifyEvent.h"

// A push button. Click runs OnClick with the button as sender.
class TButton : public TControl {
  DECLARE_CLASS_INFO()

 public:
  using TControl::TControl;
  void Click() { OnClick(this); }

  TNotifyEvent OnClick;
};
