#include "Toplevel.h"

#include <libdecor.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "Connection.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace platform::wayland {
namespace {

Toplevel& Of(void* data) { return *static_cast<Toplevel*>(data); }

const wl_surface_listener kSurfaceListener = {
    [](void* data, wl_surface*, wl_output* output) { Of(data).EnteredOutput(output); },
    [](void* data, wl_surface*, wl_output* output) { Of(data).LeftOutput(output); },
};

const xdg_surface_listener kShellSurfaceListener = {
    [](void* data, xdg_surface*, std::uint32_t serial) { Of(data).Configure(serial); },
};

// The size the compositor suggests is not taken (the window keeps its own), nor its states.
// Events of versions above the one bound are left empty.
xdg_toplevel_listener ToplevelListener() {
  xdg_toplevel_listener listener{};
  listener.configure = [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {};
  listener.close = [](void* data, xdg_toplevel*) { Of(data).CloseRequested(); };
  return listener;
}
const xdg_toplevel_listener kToplevelListener = ToplevelListener();

// The compositor's answer to server-side decoration: every compositor that offers the protocol
// draws the frame when asked (sway, KDE's, those on wlroots), so the mode it tells changes nothing.
const zxdg_toplevel_decoration_v1_listener kDecorationListener = {
    [](void*, zxdg_toplevel_decoration_v1*, std::uint32_t) {},
};

libdecor_frame_interface FrameInterface() {
  libdecor_frame_interface listener{};
  listener.configure = [](libdecor_frame*, libdecor_configuration* configuration, void* data) {
    Of(data).Configure(configuration);
  };
  listener.close = [](libdecor_frame*, void* data) { Of(data).CloseRequested(); };
  listener.commit = [](libdecor_frame*, void* data) { Of(data).Redraw(); };
  listener.dismiss_popup = [](libdecor_frame*, const char*, void*) {};
  return listener;
}
libdecor_frame_interface frame_interface = FrameInterface();

const wl_buffer_listener kBufferListener = {
    [](void*, wl_buffer* buffer) { wl_buffer_destroy(buffer); },  // each picture has a buffer of its own
};

// A buffer of shared memory for one picture of `width` by `height` pixels, mapped at `pixels`
// until the caller unmaps it; nullptr when the memory cannot be had.
wl_buffer* SharedBuffer(wl_shm* shm, int width, int height, void*& pixels) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  const std::size_t size = static_cast<std::size_t>(stride) * height;
  const int fd = ::memfd_create("arrays-window", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    return nullptr;
  }
  pixels = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  wl_shm_pool* const pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
  wl_buffer* const buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
  wl_shm_pool_destroy(pool);  // the buffer keeps the memory
  ::close(fd);
  wl_buffer_add_listener(buffer, &kBufferListener, nullptr);
  return buffer;
}

}  // namespace

Toplevel::Toplevel(Connection& connection, const Identity& identity, int width, int height, const Toplevel* parent)
    : connection_(connection), width_(std::max(1, width)), height_(std::max(1, height)) {
  surface_ = wl_compositor_create_surface(connection_.compositor());
  wl_surface_add_listener(surface_, &kSurfaceListener, this);
  connection_.Register(surface_, this);
  if (connection_.shell() != nullptr) {
    shell_surface_ = xdg_wm_base_get_xdg_surface(connection_.shell(), surface_);
    xdg_surface_add_listener(shell_surface_, &kShellSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(shell_surface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
    decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(connection_.decoration_manager(), toplevel_);
    zxdg_toplevel_decoration_v1_add_listener(decoration_, &kDecorationListener, this);
    zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    xdg_toplevel_set_title(toplevel_, identity.title.c_str());
    xdg_toplevel_set_app_id(toplevel_, identity.app_id.c_str());
    // A fixed size, as below.
    xdg_toplevel_set_min_size(toplevel_, width_, height_);
    xdg_toplevel_set_max_size(toplevel_, width_, height_);
    if (parent != nullptr) xdg_toplevel_set_parent(toplevel_, parent->toplevel_);
    scale_ = connection_.ScaleOf(outputs_);
    return;
  }
  frame_ = libdecor_decorate(connection_.decorations(), surface_, &frame_interface, this);
  libdecor_frame_set_title(frame_, identity.title.c_str());
  libdecor_frame_set_app_id(frame_, identity.app_id.c_str());
  // A fixed size: the buttons keep their places, and a tiling compositor floats the window at
  // that size rather than stretching it over the output.
  libdecor_frame_set_min_content_size(frame_, width_, height_);
  libdecor_frame_set_max_content_size(frame_, width_, height_);
  libdecor_frame_unset_capabilities(
      frame_, static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN));
  if (parent != nullptr) libdecor_frame_set_parent(frame_, parent->frame_);
  scale_ = connection_.ScaleOf(outputs_);
}

Toplevel::~Toplevel() {
  connection_.Unregister(surface_);
  if (decoration_ != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration_);
  if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
  if (shell_surface_ != nullptr) xdg_surface_destroy(shell_surface_);
  if (frame_ != nullptr) libdecor_frame_unref(frame_);
  wl_surface_destroy(surface_);
  wl_display_flush(connection_.display());
}

void Toplevel::Show() {
  if (frame_ != nullptr) {
    libdecor_frame_map(frame_);
  } else {
    wl_surface_commit(surface_);  // with no buffer yet: the compositor answers with the first configure
  }
}

void Toplevel::Configure(libdecor_configuration* configuration) {
  // The size is the program's own: whatever size the compositor suggests, the window keeps it.
  libdecor_state* const state = libdecor_state_new(width_, height_);
  libdecor_frame_commit(frame_, state, configuration);
  libdecor_state_free(state);
  configured_ = true;
  Redraw();
}

void Toplevel::Configure(std::uint32_t serial) {
  xdg_surface_ack_configure(shell_surface_, serial);
  configured_ = true;
  Redraw();
}

void Toplevel::Redraw() {
  if (!configured_) return;
  const int pixels_w = width_ * scale_, pixels_h = height_ * scale_;
  void* pixels = nullptr;
  wl_buffer* const buffer = SharedBuffer(connection_.shm(), pixels_w, pixels_h, pixels);
  if (buffer == nullptr) return;  // out of memory: the last picture stays
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixels_w);
  cairo_surface_t* const target = cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels),
                                                                      CAIRO_FORMAT_ARGB32, pixels_w, pixels_h, stride);
  cairo_t* const cairo = cairo_create(target);
  cairo_scale(cairo, scale_, scale_);
  Paint(cairo);
  cairo_destroy(cairo);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  ::munmap(pixels, static_cast<std::size_t>(stride) * pixels_h);
  wl_surface_set_buffer_scale(surface_, scale_);
  wl_surface_attach(surface_, buffer, 0, 0);
  wl_surface_damage(surface_, 0, 0, width_, height_);
  wl_surface_commit(surface_);
}

void Toplevel::UpdateScale() {
  const int scale = connection_.ScaleOf(outputs_);
  if (scale == scale_) return;
  scale_ = scale;
  Redraw();
}

void Toplevel::EnteredOutput(wl_output* output) {
  if (std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end()) outputs_.push_back(output);
  UpdateScale();
}

void Toplevel::LeftOutput(wl_output* output) {
  std::erase(outputs_, output);
  UpdateScale();
}

void Toplevel::OutputChanged(wl_output*) { UpdateScale(); }

void Toplevel::OutputGone(wl_output* output) { LeftOutput(output); }

}  // namespace platform::wayland
