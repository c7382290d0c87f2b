/*
 * Builds live components from description text. The whole text is parsed before the loader changes
 * the root, so a syntax error leaves it as it was. The loader then walks the tree depth first: it
 * applies an object's properties, then makes, checks, inserts, attaches and binds each child
 * before going into that child's own contents. The root owns what is created, however deeply
 * nested, and its class supplies the published fields and event methods. A record of each creation
 * lets TakeBack undo the work when something fails.
 */
#include <map>
#include <string>

#include "DescriptionParser.h"
#include "platform/EDescriptionError.h"
#include "platform/Resources.h"
#include "platform/TClassInfo.h"
#include "platform/TComponent.h"
#include "platform/WindowDescription.h"

namespace platform {
namespace {

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text).push_back('"');
  return quoted;
}

// Applies a parsed description to its root component. Everything it creates is recorded, so that
// a failure half-way can take it all back before the error leaves.
class DescriptionLoader {
 public:
  DescriptionLoader(TComponent& root, std::string_view origin) : root_(root), origin_(origin) {}

  // The class check stands outside the try block because nothing has been changed yet. The root's
  // own name is entered first, so a nested object cannot reuse it. On failure the created
  // components go, but properties already set on the root keep their new values.
  void Load(const DescriptionObject& tree) {
    const std::string root_class = root_.ClassName().c_str();
    if (tree.class_name != root_class)
      Fail(tree.line, tree.name + ": the description is for class " + Quoted(tree.class_name) + ", not " +
                          Quoted(root_class));
    try {
      names_[tree.name] = tree.line;
      root_.SetName(AnsiString(tree.name));
      Apply(root_, tree);
    } catch (...) {
      TakeBack();
      throw;
    }
  }

