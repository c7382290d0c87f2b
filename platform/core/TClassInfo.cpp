/*
 * Answers run-time questions about classes: ancestry, properties, published members, and lookup by
 * name. Searches start at the class itself and follow parent_ upwards, so a derived entry hides a
 * base entry of the same name. A TClassInfo keeps pointers and spans rather than copies, so the
 * tables passed to its constructor must outlive it.
 */
#include "platform/TClassInfo.h"

#include <map>

const IdentifierEntry* IdentifierTable::FindName(std::string_view name) const noexcept {
  for (const auto& entry : entries_)
    if (name == entry.name) return &entry;
  return nullptr;
}

TClassInfo::TClassInfo(const char* name, const TClassInfo* parent, ComponentFactory factory,
                       std::span<const PropertyInfo> properties, std::span<const PublishedMember> members)
    : name_(name), parent_(parent), factory_(factory), properties_(properties), members_(members) {}

// Compares addresses, not names, so a class must be described by a single TClassInfo object. A
// class counts as inheriting from itself.
bool TClassInfo::InheritsFrom(const TClassInfo& ancestor) const noexcept {
  for (const TClassInfo* info = this; info != nullptr; info = info->parent_)
    if (info == &ancestor) return true;
  return false;
}

const PropertyInfo* TClassInfo::FindProperty(std::string_view name) const noexcept {
  for (const TClassInfo* info = this; info != nullptr; info = info->parent_)
    for (const auto& property : info->properties_)
      if (name == property.name) return &property;
  return nullptr;
}

// Fields and methods share one list and get_if skips the other kind, so a field never hides a
// method of the same name.
template <class Member>
const Member* TClassInfo::FindPublished(std::string_view name) const noexcept {
  for (const TClassInfo* info = this; info != nullptr; info = info->parent_)
    for (const auto& member : info->members_)
      if (const auto* found = std::get_if<Member>(&member); found != nullptr && name == found->name) return found;
  return nullptr;
}

const PublishedField* TClassInfo::FindField(std::string_view name) const noexcept {
  return FindPublished<PublishedField>(name);
}

const PublishedMethod* TClassInfo::FindMethod(std::string_view name) const noexcept {
  return FindPublished<PublishedMethod>(name);
}

namespace platform {
namespace {
std::map<std::string_view, const TClassInfo*, std::less<>>& Classes() {
  static std::map<std::string_view, const TClassInfo*, std::less<>> classes;
  return classes;
}
}  // namespace

// Stores the address and a view of the name, so info must outlive every lookup; a repeated name
// replaces the earlier class.
void RegisterClassInfo(const TClassInfo& info) { Classes()[info.Name()] = &info; }

const TClassInfo* FindClass(std::string_view name) noexcept {
  const auto& classes = Classes();
  const auto found = classes.find(name);
  return found != classes.end() ? found->second : nullptr;
}

}  // namespace platform
