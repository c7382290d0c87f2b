#pragma once

class TObject;

// An event handler: a method bound to the object it is called on, as a description binds
// "OnClick = Button1Click" to the form's method. Empty until assigned.
class TNotifyEvent {
 public:
  using Method = void (TObject::*)(TObject* sender);

  TNotifyEvent() = default;
  TNotifyEvent(TObject* object, Method method) : object_(object), method_(method) {}

  explicit operator bool() const noexcept { return object_ != nullptr && method_ != nullptr; }
  void operator()(TObject* sender) const {
    if (*this) (object_->*method_)(sender);
  }

 private:
  TObject* object_ = nullptr;
  Method method_ = nullptr;
};
