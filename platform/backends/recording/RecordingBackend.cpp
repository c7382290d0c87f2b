// The recording backend, for tests and benchmarks of the forms layer: it shows nothing, and
// keeps the layouts it is handed and the messages it is asked to show for the test to read.
// It lacks everything a person sees; it relies on nothing but the forms layer's seam.
#include "RecordingBackend.h"

#include <utility>

#include "platform/EOutOfMemory.h"
#include "platform/Exception.h"
#include "platform/seam/TextLayout.h"

namespace platform {
namespace {
RecordingBackend* last_connected = nullptr;
}  // namespace

RecordingBackend* RecordingBackend::Last() noexcept { return last_connected; }

// The density is copied here, so changing the static pixels_per_inch later affects the next
// backend and not this one.
RecordingBackend::RecordingBackend(const ApplicationIdentity& identity_told)
    : identity(identity_told), pixels_per_inch_(pixels_per_inch) {
  last_connected = this;
}

RecordingBackend::~RecordingBackend() {
  // With A connected and then B, destroying A leaves Last() at B.
  if (last_connected == this) last_connected = nullptr;
}

void RecordingBackend::OpenWindow(const WindowLayout& layout) {
  if (window_) throw Exception("RecordingBackend: a second main window was opened");
  window_ = ScaledLayout(layout, pixels_per_inch_);
}

void RecordingBackend::CloseWindow() {
  window_.reset();
  ++windows_closed_;
}

void RecordingBackend::RunMessageLoop() {
  quit_ = false;
  for (std::size_t i = 0; i < script.size() && !quit_; ++i) script[i](*this);
}

void RecordingBackend::RunMessage(MessageKind kind, const std::string& text) {
  if (failing_messages > 0) {
    --failing_messages;
    throw EOutOfMemory();
  }
  ++message_count_;
  if (keep_message_texts) messages_.push_back({kind, text});
  if (while_message_open) std::exchange(while_message_open, nullptr)(*this);
}

void RecordingBackend::Click(std::size_t button) const {
  if (!window_) throw Exception("RecordingBackend: no window to click in");
  const auto click = window_->buttons.at(button).on_click;  // a copy: the window may close meanwhile
  click();
}

void RecordingBackend::CloseBox() const {
  if (!window_) throw Exception("RecordingBackend: no window to close");
  const auto close = window_->on_close;  // a copy: closing destroys the window's layout
  close();
}

}  // namespace platform
