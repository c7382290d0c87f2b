#pragma once

#include <vector>

#include "platform/TControl.h"
#include "platform/TFont.h"

// A top-level window built from its window description. Left, Top, Width and Height are those of
// the description, made at PixelsPerInch; on a screen of another density sizes are scaled.
class TForm : public TControl {
  DECLARE_CLASS_INFO()

 public:
  explicit TForm(TComponent* owner);

  TFont Font;
  int PixelsPerInch = 96;
  int TextHeight = 0;

  // The controls it holds, in the order of the description.
  const std::vector<TControl*>& Controls() const noexcept { return controls_; }

  bool CanHold(const TComponent& child) const override;
  void HoldChild(TComponent& child) override;
  void ReleaseChild(TComponent& child) override;

 private:
  std::vector<TControl*> controls_;
};
