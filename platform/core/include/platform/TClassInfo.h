#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <variant>

#include "platform/TNotifyEvent.h"

class AnsiString;
class TClassInfo;
class TComponent;
class TObject;

// A name and its value: the identifiers a property of a window description may take.
struct IdentifierEntry {
  const char* name;
  int value;
};

class IdentifierTable {
 public:
  constexpr explicit IdentifierTable(std::span<const IdentifierEntry> entries) : entries_(entries) {}
  const IdentifierEntry* FindName(std::string_view name) const noexcept;
  std::span<const IdentifierEntry> Entries() const noexcept { return entries_; }

 private:
  std::span<const IdentifierEntry> entries_;
};

// The kinds of value a property of a window description takes.
struct IntegerProperty {
  int min;
  int max;
  void (*set)(TObject&, int);
};
struct StringProperty {
  void (*set)(TObject&, const AnsiString&);
};
struct IdentifierProperty {
  const IdentifierTable* table;
  void (*set)(TObject&, int);
};
struct SetProperty {
  const IdentifierTable* table;
  void (*set)(TObject&, unsigned bits);  // bit n set when the entry of value n is listed
};
struct EventProperty {
  void (*set)(TObject&, const TNotifyEvent&);
};

struct PropertyInfo {
  const char* name;
  std::variant<IntegerProperty, StringProperty, IdentifierProperty, SetProperty, EventProperty> kind;
};

// A published field: a pointer member that loading a description sets to the component of the
// same name. A published method: an event handler that a description names.
struct PublishedField {
  const char* name;
  const TClassInfo& (*type)();
  void (*assign)(TObject& form, TComponent* component);
};
struct PublishedMethod {
  const char* name;
  TNotifyEvent::Method method;
};
using PublishedMember = std::variant<PublishedField, PublishedMethod>;

// What the library knows of a class at run time: its name, its base, how to create one with an
// owner (for classes a description can name), its properties and its published members.
class TClassInfo {
 public:
  using ComponentFactory = std::unique_ptr<TComponent> (*)(TComponent* owner);

  TClassInfo(const char* name, const TClassInfo* parent, ComponentFactory factory,
             std::span<const PropertyInfo> properties, std::span<const PublishedMember> members);

  const char* Name() const noexcept { return name_; }
  // How to create one with an owner; nullptr for classes a description cannot create.
  ComponentFactory Factory() const noexcept { return factory_; }
  bool InheritsFrom(const TClassInfo& ancestor) const noexcept;

  // Each looks in this class first, then in its bases; nullptr when not found.
  const PropertyInfo* FindProperty(std::string_view name) const noexcept;
  const PublishedField* FindField(std::string_view name) const noexcept;
  const PublishedMethod* FindMethod(std::string_view name) const noexcept;

 private:
  template <class Member>
  const Member* FindPublished(std::string_view name) const noexcept;

  const char* name_;
  const TClassInfo* parent_;
  ComponentFactory factory_;
  std::span<const PropertyInfo> properties_;
  std::span<const PublishedMember> members_;
};

namespace platform {

// Classes a window description can name, by name. The registry lives inside a function, so
// registrations from any translation unit work whatever the order of start-up.
void RegisterClassInfo(const TClassInfo& info);
const TClassInfo* FindClass(std::string_view name) noexcept;

struct ClassRegistration {
  explicit ClassRegistration(const TClassInfo& info) { RegisterClassInfo(info); }
};

template <class T>
std::unique_ptr<TComponent> Construct(TComponent* owner) {
  return std::make_unique<T>(owner);
}

template <class>
struct MemberPointer;
template <class C, class T>
struct MemberPointer<T* C::*> {
  using Class = C;
  using Type = T;
};

template <auto Member>
PublishedMember Field(const char* name) {
  using Traits = MemberPointer<decltype(Member)>;
  return PublishedField{name, &Traits::Type::StaticClass, [](TObject& form, TComponent* component) {
                          static_cast<typename Traits::Class&>(form).*Member =
                              static_cast<typename Traits::Type*>(component);
                        }};
}

template <class C>
PublishedMember Method(void (C::*method)(TObject*), const char* name) {
  return PublishedMethod{name, static_cast<TNotifyEvent::Method>(method)};
}

}  // namespace platform

// The published section of a form class, written once next to its definition:
//   BEGIN_PUBLISHED(TForm1, TForm)
//     PUBLISHED_FIELD(Button1)
//     PUBLISHED_METHOD(Button1Click)
//   END_PUBLISHED(TForm1)
#define BEGIN_PUBLISHED(Class, Base)                                                   \
  const TClassInfo& Class::StaticClass() {                                             \
    using Self = Class;                                                                \
    static const char* const class_name = #Class;                                     \
    static const TClassInfo& (*const base)() = &Base::StaticClass;                     \
    static const PublishedMember members[] = {
#define PUBLISHED_FIELD(Name) platform::Field<&Self::Name>(#Name),
#define PUBLISHED_METHOD(Name) platform::Method<Self>(&Self::Name, #Name),
#define END_PUBLISHED(Class)                                                           \
  };                                                                                   \
  static const TClassInfo info(class_name, &base(), nullptr, {}, members);             \
  return info;                                                                         \
  }                                                                                    \
  static const platform::ClassRegistration Class##_registration(Class::StaticClass());
