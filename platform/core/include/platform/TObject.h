#pragma once

#include "platform/AnsiString.h"

class TClassInfo;

// The root of the class hierarchy: every object can tell its class at run time.
class TObject {
 public:
  virtual ~TObject() = default;
  static const TClassInfo& StaticClass();
  virtual const TClassInfo& ClassType() const { return StaticClass(); }
  AnsiString ClassName() const;
  bool InheritsFrom(const TClassInfo& ancestor) const;
};

// Declares the class information of a class derived from TObject, inside its body.
#define DECLARE_CLASS_INFO()                 \
 public:                                     \
  static const TClassInfo& StaticClass();    \
  const TClassInfo& ClassType() const override { return StaticClass(); }
