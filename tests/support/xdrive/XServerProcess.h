#pragma once

#include <sys/types.h>

#include <string>

namespace xdrive {

// An Xvfb of its own on a free display number of this process's own block, started by
// scripts/xvfb.sh as every X server of the tests is, and ended with the object. Kill() ends it early, as a crashed server would.
class XServerProcess {
 public:
  explicit XServerProcess(int pixels_per_inch = 120, int width = 1280, int height = 1024);
  ~XServerProcess();
  XServerProcess(const XServerProcess&) = delete;
  XServerProcess& operator=(const XServerProcess&) = delete;

  const std::string& Display() const { return display_; }
  void Kill();

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace xdrive
