/*
 * Supplies a small control, button, panel and form for tests that work through class information.
 * Each class describes itself in StaticClass, where the property entries hold setters that cast
 * the object and store the value in a plain field. The button and the panel are also registered
 * during static initialisation. The panel records the children it is given, and the form's click
 * handlers record their calls, so that a test can look at both afterwards.
 */
#include "TestComponents.h"

#include <algorithm>

// The constructor adds one and the destructor takes one away, so a test can compare the count
// before and after to see whether every control was destroyed.
int LiveTestControls = 0;

namespace {
const IdentifierEntry kCharsets[] = {{"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}};
const IdentifierTable kCharsetTable(kCharsets);
const IdentifierEntry kColors[] = {{"clBlack", 0}, {"clWindowText", 8}};
const IdentifierTable kColorTable(kColors);
const IdentifierEntry kStyles[] = {{"fsBold", 0}, {"fsItalic", 1}};
const IdentifierTable kStyleTable(kStyles);

// Neither cast is checked: a setter must be given an object of the class whose table it stands in.
TTestControl& Control(TObject& o) { return static_cast<TTestControl&>(o); }
TTestForm& Form(TObject& o) { return static_cast<TTestForm&>(o); }
}  // namespace

TTestControl::TTestControl(TComponent* owner) : TComponent(owner) { ++LiveTestControls; }
TTestControl::~TTestControl() { --LiveTestControls; }

const TClassInfo& TTestControl::StaticClass() {
  static const PropertyInfo properties[] = {
      {"Left", IntegerProperty{-32768, 32767, [](TObject& o, int v) { Control(o).Left = v; }}},
      {"Top", IntegerProperty{-32768, 32767, [](TObject& o, int v) { Control(o).Top = v; }}},
      {"Width", IntegerProperty{0, 32767, [](TObject& o, int v) { Control(o).Width = v; }}},
      {"Height", IntegerProperty{0, 32767, [](TObject& o, int v) { Control(o).Height = v; }}},
      {"TabOrder", IntegerProperty{0, 32767, [](TObject& o, int v) { Control(o).TabOrder = v; }}},
      {"Caption", StringProperty{[](TObject& o, const AnsiString& v) { Control(o).Caption = v; }}},
  };
  // The null pointer stands where the button and the panel pass Construct: this class offers no
  // way to create it through its information.
  static const TClassInfo info("TTestControl", &TComponent::StaticClass(), nullptr, properties, {});
  return info;
}

const TClassInfo& TTestButton::StaticClass() {
  static const PropertyInfo properties[] = {
      {"OnClick", EventProperty{[](TObject& o, const TNotifyEvent& e) { static_cast<TTestButton&>(o).OnClick = e; }}},
  };
  static const TClassInfo info("TTestButton", &TTestControl::StaticClass(),
                               &platform::Construct<TTestButton>,
                               properties, {});
  return info;
}
// Registration calls StaticClass, whose local statics are built on that first call, so the
// information is ready however early this runs.
static const platform::ClassRegistration TTestButton_registration(TTestButton::StaticClass());

const TClassInfo& TTestPanel::StaticClass() {
  // The panel adds no properties or members of its own; Left, Caption and the rest are listed in
  // its parent's information.
  static const TClassInfo info("TTestPanel", &TTestControl::StaticClass(),
                               &platform::Construct<TTestPanel>,
                               {}, {});
  return info;
}
static const platform::ClassRegistration TTestPanel_registration(TTestPanel::StaticClass());

// HoldChild casts to TTestControl without a check, so a child must pass this test first.
bool TTestPanel::CanHold(const TComponent& child) const { return child.InheritsFrom(TTestControl::StaticClass()); }
void TTestPanel::HoldChild(TComponent& child) {
  // Children keeps the order in which the children were held.
  Children.push_back(&child);
  static_cast<TTestControl&>(child).Parent = this;
}
void TTestPanel::ReleaseChild(TComponent& child) { std::erase(Children, &child); }

// The entry holds the sender's name and the handler's number: a sender named Button2 wired to this
// handler leaves "Button2 1", which shows a wrong connection. The sender must be a TComponent.
void TTestForm::Button1Click(TObject* sender) { Clicks.push_back(static_cast<TComponent*>(sender)->Name() + " 1"); }
void TTestForm::Button2Click(TObject* sender) { Clicks.push_back(static_cast<TComponent*>(sender)->Name() + " 2"); }

namespace {
// A dotted name is one whole key here: "Font.Height" sets the plain field FontHeight, with no font
// object between.
const PropertyInfo kFormProperties[] = {
    {"Font.Charset", IdentifierProperty{&kCharsetTable, [](TObject& o, int v) { Form(o).FontCharset = v; }}},
    {"Font.Color", IdentifierProperty{&kColorTable, [](TObject& o, int v) { Form(o).FontColor = v; }}},
    {"Font.Height", IntegerProperty{-1000, 1000, [](TObject& o, int v) { Form(o).FontHeight = v; }}},
    {"Font.Name", StringProperty{[](TObject& o, const AnsiString& v) { Form(o).FontName = v; }}},
    {"Font.Style", SetProperty{&kStyleTable, [](TObject& o, unsigned v) { Form(o).FontStyle = v; }}},
    {"PixelsPerInch", IntegerProperty{1, 10000, [](TObject& o, int v) { Form(o).PixelsPerInch = v; }}},
    {"TextHeight", IntegerProperty{0, 1000, [](TObject& o, int v) { Form(o).TextHeight = v; }}},
};
}  // namespace

const TClassInfo& TTestForm::StaticClass() {
  using Self = TTestForm;
  // The quoted names are separate from the C++ ones, so renaming a field or a handler means
  // changing both.
  static const PublishedMember members[] = {
      platform::Field<&Self::Button1>("Button1"), platform::Field<&Self::Button2>("Button2"),
      platform::Field<&Self::Panel1>("Panel1"),   platform::Field<&Self::Inner>("Inner"),
      platform::Method<Self>(&Self::Button1Click, "Button1Click"),
      platform::Method<Self>(&Self::Button2Click, "Button2Click"),
  };
  // Without a Construct function, the form has to be created directly by the code that uses it.
  static const TClassInfo info("TTestForm", &TTestPanel::StaticClass(), nullptr, kFormProperties, members);
  return info;
}
