/*
 * Answers ATK's questions about the program's windows, buttons and message texts, and tells ATK's
 * listeners when those change. RegisterTypes must run before the first AccessibleObject is made;
 * each one then creates an ATK instance that points back to it. ATK calls the Vtable functions
 * with that instance, and they read the owner's fields and the backend's widget at the time of the
 * call. An object ends in two steps: Retire makes it answer as defunct while its role and name
 * stay readable, and destruction cuts the back pointer, since a client may hold the ATK instance
 * longer.
 */
#include "AccessibleObject.h"

#include <algorithm>
#include <array>

#include "ModuleLoop.h"

namespace platform {
namespace {

// The instance of every type here: an AtkObject and the object it speaks for (null once that
// is destroyed).
struct Instance {
  // Has to stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent type, and OwnerOf casts the same address back.
  AtkObject parent;
  AccessibleObject* owner;
};
struct InstanceClass {
  AtkObjectClass parent;
};

// The registered types, indexed by AccessibleKind's value; a zero in the first place means that
// RegisterTypes has not run yet.
std::array<GType, 4> types{};

// Takes an instance of one of the four types here, also when ATK passes it as a component, action
// or text, since a GObject interface pointer is the instance's own address. Callers have to expect
// null.
AccessibleObject* OwnerOf(gpointer instance) { return reinterpret_cast<Instance*>(instance)->owner; }

// Where a widget's window is in the coordinates asked for: its corner on the screen where the
// window backend knows it (X11 asks the server, whatever a window manager did with the window),
// else, and in the window's own coordinates, 0, 0.
void WindowCorner(const AccessibleWidget& widget, AtkCoordType coordinates, int& x, int& y) {
  // The backend is not asked at all for window coordinates. Where it knows no place, both values
  // are set to 0 again, whatever the call left in them.
  const bool known = coordinates != ATK_XY_WINDOW && widget.WindowOrigin(x, y);
  if (!known) x = y = 0;
}

// Where a widget is: a top-level window's parent is the screen.
void Origin(const AccessibleWidget& widget, bool is_top, AtkCoordType coordinates, int& x, int& y) {
  // Bounds are inside the window, so a button at 32, 16 in a window whose corner is at 200, 123 is
  // at 32, 16 in window and parent coordinates and at 232, 139 on the screen. The window itself is
  // at 0, 0 in its own coordinates and at 200, 123 in the other two.
  const AccessibleWidget::Box bounds = widget.Bounds();
  x = is_top ? 0 : bounds.x;
  y = is_top ? 0 : bounds.y;
  const bool on_screen = coordinates == ATK_XY_SCREEN || (coordinates == ATK_XY_PARENT && is_top);
  if (!on_screen) return;
  int top_x = 0, top_y = 0;
  WindowCorner(widget, ATK_XY_SCREEN, top_x, top_y);
  x += top_x;
  y += top_y;
}

}  // namespace

// The functions ATK calls, reading the owner's facts.
struct AccessibleObject::Vtable {
  // A nested type, so that these plain functions can read the private fields of AccessibleObject.
  // Each copes with an owner that is gone, by an empty or neutral answer.
  static gint ChildCount(AtkObject* object) {
    const AccessibleObject* owner = OwnerOf(object);
    return owner != nullptr ? static_cast<gint>(owner->children_.size()) : 0;
  }
  static AtkObject* RefChild(AtkObject* object, gint index) {
    const AccessibleObject* owner = OwnerOf(object);
    if (owner == nullptr || index < 0 || static_cast<std::size_t>(index) >= owner->children_.size()) return nullptr;
    // ATK's caller gets a reference of its own and drops it when done; without the extra one it
    // would drop the one that AccessibleObject holds.
    return ATK_OBJECT(g_object_ref(owner->children_[static_cast<std::size_t>(index)]->atk_));
  }
  static gint IndexInParent(AtkObject* object) {
    const AccessibleObject* owner = OwnerOf(object);
    // -1 is ATK's answer for no parent: the root, a child already removed, or an object whose
    // owner is gone.
    if (owner == nullptr || owner->parent_ == nullptr) return -1;
    const auto& siblings = owner->parent_->children_;
    const auto found = std::find(siblings.begin(), siblings.end(), owner);
    return found == siblings.end() ? -1 : static_cast<gint>(found - siblings.begin());
  }
  static AtkStateSet* States(AtkObject* object) {
    AtkStateSet* const states = atk_state_set_new();
    const AccessibleObject* owner = OwnerOf(object);
    // The application has no widget by nature, so a null widget means defunct only for the other
    // kinds. A defunct object gets that one state and no other.
    if (owner == nullptr || (owner->kind_ != AccessibleKind::kApplication && owner->widget_ == nullptr)) {
      atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
      return states;
    }
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
    // The application, having no widget, counts as showing at all times; the others follow what
    // the backend says at this moment.
    if (owner->widget_ == nullptr || owner->widget_->Showing()) {
      atk_state_set_add_state(states, ATK_STATE_VISIBLE);
      atk_state_set_add_state(states, ATK_STATE_SHOWING);
    }
    switch (owner->kind_) {
      case AccessibleKind::kWindow:
        if (owner->active_) atk_state_set_add_state(states, ATK_STATE_ACTIVE);
        if (owner->modal_) atk_state_set_add_state(states, ATK_STATE_MODAL);
        break;
      case AccessibleKind::kButton:
        atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
        if (owner->focused_) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
        if (owner->default_) atk_state_set_add_state(states, ATK_STATE_DEFAULT);
        break;
      case AccessibleKind::kLabel:
        atk_state_set_add_state(states, ATK_STATE_MULTI_LINE);
        break;
      case AccessibleKind::kApplication:
        break;
    }
    return states;
  }

