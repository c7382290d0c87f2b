#include "AtkDesktop.h"

#include <atk-bridge.h>
#include <atspi/atspi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "KeyEventListeners.h"
#include "LibraryMessages.h"

namespace platform {
namespace {

AccessibleKind Registered(AccessibleKind kind) {
  AccessibleObject::RegisterTypes();
  return kind;
}

// The object interfaces of AT-SPI whose calls the bridge hands to the ATK interface of that name.
struct ObjectInterface {
  const char* name;
  GType (*type)();
};
constexpr ObjectInterface kObjectInterfaces[] = {
    {"org.a11y.atspi.Action", &atk_action_get_type},
    {"org.a11y.atspi.Component", &atk_component_get_type},
    {"org.a11y.atspi.Document", &atk_document_get_type},
    {"org.a11y.atspi.EditableText", &atk_editable_text_get_type},
    {"org.a11y.atspi.Hyperlink", &atk_hyperlink_get_type},
    {"org.a11y.atspi.Hypertext", &atk_hypertext_get_type},
    {"org.a11y.atspi.Image", &atk_image_get_type},
    {"org.a11y.atspi.Selection", &atk_selection_get_type},
    {"org.a11y.atspi.Table", &atk_table_get_type},
    {"org.a11y.atspi.TableCell", &atk_table_cell_get_type},
    {"org.a11y.atspi.Text", &atk_text_get_type},
    {"org.a11y.atspi.Value", &atk_value_get_type},
};

// The interface a call is to: its own, or for the properties' interface the one it names.
const char* CalledInterface(DBusMessage* message) {
  const char* const interface = dbus_message_get_interface(message);
  if (interface == nullptr || std::strcmp(interface, DBUS_INTERFACE_PROPERTIES) != 0) return interface;
  DBusMessageIter arguments;
  if (!dbus_message_iter_init(message, &arguments) || dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_STRING)
    return nullptr;
  const char* named = nullptr;
  dbus_message_iter_get_basic(&arguments, &named);
  return named;
}

constexpr std::string_view kObjectPathPrefix = "/org/a11y/atspi/accessible/";

}  // namespace

AtkDesktop* AtkDesktop::current_ = nullptr;

AtkDesktop::AtkDesktop(const std::string& application_name, AccessibleWindows& windows)
    : windows_(windows),
      toolkit_name_(windows.ToolkitName()),
      toolkit_version_(windows.ToolkitVersion()),
      application_(Registered(AccessibleKind::kApplication), ATK_ROLE_APPLICATION, application_name, nullptr),
      main_frame_(std::make_unique<AccessibleObject>(AccessibleKind::kWindow, ATK_ROLE_FRAME, windows.MainTitle(),
                                                     &windows.MainWindow())) {
  for (const AccessibleWindows::Button& button : windows.MainButtons()) {
    auto object = std::make_unique<AccessibleObject>(AccessibleKind::kButton, ATK_ROLE_PUSH_BUTTON, button.name,
                                                     button.widget);
    // While a message is open, a click on the main window does nothing: nor does the action.
    object->SetAction(button.press, [this] { return !message_; });
    main_frame_->AddChild(*object, false);
    buttons_.push_back(std::move(object));
  }
  application_.AddChild(*main_frame_, false);
  current_ = this;
}

AtkDesktop::~AtkDesktop() {
  if (started_) {
    MainWindowClosed();
    pump_->Pump();  // the last events go out
    dbus_connection_remove_filter(bus_, &AtkDesktop::RefuseMissingInterface, this);
    dbus_connection_remove_filter(bus_, &AtkDesktop::ListenerRegistered, this);
    pump_.reset();
    atk_bridge_adaptor_cleanup();
    KeyEventListeners::Unserve();
    BridgeSocket::Remove();
    socket_.reset();
  }
  if (current_ == this) current_ = nullptr;
}

AtkObject* AtkDesktop::Root() { return current_ != nullptr ? current_->application_.Atk() : nullptr; }
const gchar* AtkDesktop::ToolkitName() { return current_ != nullptr ? current_->toolkit_name_.c_str() : ""; }
const gchar* AtkDesktop::ToolkitVersion() { return current_ != nullptr ? current_->toolkit_version_.c_str() : ""; }

bool AtkDesktop::Start(const std::string& bus_address, std::string& why) {
  // The bridge takes the accessibility bus from here. Otherwise it would look it up on the X
  // display through a connection of its own, which the display's answer deadline does not cover.
  ::setenv("AT_SPI_BUS_ADDRESS", bus_address.c_str(), 1);
  // What GLib and the libraries on it would print goes no further than the program's line.
  LibraryMessages::Catch();
  auto* const util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));  // kept for the run
  util->get_root = &AtkDesktop::Root;
  util->get_toolkit_name = &AtkDesktop::ToolkitName;
  util->get_toolkit_version = &AtkDesktop::ToolkitVersion;
  KeyEventListeners::Serve(*util, windows_);  // the bridge registers its key listener as it starts
  // The connection the bridge will use, opened first so that this filter sees the registry's
  // signals before the bridge's own filter takes them. It only notes them: the window and the
  // focus are told again after the dispatch, once the bridge has taken in the new listener.
  // The status watch has just had this bus answer it, within its deadline: the bridge's own
  // greeting, which has none, is then answered as quickly.
  bus_ = atspi_get_a11y_bus();
  const auto said = [](const std::string& message) { return message.empty() ? std::string() : " (" + message + ")"; };
  if (bus_ == nullptr) {
    why = "cannot connect to the accessibility bus " + bus_address + said(LibraryMessages::Take());
    return false;
  }
  dbus_connection_add_filter(bus_, &AtkDesktop::ListenerRegistered, this, nullptr);
  dbus_connection_add_filter(bus_, &AtkDesktop::RefuseMissingInterface, this, nullptr);
  int argc = 0;
  char** argv = nullptr;
  if (atk_bridge_adaptor_init(&argc, &argv) != 0) {
    dbus_connection_remove_filter(bus_, &AtkDesktop::RefuseMissingInterface, this);
    dbus_connection_remove_filter(bus_, &AtkDesktop::ListenerRegistered, this);
    why = "the accessibility bridge did not start on the bus " + bus_address + said(LibraryMessages::Take());
    return false;
  }
  started_ = true;
  socket_ = std::make_unique<BridgeSocket>();
  pump_ = std::make_unique<MainContextPump>([this] { Follow(); });
  main_frame_->EmitWindow("create");
  pump_->Pump();  // the bridge's registration goes out now, not at the next event
  // The bridge drops events until it has registered the program and heard which events clients
  // listen to: the registry's answers to its two calls. Answers on one connection come in the
  // order of the calls, so once two calls of ours made after its first have been answered in
  // turn, the bridge knows its listeners, and the window and focus are told again.
  AskRegistry(2);
  return true;
}

