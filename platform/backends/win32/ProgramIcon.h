#pragma once

#include <windows.h>

#include "platform/RgbaImage.h"

namespace platform::win32 {

// The program's icon for its windows: the MAINICON resource of the executable when it has one
// (arrays.exe does: the same picture, in the 16 colours that Explorer shows), otherwise made from
// the picture the application was given.
class ProgramIcon {
 public:
  explicit ProgramIcon(const RgbaImage& picture);
  ~ProgramIcon();
  ProgramIcon(const ProgramIcon&) = delete;
  ProgramIcon& operator=(const ProgramIcon&) = delete;

  HICON Large() const noexcept { return large_; }
  HICON Small() const noexcept { return small_; }

 private:
  HICON large_ = nullptr;
  HICON small_ = nullptr;
};

}  // namespace platform::win32