  // All four stay -1, ATK's mark for an unknown extent, when the object is retired, its owner is
  // gone, or it has no widget, as the application has none.
  static void Extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coordinates) {
    *x = *y = *width = *height = -1;
    const AccessibleObject* owner = OwnerOf(component);
    if (owner == nullptr || owner->widget_ == nullptr) return;
    Origin(*owner->widget_, owner->kind_ == AccessibleKind::kWindow, coordinates, *x, *y);
    const AccessibleWidget::Box bounds = owner->widget_->Bounds();
    *width = bounds.w;
    *height = bounds.h;
  }

  // Counts the action as long as one is set, even while CanAct says no, so the list a client sees
  // does not change; DoAction is what refuses.
  static gint ActionCount(AtkAction* action) { return OwnerOf(action) != nullptr && OwnerOf(action)->action_ ? 1 : 0; }
  static gboolean DoAction(AtkAction* action, gint index) {
    AccessibleObject* owner = OwnerOf(action);
    if (owner == nullptr || !owner->CanAct() || index != 0) return FALSE;
    // The client's call is answered first: an action that opens a modal message would
    // otherwise keep it waiting until the message ends.
    Loop().RemoveTimeout(&AccessibleObject::RunAction, owner);
    // The earlier timeout is removed first, so two calls within one turn of the loop run the
    // action once. TRUE therefore means that the action is queued, and RunAction checks again
    // whether it may still run.
    Loop().AddTimeout(0.0, &AccessibleObject::RunAction, owner);
    return TRUE;
  }
  static const gchar* ActionName(AtkAction* action, gint index) { return ActionCount(action) > index ? "click" : nullptr; }
  // As GTK's buttons tell them.
  static const gchar* ActionDescription(AtkAction* action, gint index) {
    return ActionCount(action) > index ? "Clicks the button" : nullptr;
  }
  // The pointer leads into the owner's own string, as ATK expects of this call: the caller does
  // not free it, and it is good only while the owner lives and its binding is unchanged.
  static const gchar* KeyBinding(AtkAction* action, gint index) {
    return ActionCount(action) > index ? OwnerOf(action)->key_binding_.c_str() : nullptr;
  }

