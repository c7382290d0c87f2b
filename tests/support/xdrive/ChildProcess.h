#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace xdrive {

// A program started with DISPLAY set, its standard error captured to a file.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& command, const std::string& display,
               const std::vector<std::string>& extra_environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The exit status (128 + signal when killed by one), or nothing if it is still running then.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  std::string StandardError() const;
  // Resident and peak resident size in KiB, from /proc.
  long ResidentKiB() const;
  long PeakResidentKiB() const;
  // Private resident memory (RssAnon) and the proportional set size (Pss: private pages, plus
  // each shared page divided by the number of processes that map it), in KiB.
  long AnonymousResidentKiB() const;
  long ProportionalKiB() const;
  void Kill();

 private:
  long StatusField(const char* name) const;
  pid_t pid_ = -1;
  std::string error_file_;
  std::optional<int> status_;
};

}  // namespace xdrive
