/*
 * Publishes a form's font and scaling properties and keeps the list of controls placed on it. The
 * list does not own them: the loader asks CanHold, gives the component to the root, then calls
 * HoldChild, and ReleaseChild reverses that when loading fails.
 */
#include "platform/TForm.h"

#include <algorithm>

#include "platform/TClassInfo.h"

namespace {

TForm& Form(TObject& object) { return static_cast<TForm&>(object); }

const IdentifierEntry kCharsets[] = {{"ANSI_CHARSET", ANSI_CHARSET}, {"DEFAULT_CHARSET", DEFAULT_CHARSET},
                                     {"SYMBOL_CHARSET", SYMBOL_CHARSET}};
// The property list below keeps the addresses of these tables, so they must live as long as the
// class information.
const IdentifierTable kCharsetTable(kCharsets);
const IdentifierEntry kColors[] = {{"clBlack", clBlack}, {"clWindowText", clWindowText}, {"clBtnText", clBtnText},
                                   {"clWindow", clWindow}, {"clBtnFace", clBtnFace}};
const IdentifierTable kColorTable(kColors);
const IdentifierEntry kStyles[] = {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline},
                                   {"fsStrikeOut", fsStrikeOut}};
const IdentifierTable kStyleTable(kStyles);

}  // namespace

const TClassInfo& TForm::StaticClass() {
  static const PropertyInfo properties[] = {
      {"Font.Charset", IdentifierProperty{&kCharsetTable, [](TObject& o, int v) { Form(o).Font.Charset = v; }}},
      {"Font.Color", IdentifierProperty{&kColorTable, [](TObject& o, int v) { Form(o).Font.Color = v; }}},
      {"Font.Height", IntegerProperty{-1000, 1000, [](TObject& o, int v) { Form(o).Font.Height = v; }}},
      {"Font.Name", StringProperty{[](TObject& o, const AnsiString& v) { Form(o).Font.Name = v; }}},
      {"Font.Style", SetProperty{&kStyleTable, [](TObject& o, unsigned v) { Form(o).Font.Style = v; }}},
      {"PixelsPerInch", IntegerProperty{24, 960, [](TObject& o, int v) { Form(o).PixelsPerInch = v; }}},
      {"TextHeight", IntegerProperty{0, 1000, [](TObject& o, int v) { Form(o).TextHeight = v; }}},
  };
  // The null factory means that a description cannot nest a TForm inside another object.
  static const TClassInfo info("TForm", &TControl::StaticClass(), nullptr, properties, {});
  return info;
}

TForm::TForm(TComponent* owner) : TControl(owner) {}

bool TForm::CanHold(const TComponent& child) const { return child.InheritsFrom(TControl::StaticClass()); }

// The cast relies on CanHold having accepted the child. Appending keeps the order of the
// description, which decides between buttons with equal TabOrder.
void TForm::HoldChild(TComponent& child) {
  auto& control = static_cast<TControl&>(child);
  control.Parent = this;
  controls_.push_back(&control);
}

// Must be called while the child still exists, since its Parent is written. Erasing a control that
// is not in the list changes nothing there.
void TForm::ReleaseChild(TComponent& child) {
  static_cast<TControl&>(child).Parent = nullptr;
  std::erase(controls_, &child);
}