  // The text counts characters, not bytes.
  static gchar* Text(AtkText* text, gint start, gint end) {
    const AccessibleObject* owner = OwnerOf(text);
    if (owner == nullptr) return g_strdup("");
    const glong count = g_utf8_strlen(owner->text_.c_str(), -1);
    // A negative end means the end of the text. It is settled before start, because clamp needs a
    // range whose upper limit is not below 0. In a text of 5 characters, 7 to -1 becomes 5 to 5
    // and gives an empty string. The result is newly allocated and the caller frees it.
    if (end < 0 || end > count) end = static_cast<gint>(count);
    start = std::clamp<gint>(start, 0, end);
    return g_utf8_substring(owner->text_.c_str(), start, end);
  }
  static gint CharacterCount(AtkText* text) {
    const AccessibleObject* owner = OwnerOf(text);
    return owner != nullptr ? static_cast<gint>(g_utf8_strlen(owner->text_.c_str(), -1)) : 0;
  }
  static gunichar CharacterAt(AtkText* text, gint offset) {
    const AccessibleObject* owner = OwnerOf(text);
    // Checked before the pointer is moved, because g_utf8_offset_to_pointer does not stop at the
    // end of the string. The offset equal to the count is already outside and gives 0.
    if (owner == nullptr || offset < 0 || offset >= CharacterCount(text)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(owner->text_.c_str(), offset));
  }
  // A label that cannot be edited or selected keeps its caret at the start, as GTK's does.
  static gint Caret(AtkText*) { return 0; }
  // FALSE tells the client that the caret was not moved.
  static gboolean SetCaret(AtkText*, gint) { return FALSE; }

