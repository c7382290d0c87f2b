/*
 * Describes a form's properties by name, keeps a list of the controls it holds, and turns both
 * into a window layout for the backend. Properties and children must be in place before Show,
 * which reads them at that moment to build the layout. Show and Close share one visible flag, and
 * the layout's close callback leads back into Close. Closing the application's main form also
 * terminates the application.
 */
#include "platform/TForm.h"

#include <algorithm>
#include <cmath>

#include "Backend.h"
#include "platform/Exception.h"
#include "platform/TApplication.h"
#include "platform/TButton.h"
#include "platform/TClassInfo.h"

namespace {

// The cast is unchecked, so the setters below must be given a TForm.
TForm& Form(TObject& object) { return static_cast<TForm&>(object); }

const IdentifierEntry kCharsets[] = {{"ANSI_CHARSET", ANSI_CHARSET}, {"DEFAULT_CHARSET", DEFAULT_CHARSET},
                                     {"SYMBOL_CHARSET", SYMBOL_CHARSET}};
const IdentifierTable kCharsetTable(kCharsets);
const IdentifierEntry kColors[] = {{"clBlack", clBlack}, {"clWindowText", clWindowText}, {"clBtnText", clBtnText},
                                   {"clWindow", clWindow}, {"clBtnFace", clBtnFace}};
const IdentifierTable kColorTable(kColors);
const IdentifierEntry kStyles[] = {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline},
                                   {"fsStrikeOut", fsStrikeOut}};
const IdentifierTable kStyleTable(kStyles);

// value * numerator / denominator, rounded half away from zero.
int Scale(int value, int numerator, int denominator) {
  // The product is formed in 64 bits, since two ints multiplied as ints could overflow before the
  // division.
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  // Division truncates toward zero, so a negative product is negated, rounded and negated back:
  // Scale(-5, 3, 2) gives -((15 + 1) / 2) = -8 for -7.5. The denominator must be positive.
  return static_cast<int>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

}  // namespace

const TClassInfo& TForm::StaticClass() {
  // Show divides by PixelsPerInch, so the lower bound listed for it must stay above zero.
  static const PropertyInfo properties[] = {
      {"Font.Charset", IdentifierProperty{&kCharsetTable, [](TObject& o, int v) { Form(o).Font.Charset = v; }}},
      {"Font.Color", IdentifierProperty{&kColorTable, [](TObject& o, int v) { Form(o).Font.Color = v; }}},
      {"Font.Height", IntegerProperty{-1000, 1000, [](TObject& o, int v) { Form(o).Font.Height = v; }}},
      {"Font.Name", StringProperty{[](TObject& o, const AnsiString& v) { Form(o).Font.Name = v; }}},
      {"Font.Style", SetProperty{&kStyleTable, [](TObject& o, unsigned v) { Form(o).Font.Style = v; }}},
      {"PixelsPerInch", IntegerProperty{24, 960, [](TObject& o, int v) { Form(o).PixelsPerInch = v; }}},
      {"TextHeight", IntegerProperty{0, 1000, [](TObject& o, int v) { Form(o).TextHeight = v; }}},
  };
  static const TClassInfo info("TForm", &TControl::StaticClass(), nullptr, properties, {});
  return info;
}

TForm::TForm(TComponent* owner) : TControl(owner) {}
// A form destroyed while visible still closes its window, whose callbacks point to the form and
// its buttons. After an earlier Close this does nothing.
TForm::~TForm() { Close(); }

// HoldChild and ReleaseChild cast to TControl without a check and rely on this test having passed.
bool TForm::CanHold(const TComponent& child) const { return child.InheritsFrom(TControl::StaticClass()); }

void TForm::HoldChild(TComponent& child) {
  auto& control = static_cast<TControl&>(child);
  control.Parent = this;
  // The order of holding matters later: Show uses it to settle equal tab orders.
  controls_.push_back(&control);
}

void TForm::ReleaseChild(TComponent& child) {
  static_cast<TControl&>(child).Parent = nullptr;
  std::erase(controls_, &child);
}

bool TForm::Visible() const noexcept { return visible_; }

void TForm::Show() {
  platform::Backend* backend = Application->Backend();
  if (backend == nullptr) throw Exception("Cannot show form \"" + Name() + "\": the application is not initialised");
  // The description was made at PixelsPerInch: sizes, and places inside the window, follow the
  // screen's density. Left and Top stay as they are: they place the window on the screen.
  const int dpi = backend->ScreenPixelsPerInch();
  // With PixelsPerInch 96 and a screen at 144, a value of 75 becomes 112.5, rounded to 113.
  const auto scaled = [&](int value) { return Scale(value, dpi, PixelsPerInch); };

  // Width and Height are the client area: the window manager adds its frame around it.
  // Without a font size in the description, 14 pixels at 96 pixels per inch.
  const int font_pixels = Font.Height != 0 ? scaled(std::abs(Font.Height))
                          : TextHeight != 0 ? scaled(TextHeight)
                                            : Scale(14, dpi, 96);
  platform::WindowLayout layout{};
  layout.left = Left;
  layout.top = Top;
  layout.width = scaled(Width);
  layout.height = scaled(Height);
  layout.caption = Caption.c_str();
  layout.window_class = platform::WindowClass(Application->Title());
  layout.font_name = Font.Name.c_str();
  layout.font_pixels = font_pixels;
  // A copy is sorted, so controls_ keeps its own order. The sort is stable: controls A, B and C
  // with tab orders 1, 0 and 0 come out as B, C, A.
  std::vector<TControl*> by_tab_order = controls_;
  std::stable_sort(by_tab_order.begin(), by_tab_order.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder < b->TabOrder; });
  for (TControl* control : by_tab_order) {
    auto* button = dynamic_cast<TButton*>(control);
    // Controls of other classes add nothing to the layout.
    if (button == nullptr) continue;
    layout.buttons.push_back({scaled(button->Left), scaled(button->Top), scaled(button->Width), scaled(button->Height),
                            button->Caption.c_str(), [button] {
                              // An exception from a click handler stops here and does not pass
                              // into the backend that made the call. HandleException runs inside
                              // the catch block, where the current exception can still be reached.
                              try {
                                button->Click();
                              } catch (...) {
                                Application->HandleException();
                              }
                            }});
  }
  layout.on_close = [this] { Close(); };
  backend->OpenWindow(layout);
  // Set only once OpenWindow has returned: if it throws, the form does not count as visible and
  // Close has nothing to undo.
  visible_ = true;
}

void TForm::Close() {
  if (!visible_) return;
  // Cleared before CloseWindow, so that a close callback arriving during that call returns at the
  // check above.
  visible_ = false;
  if (platform::Backend* backend = Application->Backend()) {
    backend->CloseWindow();
    if (Application->MainForm() == this) Application->Terminate();
  }
}
