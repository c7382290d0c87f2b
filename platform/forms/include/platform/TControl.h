#pragma once

#include "platform/TComponent.h"

class TForm;

// A visible control: position and size in pixels of its description, a caption and a place in
// the keyboard focus order of its form.
class TControl : public TComponent {
  DECLARE_CLASS_INFO()

 public:
  using TComponent::TComponent;

  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int TabOrder = -1;
  AnsiString Caption;
  TForm* Parent = nullptr;
};
