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
#include "ModuleLoop.h"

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
  Loop().RemoveTimeout(&AtkDesktop::StopBridge, this);
  if (started_) {
    MainWindowClosed();
    pump_->Pump();  // the last events go out
    EndBridge();
  }
  if (current_ == this) current_ = nullptr;
}

AtkObject* AtkDesktop::Root() { return current_ != nullptr ? current_->application_.Atk() : nullptr; }
const gchar* AtkDesktop::ToolkitName() { return current_ != nullptr ? current_->toolkit_name_.c_str() : ""; }
const gchar* AtkDesktop::ToolkitVersion() { return current_ != nullptr ? current_->toolkit_version_.c_str() : ""; }

bool AtkDesktop::Start(const std::string& bus_address, std::function<void(const std::string&)> refused, std::string&) {
  bus_address_ = bus_address;
  refused_ = std::move(refused);
  // The bridge takes the accessibility bus from here. Otherwise it would look it up on the X
  // display through a connection of its own, which the display's answer deadline does not cover.
  ::setenv("AT_SPI_BUS_ADDRESS", bus_address.c_str(), 1);
  // What GLib and the libraries on it would print goes no further than the program's line.
  LibraryMessages::Catch();
  auto* const util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));  // kept for the run
  util->get_root = &AtkDesktop::Root;
  util->get_toolkit_name = &AtkDesktop::ToolkitName;
  util->get_toolkit_version = &AtkDesktop::ToolkitVersion;
  // The bridge registers its key listener as it starts.
  KeyEventListeners::Serve(*util, windows_, kJoinDeadlineMs, &AtkDesktop::KeysUnanswered, this);
  // libatspi's join of the bus (atspi_get_a11y_bus) is the bridge's one step that waits: a
  // blocking connect() and a greeting (dbus_bus_register) with libdbus's 25 seconds, which no
  // entry of at-spi2-core lets the program bound or do for it. It runs on a thread of its own
  // with a deadline. Nothing else touches the bridge's connection meanwhile: the window's thread
  // does not run GLib's loop, to which libatspi attaches it, until the join has returned.
  auto joined = std::make_shared<Joined>();
  joining_ = std::make_unique<BoundedStep>(
      [joined] {
        joined->bus = atspi_get_a11y_bus();
        if (joined->bus == nullptr) joined->said = LibraryMessages::Take();
      },
      nullptr, kJoinDeadlineMs, [this, joined](bool in_time) { BusJoined(in_time, *joined); });
  return true;
}

void AtkDesktop::BusJoined(bool in_time, const Joined& joined) {
  const std::string bus = BusNamed();
  if (!in_time)
    return Refuse(bus + " did not let the accessibility bridge join within " + std::to_string(kJoinDeadlineMs / 1000) +
                  " seconds");
  const auto said = [](const std::string& message) { return message.empty() ? std::string() : " (" + message + ")"; };
  if (joined.bus == nullptr) return Refuse("cannot connect to " + bus + said(joined.said));
  // The bridge asks libatspi for the bus again, which would join it afresh, on this thread and
  // with no deadline, were the connection lost. It is not lost between here and there: only
  // reading or writing on it finds that out, and nothing does until the bridge has it.
  if (!dbus_connection_get_is_connected(joined.bus)) return Refuse(bus + " closed the accessibility bridge's connection");
  bus_ = joined.bus;
  // This filter, added before the bridge's own, sees the registry's signals before the bridge
  // takes them. It only notes them: the window and the focus are told again after the dispatch,
  // once the bridge has taken in the new listener.
  dbus_connection_add_filter(bus_, &AtkDesktop::ListenerRegistered, this, nullptr);
  dbus_connection_add_filter(bus_, &AtkDesktop::RefuseMissingInterface, this, nullptr);
  dbus_connection_add_filter(bus_, &AtkDesktop::OfferNoDirectAddress, this, nullptr);
  int argc = 0;
  char** argv = nullptr;
  if (atk_bridge_adaptor_init(&argc, &argv) != 0) {
    dbus_connection_remove_filter(bus_, &AtkDesktop::OfferNoDirectAddress, this);
    dbus_connection_remove_filter(bus_, &AtkDesktop::RefuseMissingInterface, this);
    dbus_connection_remove_filter(bus_, &AtkDesktop::ListenerRegistered, this);
    bus_ = nullptr;
    return Refuse("the accessibility bridge did not start on " + bus + said(LibraryMessages::Take()));
  }
  started_ = true;
  pump_ = std::make_unique<MainContextPump>([this] { Follow(); });
  main_frame_->EmitWindow("create");
  pump_->Pump();  // the bridge's registration goes out now, not at the next event
  // The bridge drops events until it has registered the program and heard which events clients
  // listen to: the registry's answers to its two calls. Answers on one connection come in the
  // order of the calls, so once two calls of ours made after its first have been answered in
  // turn, the bridge knows its listeners, and the window and focus are told again.
  AskRegistry(2);
  if (const auto open = std::exchange(opened_while_joining_, std::nullopt))
    MessageOpened(*open);
}