void AtkDesktop::AskRegistry(int rounds) {
  registry_rounds_ = rounds;
  DBusMessage* const call = dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                                         "org.a11y.atspi.Registry", "GetRegisteredEvents");
  DBusPendingCall* pending = nullptr;
  if (call != nullptr && bus_ != nullptr && dbus_connection_send_with_reply(bus_, call, &pending, -1) &&
      pending != nullptr) {
    dbus_pending_call_set_notify(pending, &AtkDesktop::RegistryAnswered, this, nullptr);
  } else {
    announce_again_ = true;
  }
  if (call != nullptr) dbus_message_unref(call);
}

void AtkDesktop::RegistryAnswered(DBusPendingCall* call, void* self) {
  dbus_pending_call_unref(call);
  auto& desktop = *static_cast<AtkDesktop*>(self);
  if (desktop.registry_rounds_ > 1) {
    desktop.AskRegistry(desktop.registry_rounds_ - 1);
  } else {
    desktop.announce_again_ = true;
  }
}

DBusHandlerResult AtkDesktop::ListenerRegistered(DBusConnection*, DBusMessage* message, void* self) {
  // A client that started after the program missed the events that said which window is active
  // and what has the focus: they are told again.
  if (dbus_message_is_signal(message, "org.a11y.atspi.Registry", "EventListenerRegistered"))
    static_cast<AtkDesktop*>(self)->announce_again_ = true;
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

DBusHandlerResult AtkDesktop::RefuseMissingInterface(DBusConnection* bus, DBusMessage* message, void* self) {
  if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char* const interface = CalledInterface(message);
  if (interface == nullptr) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const auto* const known = std::find_if(std::begin(kObjectInterfaces), std::end(kObjectInterfaces),
                                         [&](const ObjectInterface& each) { return std::strcmp(each.name, interface) == 0; });
  if (known == std::end(kObjectInterfaces)) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const AccessibleObject* const object = static_cast<AtkDesktop*>(self)->ObjectAt(dbus_message_get_path(message));
  if (object == nullptr || G_TYPE_CHECK_INSTANCE_TYPE(object->Atk(), known->type())) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  if (!dbus_message_get_no_reply(message)) {
    const std::string text = std::string("the object does not implement ") + interface;
    if (DBusMessage* const error = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_INTERFACE, text.c_str())) {
      dbus_connection_send(bus, error, nullptr);
      dbus_message_unref(error);
    }
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

AccessibleObject* AtkDesktop::ObjectAt(const char* path) const {
  if (path == nullptr) return nullptr;
  const std::string_view named = path;
  if (!named.starts_with(kObjectPathPrefix)) return nullptr;
  const std::string_view id = named.substr(kObjectPathPrefix.size());
  if (id == "root") return const_cast<AccessibleObject*>(&application_);
  // The bridge numbers each object it puts on the bus, and keeps the number on the object.
  std::vector<AccessibleObject*> ours{main_frame_.get()};
  for (const auto& button : buttons_) ours.push_back(button.get());
  for (const Message* message : {message_.get(), closed_message_.get()})
    if (message != nullptr) ours.insert(ours.end(), {message->frame.get(), message->label.get(), message->ok.get()});
  for (AccessibleObject* object : ours) {
    const auto number = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(object->Atk()), "spi-dbus-id"));
    if (number != 0 && std::to_string(number) == id) return object;
  }
  return nullptr;
}

