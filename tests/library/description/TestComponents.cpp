/*
 * Defines the class information, registrations and small behaviours of the test components.
 * Registration happens during static initialisation, so a description can name these classes
 * before any object of them exists.
 */
#include "TestComponents.h"

#include <algorithm>

int LiveTestComponents = 0;

// The function-local static is built on first use, so a base's information is ready for its
// derived class whatever the initialisation order.
const TClassInfo& TTestButton::StaticClass() {
  static const TClassInfo info("TTestButton", &TButton::StaticClass(), &platform::Construct<TTestButton>, {}, {});
  return info;
}
static const platform::ClassRegistration TTestButton_registration(TTestButton::StaticClass());

const TClassInfo& TTestPanel::StaticClass() {
  static const TClassInfo info("TTestPanel", &TControl::StaticClass(), &platform::Construct<TTestPanel>, {}, {});
  return info;
}
static const platform::ClassRegistration TTestPanel_registration(TTestPanel::StaticClass());

bool TTestPanel::CanHold(const TComponent& child) const { return child.InheritsFrom(TControl::StaticClass()); }
// Keeps a plain pointer only; the panel does not own the child.
void TTestPanel::HoldChild(TComponent& child) { Children.push_back(&child); }
void TTestPanel::ReleaseChild(TComponent& child) { std::erase(Children, &child); }

// The cast is unchecked, so the sender must be a TComponent.
void TTestForm::Button1Click(TObject* sender) { Clicks.push_back(static_cast<TComponent*>(sender)->Name() + " 1"); }
void TTestForm::Button2Click(TObject* sender) { Clicks.push_back(static_cast<TComponent*>(sender)->Name() + " 2"); }

BEGIN_PUBLISHED(TTestForm, TForm)
  PUBLISHED_FIELD(Button1)
  PUBLISHED_FIELD(Button2)
  PUBLISHED_FIELD(Panel1)
  PUBLISHED_FIELD(Inner)
  PUBLISHED_METHOD(Button1Click)
  PUBLISHED_METHOD(Button2Click)
END_PUBLISHED(TTestForm)
