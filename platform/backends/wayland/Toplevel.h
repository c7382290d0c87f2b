#pragma once

#include <cairo.h>
#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct libdecor_frame;
struct libdecor_configuration;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_toplevel_decoration_v1;

namespace platform::wayland {

class Connection;
struct KeyEvent;

// One window of the program: a surface in a frame (the compositor's where it draws one, else
// libdecor's), of a fixed size in logical pixels, drawn with Cairo into shared memory at the
// scale of the outputs it is on, and drawn again when that scale changes.
class Toplevel {
 public:
  struct Identity {
    std::string title;
    std::string app_id;
  };
  Toplevel(Connection& connection, const Identity& identity, int width, int height, const Toplevel* parent);
  virtual ~Toplevel();
  Toplevel(const Toplevel&) = delete;
  Toplevel& operator=(const Toplevel&) = delete;

  // Asks the compositor to show the window; it is drawn once the compositor configures it.
  void Show();
  bool shown() const { return configured_; }
  // Draws the window again (a button pressed, the focus moved).
  void Redraw();
  int width() const { return width_; }
  int height() const { return height_; }
  int scale() const { return scale_; }

  virtual void Key(const KeyEvent&) {}
  virtual void PointerMoved(double, double) {}
  virtual void PointerButton(bool) {}
  virtual void PointerLeft() {}
  // The wheel turned by `steps` notches (down positive), or, where it has no notches (a touchpad),
  // by `pixels` (logical).
  virtual void PointerWheel(int, double) {}
  virtual void CloseRequested() {}

  // The outputs' events, from the connection.
  void OutputChanged(wl_output* output);
  void OutputGone(wl_output* output);
  // The surface's and the frame's events.
  void EnteredOutput(wl_output* output);
  void LeftOutput(wl_output* output);
  void Configure(libdecor_configuration* configuration);
  void Configure(std::uint32_t serial);

 protected:
  Connection& connection() const { return connection_; }
  // Draws the whole window, in logical pixels (the scale is set on `cairo` already).
  virtual void Paint(cairo_t* cairo) = 0;

 private:
  void UpdateScale();

  Connection& connection_;
  wl_surface* surface_ = nullptr;
  // The compositor's frame: the desktop shell's toplevel, with server-side decoration asked for.
  xdg_surface* shell_surface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  // Else libdecor's, around the same surface.
  libdecor_frame* frame_ = nullptr;
  int width_, height_;
  int scale_ = 1;
  bool configured_ = false;
  std::vector<wl_output*> outputs_;  // those the surface is on
};

}  // namespace platform::wayland
