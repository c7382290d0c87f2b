#include "XServerProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace xdrive {

namespace {

// Display numbers of this process's own: a block from a base that depends on the process id, far
// above the low numbers that servers picking the lowest free one (scripts/xvfb.sh without --display, as the
// Python tests and the Wine session start theirs) take. A server killed early frees its number while a program may
// still be trying to reach it: the program must then find no server there, not one that a test
// running beside has just started on that number.
constexpr int kBlock = 16;

int NextDisplayNumber() {
  static const int base = 1000 + static_cast<int>(getpid() % 2000) * kBlock;
  static int next = 0;
  return base + next++ % kBlock;
}

}  // namespace

XServerProcess::XServerProcess(int pixels_per_inch, int width, int height) {
  // A number still taken (by a server of a process whose block overlaps) makes Xvfb end without
  // reporting: the next one is tried.
  for (int attempt = 0; attempt < kBlock && display_.empty(); ++attempt) {
    const std::string display = ":" + std::to_string(NextDisplayNumber());
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("XServerProcess: pipe failed");
    std::fflush(nullptr);  // or the child would write out what this process has buffered
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("XServerProcess: fork failed");
    if (pid_ == 0) {
      close(report[0]);
      const std::string fd = std::to_string(report[1]);
      const std::string screen = std::to_string(width) + "x" + std::to_string(height);
      const std::string dpi = std::to_string(pixels_per_inch);
      freopen("/dev/null", "w", stderr);
      freopen("/dev/null", "w", stdout);
      // The script becomes the server: pid_ is Xvfb's own, for Kill().
      execl(XVFB_SCRIPT, XVFB_SCRIPT, fd.c_str(), "--display", display.c_str(), "--screen", screen.c_str(),
            "--dpi", dpi.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(report[1]);
    std::string number;
    char c;
    while (read(report[0], &c, 1) == 1 && c != '\n') number += c;
    close(report[0]);
    if (number.empty()) {
      Kill();
    } else {
      display_ = ":" + number;
    }
  }
  if (display_.empty()) throw std::runtime_error("XServerProcess: " XVFB_SCRIPT " started no X server");
}

XServerProcess::~XServerProcess() { Kill(); }

void XServerProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  // A killed server leaves its socket file behind.
  if (!display_.empty()) unlink(("/tmp/.X11-unix/X" + display_.substr(1)).c_str());
}

}  // namespace xdrive
