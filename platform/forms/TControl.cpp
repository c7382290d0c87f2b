/*
 * Publishes the place, size, tab order and caption of a control, with setters that write straight
 * to its members and limits that the description loader checks beforehand.
 */
#include "platform/TControl.h"

#include "platform/TClassInfo.h"

namespace {
// The cast is unchecked, so a setter must be given an object whose class inherits from TControl.
TControl& Control(TObject& object) { return static_cast<TControl&>(object); }
constexpr int kMinCoordinate = -32768;
constexpr int kMaxCoordinate = 32767;
}  // namespace

const TClassInfo& TControl::StaticClass() {
  static const PropertyInfo properties[] = {
      {"Left", IntegerProperty{kMinCoordinate, kMaxCoordinate, [](TObject& o, int v) { Control(o).Left = v; }}},
      {"Top", IntegerProperty{kMinCoordinate, kMaxCoordinate, [](TObject& o, int v) { Control(o).Top = v; }}},
      {"Width", IntegerProperty{0, kMaxCoordinate, [](TObject& o, int v) { Control(o).Width = v; }}},
      {"Height", IntegerProperty{0, kMaxCoordinate, [](TObject& o, int v) { Control(o).Height = v; }}},
      {"TabOrder", IntegerProperty{0, kMaxCoordinate, [](TObject& o, int v) { Control(o).TabOrder = v; }}},
      {"Caption", StringProperty{[](TObject& o, const AnsiString& v) { Control(o).Caption = v; }}},
  };
  // With no factory, a plain TControl cannot be created from a description.
  static const TClassInfo info("TControl", &TComponent::StaticClass(), nullptr, properties, {});
  return info;
}
