/*
 * Describes the root of the class chain, which has no parent, and forwards name and ancestry
 * questions to ClassType().
 */
#include "platform/TObject.h"

#include "platform/TClassInfo.h"

const TClassInfo& TObject::StaticClass() {
  static const TClassInfo info("TObject", nullptr, nullptr, {}, {});
  return info;
}

AnsiString TObject::ClassName() const { return ClassType().Name(); }

bool TObject::InheritsFrom(const TClassInfo& ancestor) const { return ClassType().InheritsFrom(ancestor); }