  // Pieces of the text by boundary, at, before and after an offset (see TextBoundaries).
  using Kind = TextBoundaries::Kind;
  static Kind KindOf(AtkTextBoundary boundary) {
    switch (boundary) {
      case ATK_TEXT_BOUNDARY_CHAR: return Kind::kCharacter;
      case ATK_TEXT_BOUNDARY_WORD_START: return Kind::kWordStart;
      case ATK_TEXT_BOUNDARY_WORD_END: return Kind::kWordEnd;
      case ATK_TEXT_BOUNDARY_SENTENCE_START: return Kind::kSentenceStart;
      case ATK_TEXT_BOUNDARY_SENTENCE_END: return Kind::kSentenceEnd;
      case ATK_TEXT_BOUNDARY_LINE_START: return Kind::kLineStart;
      case ATK_TEXT_BOUNDARY_LINE_END: return Kind::kLineEnd;
    }
    // Reached only by a value outside the enumeration, which a C caller can pass; it is read as a
    // single character.
    return Kind::kCharacter;
  }
  // The newer granularities go to the kinds that begin at a start, so StringAt with a word gives
  // the same piece as TextAt with WORD_START. Only a paragraph has no counterpart among the older
  // boundaries.
  static Kind KindOf(AtkTextGranularity granularity) {
    switch (granularity) {
      case ATK_TEXT_GRANULARITY_CHAR: return Kind::kCharacter;
      case ATK_TEXT_GRANULARITY_WORD: return Kind::kWordStart;
      case ATK_TEXT_GRANULARITY_SENTENCE: return Kind::kSentenceStart;
      case ATK_TEXT_GRANULARITY_LINE: return Kind::kLineStart;
      case ATK_TEXT_GRANULARITY_PARAGRAPH: return Kind::kParagraph;
    }
    return Kind::kCharacter;
  }
  // The one body behind the four calls below. Find chooses the piece at, before or after the
  // offset, and the type of Boundary chooses which KindOf translates it. Start and end are 0 with
  // an empty string until SetText has made the boundaries. The string is cut by Text from the same
  // offsets that are reported, so the two agree.
  template <TextBoundaries::Piece (TextBoundaries::*Find)(Kind, int) const, class Boundary>
  static gchar* Piece(AtkText* text, gint offset, Boundary boundary, gint* start, gint* end) {
    const AccessibleObject* owner = OwnerOf(text);
    *start = *end = 0;
    if (owner == nullptr || !owner->boundaries_) return g_strdup("");
    const TextBoundaries::Piece piece = (*owner->boundaries_.*Find)(KindOf(boundary), offset);
    *start = piece.start;
    *end = piece.end;
    return Text(text, piece.start, piece.end);
  }
  static gchar* TextAt(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    return Piece<&TextBoundaries::At>(text, offset, boundary, start, end);
  }
  static gchar* TextBefore(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    return Piece<&TextBoundaries::Before>(text, offset, boundary, start, end);
  }
  static gchar* TextAfter(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    return Piece<&TextBoundaries::After>(text, offset, boundary, start, end);
  }
  static gchar* StringAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
    return Piece<&TextBoundaries::At>(text, offset, granularity, start, end);
  }

  // Where characters are drawn: the backend's boxes, inside the message's window, moved to the
  // coordinates asked for.
  static bool Place(const AccessibleObject& owner, AtkCoordType coordinates, int& dx, int& dy) {
    // False once the label is retired, so that none of the three callers below asks the backend
    // for the boxes of a message that has gone.
    if (owner.widget_ == nullptr || owner.drawn_ == nullptr) return false;
    dx = dy = 0;
    if (coordinates == ATK_XY_PARENT) {  // the label's own corner
      dx = -owner.widget_->Bounds().x;
      dy = -owner.widget_->Bounds().y;
    } else {
      // The boxes are inside the window already, so window coordinates add nothing. With the
      // window at 200, 123, a character at 40, 30 is at 240, 153 on the screen.
      WindowCorner(*owner.widget_, coordinates, dx, dy);
    }
    return true;
  }
  static void CharacterExtents(AtkText* text, gint offset, gint* x, gint* y, gint* width, gint* height,
                               AtkCoordType coordinates) {
    *x = *y = *width = *height = -1;
    const AccessibleObject* owner = OwnerOf(text);
    int dx = 0, dy = 0;
    // Only an existing character has a box: the offset just past the last one is refused too, and
    // the four values stay -1.
    if (owner == nullptr || offset < 0 || offset >= CharacterCount(text) || !Place(*owner, coordinates, dx, dy))
      return;
    const DrawnText::Box box = owner->drawn_->CharacterBox(offset);
    *x = box.x + dx;
    *y = box.y + dy;
    *width = box.w;
    *height = box.h;
  }
  static void RangeExtents(AtkText* text, gint start, gint end, AtkCoordType coordinates, AtkTextRectangle* range) {
    *range = {-1, -1, -1, -1};
    const AccessibleObject* owner = OwnerOf(text);
    int dx = 0, dy = 0;
    // An end past the text is cut to its length. A negative end is not read as the whole text
    // here, unlike in Text: it falls below start and leaves the range at -1.
    end = std::min(end, CharacterCount(text));
    if (owner == nullptr || start < 0 || start >= end || !Place(*owner, coordinates, dx, dy)) return;
    int left = 0, top = 0, right = 0, bottom = 0;
    // The smallest rectangle around all the boxes, with the first box setting every edge, so the
    // zeros above never count. A box at 50, 20 and one on the next line at 10, 36, each 7 by 16,
    // give left 10, top 20, width 47 and height 32.
    for (gint offset = start; offset < end; ++offset) {
      const DrawnText::Box box = owner->drawn_->CharacterBox(offset);
      if (offset == start || box.x < left) left = box.x;
      if (offset == start || box.y < top) top = box.y;
      if (offset == start || box.x + box.w > right) right = box.x + box.w;
      if (offset == start || box.y + box.h > bottom) bottom = box.y + box.h;
    }
    *range = {left + dx, top + dy, right - left, bottom - top};
  }
  static gint OffsetAtPoint(AtkText* text, gint x, gint y, AtkCoordType coordinates) {
    const AccessibleObject* owner = OwnerOf(text);
    int dx = 0, dy = 0;
    if (owner == nullptr || !Place(*owner, coordinates, dx, dy)) return -1;
    for (gint offset = 0, count = CharacterCount(text); offset < count; ++offset) {
      const DrawnText::Box box = owner->drawn_->CharacterBox(offset);
      // The right and bottom edges are outside, so neighbours do not both claim a point: with
      // boxes from 10 to 17 and 17 to 24, x = 17 is the second. A line feed's zero-wide box is
      // never hit, and a point beside the text gives -1.
      if (x >= box.x + dx && x < box.x + dx + box.w && y >= box.y + dy && y < box.y + dy + box.h) return offset;
    }
    return -1;
  }

  // One run of one look: the whole text, in the message's font and colours, read-only.
  static AtkAttributeSet* Attributes(const AccessibleObject* owner) {
    if (owner == nullptr || owner->drawn_ == nullptr) return nullptr;
    const DrawnText::Style style = owner->drawn_->TextStyle();
    // Colours as GTK gives them: red, green and blue from 0 to 65535.
    const auto colour = [](const DrawnText::Colour& c) {
      // 257 stretches a byte over the full range exactly: 255 * 257 = 65535, and 0 stays 0.
      return g_strdup_printf("%u,%u,%u", c.red * 257u, c.green * 257u, c.blue * 257u);
    };
    // Each value is allocated here and handed over to the set below. The size is rounded to whole
    // points: 9.75 is told as 10.
    const std::pair<AtkTextAttribute, gchar*> facts[] = {
        {ATK_TEXT_ATTR_FAMILY_NAME, g_strdup(style.family.c_str())},
        {ATK_TEXT_ATTR_SIZE, g_strdup_printf("%d", static_cast<int>(style.points + 0.5))},
        {ATK_TEXT_ATTR_WEIGHT, g_strdup_printf("%d", style.weight)},
        {ATK_TEXT_ATTR_STYLE, g_strdup("normal")},
        {ATK_TEXT_ATTR_FG_COLOR, colour(style.foreground)},
        {ATK_TEXT_ATTR_BG_COLOR, colour(style.background)},
        {ATK_TEXT_ATTR_EDITABLE, g_strdup("false")},
        {ATK_TEXT_ATTR_INVISIBLE, g_strdup("false")},
        {ATK_TEXT_ATTR_JUSTIFICATION, g_strdup("left")},
        {ATK_TEXT_ATTR_DIRECTION, g_strdup("ltr")},
        {ATK_TEXT_ATTR_WRAP_MODE, g_strdup("word")},
    };
    AtkAttributeSet* set = nullptr;
    for (const auto& [name, value] : facts) {
      // The entry, its name and its value all come from GLib's allocator because whoever receives
      // the set frees all three with atk_attribute_set_free. The name is copied since ATK keeps
      // the string it returned.
      auto* const attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
      attribute->name = g_strdup(atk_text_attribute_get_name(name));
      attribute->value = value;
      set = g_slist_append(set, attribute);
    }
    return set;
  }
  static AtkAttributeSet* RunAttributes(AtkText* text, gint offset, gint* start, gint* end) {
    const gint count = CharacterCount(text);
    *start = 0;
    *end = count;
    // The offset just after the last character still belongs to the run. In a text of 12
    // characters, 12 gives the run from 0 to 12, while 13 or -1 gives -1 for both ends and no
    // attributes.
    if (offset < 0 || offset > count) *start = *end = -1;
    return *start < 0 ? nullptr : Attributes(OwnerOf(text));
  }
  static AtkAttributeSet* DefaultAttributes(AtkText* text) { return Attributes(OwnerOf(text)); }
  static gint SelectionCount(AtkText*) { return 0; }

  // All four types share these, and the functions tell the kinds apart by the owner. Slots not set
  // here keep AtkObject's own functions, which serve the name and role given in the constructor.
  static void ClassInit(gpointer type_class, gpointer) {
    auto* const object_class = ATK_OBJECT_CLASS(type_class);
    object_class->get_n_children = &ChildCount;
    object_class->ref_child = &RefChild;
    object_class->get_index_in_parent = &IndexInParent;
    object_class->ref_state_set = &States;
  }
  static void ComponentInit(gpointer interface, gpointer) {
    // Extents alone is enough: ATK's defaults for position, size and whether a point is inside are
    // worked out from it.
    static_cast<AtkComponentIface*>(interface)->get_extents = &Extents;
  }
  static void ActionInit(gpointer interface, gpointer) {
    auto* const action = static_cast<AtkActionIface*>(interface);
    action->do_action = &DoAction;
    action->get_n_actions = &ActionCount;
    action->get_name = &ActionName;
    action->get_localized_name = &ActionName;
    action->get_description = &ActionDescription;
    action->get_keybinding = &KeyBinding;
  }
  static void TextInit(gpointer interface, gpointer) {
    auto* const text = static_cast<AtkTextIface*>(interface);
    text->get_text = &Text;
    text->get_character_count = &CharacterCount;
    text->get_character_at_offset = &CharacterAt;
    text->get_caret_offset = &Caret;
    text->set_caret_offset = &SetCaret;
    text->get_text_at_offset = &TextAt;
    text->get_text_before_offset = &TextBefore;
    text->get_text_after_offset = &TextAfter;
    text->get_string_at_offset = &StringAt;
    text->get_character_extents = &CharacterExtents;
    text->get_range_extents = &RangeExtents;
    text->get_offset_at_point = &OffsetAtPoint;
    text->get_run_attributes = &RunAttributes;
    text->get_default_attributes = &DefaultAttributes;
    text->get_n_selections = &SelectionCount;
  }
  static void WindowInit(gpointer, gpointer) {}  // the window interface is its signals alone
};

