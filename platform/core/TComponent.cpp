/*
 * Implements ownership between components: InsertComponent takes a child in, RemoveComponent hands
 * it back, and the destructor destroys those left. The constructor records the owner but does not
 * join its list; that happens only through InsertComponent.
 */
#include "platform/TComponent.h"

#include <algorithm>

#include "platform/TClassInfo.h"

const TClassInfo& TComponent::StaticClass() {
  static const TClassInfo info("TComponent", &TObject::StaticClass(), nullptr, {}, {});
  return info;
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {}

TComponent::~TComponent() {
  // Last created first, so a component never outlives one created before it that it may use.
  while (!components_.empty()) components_.pop_back();
}

TComponent& TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  components_.push_back(std::move(component));
  return *components_.back();
}

std::unique_ptr<TComponent> TComponent::RemoveComponent(TComponent* component) {
  const auto found = std::find_if(components_.begin(), components_.end(),
                                  [component](const auto& owned) { return owned.get() == component; });
  if (found == components_.end()) return nullptr;
  // Moved out before the erase, which would otherwise destroy the component.
  std::unique_ptr<TComponent> removed = std::move(*found);
  components_.erase(found);
  return removed;
}

// Searches direct children only, by exact bytes; among equal names the one inserted first wins.
TComponent* TComponent::FindComponent(const AnsiString& name) const noexcept {
  for (const auto& component : components_)
    if (component->Name() == name) return component.get();
  return nullptr;
}

// By default a component accepts no child, and the two hooks below do nothing.
bool TComponent::CanHold(const TComponent&) const { return false; }
void TComponent::HoldChild(TComponent&) {}
void TComponent::ReleaseChild(TComponent&) {}