void AtkDesktop::MessageOpened(const OpenMessage& message) {
  if (!started_) return;
  auto opened = std::make_unique<Message>();
  opened->window = message.window;
  opened->frame = std::make_unique<AccessibleObject>(AccessibleKind::kWindow, ATK_ROLE_ALERT, message.title,
                                                     message.window);
  opened->frame->SetModal(true);
  opened->label = std::make_unique<AccessibleObject>(AccessibleKind::kLabel, ATK_ROLE_LABEL, *message.text,
                                                     message.text_view);
  opened->label->SetText(*message.text, *message.drawn);
  opened->ok = std::make_unique<AccessibleObject>(AccessibleKind::kButton, ATK_ROLE_PUSH_BUTTON, message.ok_name,
                                                  message.ok);
  opened->ok->SetAction(message.press_ok);
  opened->ok->SetDefault("Return");
  opened->frame->AddChild(*opened->label, false);
  opened->frame->AddChild(*opened->ok, false);
  application_.AddChild(*opened->frame, true);
  opened->frame->EmitWindow("create");
  message_ = std::move(opened);
}

void AtkDesktop::MessageClosed(const AccessibleWidget& window) {
  if (!started_ || !message_ || message_->window != &window) return;
  if (focused_ == message_->ok.get()) {
    focused_->SetFocused(false);
    focused_ = nullptr;
  }
  if (active_ == message_->frame.get()) {
    active_->SetActive(false);
    active_->EmitWindow("deactivate");
    active_ = nullptr;
  }
  message_->frame->EmitWindow("destroy");
  application_.RemoveChild(*message_->frame);
  message_->frame->Retire();
  closed_message_ = std::move(message_);
}

void AtkDesktop::MainWindowClosed() {
  if (main_frame_->Widget() == nullptr) return;
  if (focused_ != nullptr && focused_ != (message_ ? message_->ok.get() : nullptr)) {
    focused_->SetFocused(false);
    focused_ = nullptr;
  }
  if (active_ == main_frame_.get()) {
    active_->SetActive(false);
    active_->EmitWindow("deactivate");
    active_ = nullptr;
  }
  main_frame_->EmitWindow("destroy");
  application_.RemoveChild(*main_frame_);
  main_frame_->Retire();
}

void AtkDesktop::Follow() {
  if (main_frame_->Widget() != nullptr && !windows_.MainWindowShown()) MainWindowClosed();
  AccessibleObject* active = nullptr;
  AccessibleObject* focused = nullptr;
  if (const AccessibleWidget* const top = windows_.FocusWindow()) {
    const AccessibleWidget* const focus = windows_.FocusWidget();
    if (message_ && top == message_->window) {
      // The message keeps the keyboard itself; what a key would press is its OK.
      active = message_->frame.get();
      focused = message_->ok.get();
    } else if (top == &windows_.MainWindow() && main_frame_->Widget() != nullptr) {
      active = main_frame_.get();
      for (const auto& button : buttons_)
        if (button->Widget() == focus) focused = button.get();
    }
  }
  const bool again = std::exchange(announce_again_, false);
  if (active != active_ || (again && active != nullptr)) {
    if (active_ != nullptr && active_ != active) {
      active_->SetActive(false);
      active_->EmitWindow("deactivate");
    }
    if (active != nullptr) {
      active->SetActive(true);
      active->EmitWindow("activate");
    }
    active_ = active;
  }
  if (focused != focused_ || (again && focused != nullptr)) {
    if (focused_ != nullptr && focused_ != focused) focused_->SetFocused(false);
    if (focused != nullptr) {
      if (focused == focused_) {
        atk_object_notify_state_change(focused->Atk(), ATK_STATE_FOCUSED, TRUE);
      } else {
        focused->SetFocused(true);
      }
    }
    focused_ = focused;
  }
}

}  // namespace platform
