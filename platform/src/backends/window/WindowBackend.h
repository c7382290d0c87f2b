/*
 * Declares the backend that shows the main window and modal messages through FLTK, keeping the
 * window, the icon and the quit flag between calls.
 */
#pragma once

#include <memory>
#include <string>

#include "forms/Backend.h"

class Fl_RGB_Image;

namespace platform {

class MainWindow;

// The backend on FLTK over X11.
class WindowBackend final : public Backend {
 public:
  WindowBackend();
  // Defined out of line because unique_ptr can delete MainWindow and Fl_RGB_Image only where they
  // are complete types.
  ~WindowBackend() override;

  int ScreenPixelsPerInch() override;
  void SetIcon(const RgbaImage& icon) override;
  void OpenWindow(const WindowLayout& layout) override;
  void CloseWindow() override;
  void RunMessageLoop() override;
  void Quit() override;
  void RunMessage(const std::string& title, const std::string& text) override;
  void ShowError(const char* title, const char* message) noexcept override;
  void SetClipboard(const std::string& text) override;

 private:
  void RunDialog(const std::string& title, const std::string& text, bool error);

  std::unique_ptr<MainWindow> window_;
  std::vector<unsigned char> icon_pixels_;  // RGBA bytes that icon_ shows
  // Declared after icon_pixels_ so it is destroyed first.
  std::unique_ptr<Fl_RGB_Image> icon_;
  int pixels_per_inch_ = 0;
  bool quit_ = false;
};

}  // namespace platform