void AtkDesktop::Refuse(const std::string& why) {
  refused_for_run_ = true;
  opened_while_joining_.reset();
  if (refused_) refused_(why);
}

void AtkDesktop::AskRegistry(int rounds) {
  registry_rounds_ = rounds;
  DBusMessage* const call = dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                                         "org.a11y.atspi.Registry", "GetRegisteredEvents");
  DBusPendingCall* pending = nullptr;
  if (call != nullptr && bus_ != nullptr && dbus_connection_send_with_reply(bus_, call, &pending, kJoinDeadlineMs) &&
      pending != nullptr) {
    registry_call_ = pending;
    dbus_pending_call_set_notify(pending, &AtkDesktop::RegistryAnswered, this, nullptr);
  } else {
    announce_again_ = true;
  }
  if (call != nullptr) dbus_message_unref(call);
}

void AtkDesktop::RegistryAnswered(DBusPendingCall* call, void* self) {
  auto& desktop = *static_cast<AtkDesktop*>(self);
  desktop.registry_call_ = nullptr;
  DBusMessage* const answer = dbus_pending_call_steal_reply(call);
  dbus_pending_call_unref(call);
  const bool stalled = answer != nullptr && dbus_message_is_error(answer, DBUS_ERROR_NO_REPLY);
  if (answer != nullptr) dbus_message_unref(answer);
  if (stalled) {
    // A bus that let the bridge join and then answers nothing of it (the registry's answers
    // come in the order of the calls, the bridge's first before this one) holds a screen
    // reader off as surely as one that never answered.
    desktop.StopUnanswered("");
  } else if (desktop.registry_rounds_ > 1) {
    desktop.AskRegistry(desktop.registry_rounds_ - 1);
  } else {
    desktop.announce_again_ = true;
  }
}

void AtkDesktop::KeysUnanswered(void* self) {
  auto& desktop = *static_cast<AtkDesktop*>(self);
  if (!desktop.started_ || desktop.refused_for_run_) return;
  desktop.StopUnanswered(" about keys");
}

void AtkDesktop::StopUnanswered(const std::string& about) {
  Refuse(BusNamed() + " did not answer the accessibility bridge" + about + " within " +
         std::to_string(kJoinDeadlineMs / 1000) + " seconds");
  // Stopped from the toolkit's loop, not from inside GLib's dispatch or a key's way, which the
  // bridge's end would pull from under them.
  Loop().AddTimeout(0.0, &AtkDesktop::StopBridge, this);
}

std::string AtkDesktop::BusNamed() const { return "the accessibility bus at \"" + bus_address_ + "\""; }

void AtkDesktop::StopBridge(void* self) {
  auto& desktop = *static_cast<AtkDesktop*>(self);
  if (!desktop.started_) return;
  desktop.started_ = false;
  desktop.EndBridge();
}

void AtkDesktop::EndBridge() {
  if (registry_call_ != nullptr) {
    dbus_pending_call_cancel(registry_call_);
    dbus_pending_call_unref(registry_call_);
    registry_call_ = nullptr;
  }
  dbus_connection_remove_filter(bus_, &AtkDesktop::OfferNoDirectAddress, this);
  dbus_connection_remove_filter(bus_, &AtkDesktop::RefuseMissingInterface, this);
  dbus_connection_remove_filter(bus_, &AtkDesktop::ListenerRegistered, this);
  pump_.reset();
  atk_bridge_adaptor_cleanup();
  KeyEventListeners::Unserve();
  bus_ = nullptr;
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

DBusHandlerResult AtkDesktop::OfferNoDirectAddress(DBusConnection* bus, DBusMessage* message, void*) {
  // The bridge would answer with the address of a socket it opens for the purpose, and serve
  // whoever connects there on the window's thread with blocking writes: a client that sends
  // calls there without reading their answers would hold the window for as long as it liked.
  // An empty address is the bridge's own answer where it has no socket; clients then stay on
  // the bus, whose daemon reads for the program.
  if (!dbus_message_is_method_call(message, "org.a11y.atspi.Application", "GetApplicationBusAddress"))
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  if (!dbus_message_get_no_reply(message)) {
    if (DBusMessage* const answer = dbus_message_new_method_return(message)) {
      const char* const none = "";
      if (dbus_message_append_args(answer, DBUS_TYPE_STRING, &none, DBUS_TYPE_INVALID))
        dbus_connection_send(bus, answer, nullptr);
      dbus_message_unref(answer);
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
  if (!started_) {
    // Told once the bridge has joined.
    if (!refused_for_run_) opened_while_joining_ = message;
    return;
  }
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
  if (opened_while_joining_ && opened_while_joining_->window == &window) opened_while_joining_.reset();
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
