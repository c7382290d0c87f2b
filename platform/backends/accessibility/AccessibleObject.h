#pragma once

#include <atk/atk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AccessibleDesktop.h"
#include "TextBoundaries.h"

namespace platform {

enum class AccessibleKind {
  kApplication,  // the program: its windows are its children
  kWindow,       // a top-level window: a component with window events
  kButton,       // a push button: a component with one action
  kLabel,        // text to read: a component with the text interface
};

// One object that assistive technology sees, as an AtkObject whose facts are read from here and
// from the window backend's widget behind it. When the widget goes, Retire leaves the AtkObject
// defunct: clients that still ask get "defunct" rather than a dangling widget.
class AccessibleObject {
 public:
  AccessibleObject(AccessibleKind kind, AtkRole role, const std::string& name, const AccessibleWidget* widget);
  ~AccessibleObject();
  AccessibleObject(const AccessibleObject&) = delete;
  AccessibleObject& operator=(const AccessibleObject&) = delete;

  AtkObject* Atk() const { return atk_; }
  const AccessibleWidget* Widget() const { return widget_; }
  // Adds a child last (announced as added when `announce` is set).
  void AddChild(AccessibleObject& child, bool announce);
  void RemoveChild(AccessibleObject& child);
  // The text a label reads, with its own line breaks, and how the window backend draws it.
  void SetText(std::string text, const DrawnText& drawn);
  // What the object's one action does, and when it can (always, without `can_act`). Run from
  // the window backend's loop after the client's call has been answered.
  void SetAction(std::function<void()> action, std::function<bool()> can_act = nullptr) {
    action_ = std::move(action);
    can_act_ = std::move(can_act);
  }
  // The button Enter presses in its window, and the key that does.
  void SetDefault(std::string key_binding) {
    default_ = true;
    key_binding_ = std::move(key_binding);
  }
  void SetFocused(bool focused);
  void SetActive(bool active);
  void SetModal(bool modal) { modal_ = modal; }
  void Retire();
  // Emits one of the window signals: "create", "activate", "deactivate", "destroy".
  void EmitWindow(const char* signal);

  // The types behind the AtkObjects, registered once.
  static void RegisterTypes();

 private:
  struct Vtable;
  friend struct Vtable;
  static void RunAction(void* self);
  // Whether the action would do what a click does now.
  bool CanAct() const;

  AccessibleKind kind_;
  AtkObject* atk_;
  const AccessibleWidget* widget_;
  AccessibleObject* parent_ = nullptr;
  std::vector<AccessibleObject*> children_;
  std::string text_;
  const DrawnText* drawn_ = nullptr;
  std::unique_ptr<TextBoundaries> boundaries_;
  std::function<void()> action_;
  std::function<bool()> can_act_;
  std::string key_binding_;
  bool default_ = false;
  bool focused_ = false;
  bool active_ = false;
  bool modal_ = false;
};

}  // namespace platform
