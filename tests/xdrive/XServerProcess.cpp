/*
 * Runs a private Xvfb for a test: the constructor forks the server and blocks until its display
 * number arrives through a pipe, and Kill ends and reaps it.
 */
#include "XServerProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace xdrive {

XServerProcess::XServerProcess(int pixels_per_inch, int width, int height) {
  int report[2];
  if (pipe(report) != 0) throw std::runtime_error("XServerProcess: pipe failed");
  std::fflush(nullptr);  // or the child would write out what this process has buffered
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("XServerProcess: fork failed");
  if (pid_ == 0) {
    close(report[0]);
    const std::string fd = std::to_string(report[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string dpi = std::to_string(pixels_per_inch);
    freopen("/dev/null", "w", stderr);
    freopen("/dev/null", "w", stdout);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-dpi", dpi.c_str(), "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's own write end still open, the read below would never see end of file if Xvfb
  // exited without reporting a number.
  close(report[1]);
  std::string number;
  char c;
  while (read(report[0], &c, 1) == 1 && c != '\n') number += c;
  close(report[0]);
  if (number.empty()) {
    Kill();
    throw std::runtime_error("XServerProcess: Xvfb did not start");
  }
  display_ = ":" + number;
}

XServerProcess::~XServerProcess() { Kill(); }

void XServerProcess::Kill() {
  // pid_ is -1 once the child is reaped, so the destructor does nothing after an explicit Kill.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace xdrive