void AccessibleObject::RegisterTypes() {
  // GLib takes a type name once in a process, so a second call must not register again.
  if (types[0] != 0) return;
  GTypeInfo info{};
  info.class_size = sizeof(InstanceClass);
  info.class_init = &Vtable::ClassInit;
  info.instance_size = sizeof(Instance);
  const GInterfaceInfo component{&Vtable::ComponentInit, nullptr, nullptr};
  const GInterfaceInfo action{&Vtable::ActionInit, nullptr, nullptr};
  const GInterfaceInfo text{&Vtable::TextInit, nullptr, nullptr};
  const GInterfaceInfo window{&Vtable::WindowInit, nullptr, nullptr};
  // In the order of AccessibleKind's values, because the constructor and the lookup below use the
  // kind as an index. A new kind needs its name in its place here and a larger array.
  const char* const names[] = {"ArraysApplication", "ArraysWindow", "ArraysButton", "ArraysLabel"};
  for (std::size_t i = 0; i < types.size(); ++i) types[i] = g_type_register_static(ATK_TYPE_OBJECT, names[i], &info, {});
  const auto kind = [](AccessibleKind k) { return types[static_cast<std::size_t>(k)]; };
  g_type_add_interface_static(kind(AccessibleKind::kWindow), ATK_TYPE_COMPONENT, &component);
  g_type_add_interface_static(kind(AccessibleKind::kWindow), ATK_TYPE_WINDOW, &window);
  g_type_add_interface_static(kind(AccessibleKind::kButton), ATK_TYPE_COMPONENT, &component);
  g_type_add_interface_static(kind(AccessibleKind::kButton), ATK_TYPE_ACTION, &action);
  g_type_add_interface_static(kind(AccessibleKind::kLabel), ATK_TYPE_COMPONENT, &component);
  g_type_add_interface_static(kind(AccessibleKind::kLabel), ATK_TYPE_TEXT, &text);
}

