/*
 * Publishes a button's OnClick event on top of the properties of TControl, and supplies the
 * factory that lets a description create buttons.
 */
#include "platform/TButton.h"

#include "platform/TClassInfo.h"

const TClassInfo& TButton::StaticClass() {
  static const PropertyInfo properties[] = {
      {"OnClick", EventProperty{[](TObject& o, const TNotifyEvent& e) { static_cast<TButton&>(o).OnClick = e; }}},
  };
  static const TClassInfo info("TButton", &TControl::StaticClass(), &platform::Construct<TButton>, properties, {});
  return info;
}
// Constructed during static initialisation, so no explicit registration call is needed.
static const platform::ClassRegistration TButton_registration(TButton::StaticClass());
