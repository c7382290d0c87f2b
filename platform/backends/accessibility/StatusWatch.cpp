/*
 * Waits until assistive technology is on, then hands over the accessibility bus's address, once.
 * Two routes lead to TurnedOn: the answer to a question put at construction, and the change
 * signals. TurnedOn asks for the address, and Tell passes it on from a zero timeout. The flags
 * asked_address_ and told_ keep this to one open address question at a time and one telling in
 * all.
 */
#include "StatusWatch.h"

#include <FL/Fl.H>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform {
namespace {

constexpr char kLauncher[] = "org.a11y.Bus";
constexpr char kLauncherPath[] = "/org/a11y/bus";
constexpr char kStatus[] = "org.a11y.Status";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr char kStatusChanges[] =
    "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',interface='org.freedesktop.DBus.Properties',"
    "member='PropertiesChanged',arg0='org.a11y.Status'";

}  // namespace

std::unique_ptr<StatusWatch> StatusWatch::Connect(std::function<void(const std::string&)> enabled, std::string& why) {
  const char* const address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') {
    why = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
    return nullptr;
  }
  auto session = SessionBus::Connect(address, why);
  if (!session) return nullptr;
  return std::make_unique<StatusWatch>(std::move(session), std::move(enabled));
}

StatusWatch::StatusWatch(std::unique_ptr<SessionBus> session, std::function<void(const std::string&)> enabled)
    : session_(std::move(session)), enabled_(std::move(enabled)) {
  // The handler is set before the match rule goes out, and the rule goes out before GetAll, so a
  // change that falls between question and answer still arrives as a signal.
  session_->OnSignal([this](const BusMessage& signal) {
    if (signal.interface() != kProperties || signal.member() != "PropertiesChanged" || signal.signature() != "sa{sv}as")
      return;
    BusMessage::Body body = signal.body();
    // The interface name is read first, which leaves SaysOn the dictionary that follows it in the
    // body.
    if (body.String() == kStatus && SaysOn(body)) TurnedOn();
  });
  session_->Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch",
                 {kStatusChanges}, true);
  session_->Call(kLauncher, kLauncherPath, kProperties, "GetAll", {kStatus}, false, [this](const BusMessage& answer) {
    // An error (no launcher runs) leaves the watch waiting for one to say it is on.
    BusMessage::Body body = answer.body();
    if (answer.type() == BusMessage::kMethodReturn && answer.signature() == "a{sv}" && SaysOn(body)) TurnedOn();
  });
}

// Tell may still be queued with this pointer; removing it keeps it from running on a destroyed
// watch.
StatusWatch::~StatusWatch() { Fl::remove_timeout(&StatusWatch::Tell, this); }

bool StatusWatch::SaysOn(BusMessage::Body& properties) {
  const auto on = properties.TrueBooleans();
  // Either name is enough, and properties that yield no list count as off.
  return on && std::any_of(on->begin(), on->end(), [](const std::string& name) {
           return name == "IsEnabled" || name == "ScreenReaderEnabled";
         });
}

void StatusWatch::TurnedOn() {
  // Signals that come while the address question is out, or after the address is known, stop here.
  if (asked_address_ || told_) return;
  asked_address_ = true;
  session_->Call(kLauncher, kLauncherPath, "org.a11y.Bus", "GetAddress", {}, false, [this](const BusMessage& answer) {
    BusMessage::Body body = answer.body();
    const auto address = answer.type() == BusMessage::kMethodReturn && answer.signature() == "s"
                             ? body.String()
                             : std::nullopt;
    if (!address || told_) {
      asked_address_ = false;  // asked again at the next change
      return;
    }
    told_ = true;
    address_ = *address;
    // Told from the toolkit's loop, not from inside the bus's reading.
    Fl::add_timeout(0.0, &StatusWatch::Tell, this);
  });
}

void StatusWatch::Tell(void* self) {
  auto& watch = *static_cast<StatusWatch*>(self);
  watch.enabled_(watch.address_);
}

}  // namespace platform
