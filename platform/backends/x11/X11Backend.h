#pragma once

#include <memory>
#include <string>

#include "DesktopColours.h"
#include "platform/seam/Backend.h"

class Fl_RGB_Image;

namespace platform::x11 {

class Accessibility;
class MainWindow;

// The backend on FLTK over X11.
class X11Backend final : public Backend {
 public:
  // `colours` have been asked for as the toolkit opened (see DesktopColours).
  X11Backend(const ApplicationIdentity& identity, DesktopColours colours);
  ~X11Backend() override;

  void OpenWindow(const WindowLayout& layout) override;
  void CloseWindow() override;
  void RunMessageLoop() override;
  void Quit() override;
  void RunMessage(MessageKind kind, const std::string& text) override;

 private:
  void SetIcon(const RgbaImage& icon);

  std::string title_;
  std::string window_class_;
  DesktopColours colours_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<Accessibility> accessibility_;  // for the main window, once it is open
  std::vector<unsigned char> icon_pixels_;  // RGBA bytes that icon_ shows
  std::unique_ptr<Fl_RGB_Image> icon_;
  int pixels_per_inch_ = 0;
  bool quit_ = false;
};

// The X11 backend on the display DISPLAY names, which the system library has found set; or
// nullptr with `why` filled in when that display cannot be reached.
std::unique_ptr<Backend> ConnectX11Backend(const ApplicationIdentity& identity, std::string& why);

}  // namespace platform::x11