 private:
  // A null parent or field marks a step that was not completed, which TakeBack then skips.
  struct Created {
    TComponent* component;
    TComponent* parent;
    const PublishedField* field;
  };

  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw EDescriptionError(AnsiString(std::string(origin_) + " line " + std::to_string(line) + ": " + what));
  }

  // Properties are applied before children are created, even where the text mixes them, since the
  // tree keeps the two in separate lists.
  void Apply(TComponent& object, const DescriptionObject& node) {
    for (const auto& property : node.properties) ApplyProperty(object, node.name, property);
    for (const auto& child : node.children) Create(object, child);
  }

  void Create(TComponent& parent, const DescriptionObject& node) {
    const TClassInfo* info = FindClass(node.class_name);
    if (info == nullptr) Fail(node.line, node.name + ": unknown class " + Quoted(node.class_name));
    if (info->Factory() == nullptr)
      Fail(node.line, node.name + ": class " + Quoted(node.class_name) + " cannot be created from a description");
    if (const auto [first, fresh] = names_.emplace(node.name, node.line); !fresh)
      Fail(node.line, "duplicate name " + Quoted(node.name) + ", first used on line " + std::to_string(first->second));

    const TClassInfo& root_class = root_.ClassType();
    const PublishedField* field = root_class.FindField(node.name);
    if (field == nullptr)
      Fail(node.line, node.name + ": " + root_class.Name() + " has no published field " + Quoted(node.name));
    // A field declared as TControl can take a TButton, but a TButton field cannot take some other
    // control.
    if (!info->InheritsFrom(field->type()))
      Fail(node.line, node.name + ": published field " + root_class.Name() + "." + node.name + " is a " +
                          field->type().Name() + ", not a " + node.class_name);

    // The root is passed as owner even when the parent is a nested component, because
    // InsertComponent below is called on the root. Until then the local unique_ptr holds the
    // component and destroys it if the check on the parent fails.
    std::unique_ptr<TComponent> made = info->Factory()(&root_);
    if (!parent.CanHold(*made))
      Fail(node.line, node.name + ": a " + parent.ClassName().c_str() + " cannot hold a " + node.class_name);
    made->SetName(AnsiString(node.name));
    TComponent& component = root_.InsertComponent(std::move(made));
    // Recorded once the root owns it, then completed step by step, each pointer being stored only
    // after its step succeeded. Apply has to come last: it adds records for nested objects, after
    // which created_.back() is no longer this one.
    created_.push_back({&component, nullptr, nullptr});
    parent.HoldChild(component);
    created_.back().parent = &parent;
    field->assign(root_, &component);
    created_.back().field = field;
    Apply(component, node);
  }

  void ApplyProperty(TComponent& object, const std::string& object_name, const DescriptionProperty& property) {
    const std::string subject = object_name + "." + property.key;
    const PropertyInfo* info = object.ClassType().FindProperty(property.key);
    if (info == nullptr)
      Fail(property.line, subject + ": " + object.ClassName().c_str() + " has no property " + Quoted(property.key));
    const DescriptionValue& value = property.value;
    using Kind = DescriptionValue::Kind;
    const auto expect = [&](Kind kind, const char* what) {
      if (value.kind != kind) Fail(property.line, subject + ": expected " + what + ", found " + value.source);
    };
    // A miss lists the table's names, so an unknown style is reported as "is not one of fsBold,
    // fsItalic, fsUnderline, fsStrikeOut".
    const auto lookup = [&](const IdentifierTable& table, const std::string& name) {
      if (const IdentifierEntry* entry = table.FindName(name)) return entry->value;
      std::string choices;
      for (const auto& entry : table.Entries()) choices += (choices.empty() ? "" : ", ") + std::string(entry.name);
      Fail(property.line, subject + ": " + Quoted(name) + " is not one of " + choices);
    };

    // The property's kind selects the branch. Each one checks the value's kind before reading the
    // matching member, since the parser leaves the others at their defaults.
    std::visit(
        [&](const auto& kind) {
          using T = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<T, IntegerProperty>) {
            expect(Kind::kInteger, "a whole number");
            // Compared as long long, before the cast to int could change the number: a Left of
            // 40000 is refused against the range -32768 to 32767.
            if (value.integer < kind.min || value.integer > kind.max)
              Fail(property.line, subject + ": " + value.source + " is out of range (" + std::to_string(kind.min) +
                                      " to " + std::to_string(kind.max) + ")");
            kind.set(object, static_cast<int>(value.integer));
          } else if constexpr (std::is_same_v<T, StringProperty>) {
            expect(Kind::kString, "a quoted text");
            kind.set(object, AnsiString(value.text));
          } else if constexpr (std::is_same_v<T, IdentifierProperty>) {
            expect(Kind::kIdentifier, "an identifier");
            kind.set(object, lookup(*kind.table, value.text));
          } else if constexpr (std::is_same_v<T, SetProperty>) {
            expect(Kind::kSet, "a set such as [a, b]");
            // Table values are bit positions: items with the values 0 and 2 give 1 | 4 = 5. Order
            // and repeats make no difference.
            unsigned bits = 0;
            for (const auto& item : value.items) bits |= 1U << lookup(*kind.table, item);
            kind.set(object, bits);
          } else {
            expect(Kind::kIdentifier, "the name of a published method");
            const TClassInfo& root_class = root_.ClassType();
            const PublishedMethod* method = root_class.FindMethod(value.text);
            if (method == nullptr)
              Fail(property.line, subject + ": " + root_class.Name() + " has no published method " + Quoted(value.text));
            // The handler runs on the root, whichever component holds the event, because the
            // method was found in the root's class.
            kind.set(object, TNotifyEvent(&root_, method->method));
          }
        },
        info->kind);
  }

  // Goes backwards so that nested components leave first and their parent is still alive for
  // ReleaseChild. The field and the parent let go before RemoveComponent, whose returned
  // unique_ptr is dropped at once and destroys the component.
  void TakeBack() noexcept {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      if (it->field != nullptr) it->field->assign(root_, nullptr);
      if (it->parent != nullptr) it->parent->ReleaseChild(*it->component);
      root_.RemoveComponent(it->component);
    }
    created_.clear();
  }

  TComponent& root_;
  std::string_view origin_;
  std::map<std::string, int> names_;  // name -> the line it was first used on
  std::vector<Created> created_;
};

}  // namespace

void ReadDescription(TComponent& root, std::string_view origin, std::string_view text) {
  DescriptionLoader(root, origin).Load(ParseDescription(origin, text));
}

void ReadDescriptionResource(TComponent& root) {
  const Resource& resource = FindEmbeddedResource(root.ClassName().c_str());
  ReadDescription(root, resource.origin, resource.bytes);
}

}  // namespace platform