// Holds the first reference to the ATK instance until the destructor. GObject clears new instances
// to zero, so the owner is null until the body sets it.
AccessibleObject::AccessibleObject(AccessibleKind kind, AtkRole role, const std::string& name,
                                   const AccessibleWidget* widget)
    : kind_(kind),
      atk_(ATK_OBJECT(g_object_new(types[static_cast<std::size_t>(kind)], nullptr))),
      widget_(widget) {
  reinterpret_cast<Instance*>(atk_)->owner = this;
  atk_object_set_role(atk_, role);
  atk_object_set_name(atk_, name.c_str());
}

AccessibleObject::~AccessibleObject() {
  // The loop holds this object's bare address while an action is queued, and would call RunAction
  // on a destroyed object otherwise.
  Loop().RemoveTimeout(&AccessibleObject::RunAction, this);
  // Parent and children hold bare pointers to each other and own nothing, so both directions are
  // cut here and the objects may be destroyed in either order. No signal goes out; RemoveChild is
  // the way to announce a removal.
  for (AccessibleObject* child : children_) child->parent_ = nullptr;
  if (parent_ != nullptr) std::erase(parent_->children_, this);
  // Before the reference is dropped: if a client keeps the instance, OwnerOf then gives null and
  // States answers defunct.
  reinterpret_cast<Instance*>(atk_)->owner = nullptr;
  g_object_unref(atk_);  // a client's reference may keep it, defunct
}

