#pragma once

#include <memory>
#include <vector>

#include "platform/TObject.h"

// A named object with an owner. The owner destroys what it owns, last inserted first, and can
// find an owned component by name.
class TComponent : public TObject {
  DECLARE_CLASS_INFO()

 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const noexcept { return owner_; }
  const AnsiString& Name() const noexcept { return name_; }
  void SetName(const AnsiString& name) { name_ = name; }

  // Takes ownership of a component that was created with this one as its owner.
  TComponent& InsertComponent(std::unique_ptr<TComponent> component);
  // Gives up ownership; nullptr when the component is not owned by this one.
  std::unique_ptr<TComponent> RemoveComponent(TComponent* component);
  TComponent* FindComponent(const AnsiString& name) const noexcept;
  int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)).get(); }

  // Whether a window description may nest `child` inside this component, and doing so.
  virtual bool CanHold(const TComponent& child) const;
  virtual void HoldChild(TComponent& child);
  virtual void ReleaseChild(TComponent& child);

 private:
  TComponent* owner_;
  AnsiString name_;
  std::vector<std::unique_ptr<TComponent>> components_;
};