// The child is owned elsewhere and must not have another parent, as it is not taken out of an
// earlier one's list. It is in the list before the signal goes out, so a listener that asks for
// the announced index finds it; the first child is announced as 0.
void AccessibleObject::AddChild(AccessibleObject& child, bool announce) {
  child.parent_ = this;
  children_.push_back(&child);
  atk_object_set_parent(child.atk_, atk_);
  if (announce)
    g_signal_emit_by_name(atk_, "children-changed::add", static_cast<guint>(children_.size() - 1), child.atk_);
}

void AccessibleObject::RemoveChild(AccessibleObject& child) {
  const auto found = std::find(children_.begin(), children_.end(), &child);
  if (found == children_.end()) return;
  // Taken before the erase, since clients are told the place the child had. A child that is not in
  // the list is ignored without a signal.
  const auto index = static_cast<guint>(found - children_.begin());
  children_.erase(found);
  child.parent_ = nullptr;
  g_signal_emit_by_name(atk_, "children-changed::remove", index, child.atk_);
}

void AccessibleObject::SetText(std::string text, const DrawnText& drawn) {
  text_ = std::move(text);
  // Only the address is kept, so the backend's drawing has to outlive the questions about places
  // and looks. The text itself is copied.
  drawn_ = &drawn;
  glong count = 0;
  // Boundaries are found by character number, so the UTF-8 is spread to one element for each
  // character, matching the offsets of LineStarts. The fast conversion does not check its input:
  // the text must be valid UTF-8.
  gunichar* const characters = g_utf8_to_ucs4_fast(text_.c_str(), -1, &count);
  boundaries_ = std::make_unique<TextBoundaries>(std::u32string(characters, characters + count), drawn.LineStarts());
  g_free(characters);
}

// Only a real change is announced, so a caller may repeat the present state at no cost. The field
// is set first, because a listener may ask for the states while the signal runs.
void AccessibleObject::SetFocused(bool focused) {
  if (focused_ == focused) return;
  focused_ = focused;
  atk_object_notify_state_change(atk_, ATK_STATE_FOCUSED, focused);
}

void AccessibleObject::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  atk_object_notify_state_change(atk_, ATK_STATE_ACTIVE, active);
}

// For a window that is going while its objects must still answer. The children go with it, and a
// queued action is dropped, since its button is no longer there to press.
void AccessibleObject::Retire() {
  Loop().RemoveTimeout(&AccessibleObject::RunAction, this);
  for (AccessibleObject* child : children_) child->Retire();
  // Clients that ask from now on hear "defunct"; nothing is announced, so that the events that
  // said it went can still be read with its role and name.
  widget_ = nullptr;
}

// The signal has to be one of ATK's window interface, which only the kWindow type carries.
void AccessibleObject::EmitWindow(const char* signal) { g_signal_emit_by_name(atk_, signal); }

// Run from a timeout, at the start of a turn of the window backend's loop. An action that ends a
// modal loop (OK hides its message) sets no flag that the loop would only look at after its next
// event: on X11 hiding the window is itself a request whose answer, the unmap notice, ends the
// wait; the Wayland loop looks at its message again after every turn.
void AccessibleObject::RunAction(void* self) {
  auto& object = *static_cast<AccessibleObject*>(self);
  // Asked again because a turn of the loop lies between DoAction and here, in which the condition
  // may have changed.
  if (object.CanAct()) object.action_();
}

// The widget is tested first, so a retired object never calls its condition or action. An empty
// can_act_ means there is no further condition.
bool AccessibleObject::CanAct() const { return widget_ != nullptr && action_ && (!can_act_ || can_act_()); }

}  // namespace platform
