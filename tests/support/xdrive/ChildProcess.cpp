/*
 * Starts a program by fork and execve, with its standard error going to a temporary file and its
 * other standard streams to /dev/null, then follows it by pid. Waiting polls for the child's end
 * and stores the status once it is reaped; later waits and kills look at that stored status first,
 * so a reaped pid is neither waited for nor signalled again. Memory figures come from /proc and
 * need the child to be still there. Destruction kills a child still running and removes the file.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace xdrive {

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::string& display,
                           const std::vector<std::string>& extra_environment) {
  char error_file[] = "/tmp/xdrive-stderr-XXXXXX";
  const int error_fd = mkstemp(error_file);
  if (error_fd < 0) throw std::runtime_error("ChildProcess: mkstemp failed");
  error_file_ = error_file;

  std::vector<std::string> environment;
  // The X display given, and no Wayland session the driver itself runs in, which the program
  // would take first.
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0 &&
        std::strncmp(*e, "ARRAYS_BACKEND=", 15) != 0)
      environment.emplace_back(*e);
  environment.push_back("DISPLAY=" + display);
  // Appended without replacing: a name also inherited from this process is in the list twice, the
  // inherited entry first.
  environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());

  std::fflush(nullptr);  // or the child would write out what this process has buffered
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("ChildProcess: fork failed");
  if (pid_ == 0) {
    dup2(error_fd, STDERR_FILENO);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    // execve searches no PATH, so command[0] must itself be a path, and it returns only when it
    // fails.
    execve(argv[0], argv.data(), envp.data());
    // _exit skips the exit handlers copied from the parent; the 127 reaches the caller through
    // Wait().
    _exit(127);
  }
  close(error_fd);
}

ChildProcess::~ChildProcess() {
  Kill();
  unlink(error_file_.c_str());
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A child that exits with 3 gives 3; one ended by SIGKILL (9) gives 128 + 9 = 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    // Tested after waitpid, so a timeout of zero still asks once.
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string ChildProcess::StandardError() const {
  std::ifstream file(error_file_);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// `name` carries its colon and must begin the line: after "VmRSS:", strtol skips the blanks and
// stops at the unit. The result is -1 when the file or the field is missing, as it is once the
// child has been reaped.
long ChildProcess::StatusField(const char* name) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(name, 0) == 0) return std::strtol(line.c_str() + std::strlen(name), nullptr, 10);
  return -1;
}

long ChildProcess::ResidentKiB() const { return StatusField("VmRSS:"); }
long ChildProcess::PeakResidentKiB() const { return StatusField("VmHWM:"); }
long ChildProcess::AnonymousResidentKiB() const { return StatusField("RssAnon:"); }

long ChildProcess::ProportionalKiB() const {
  std::ifstream rollup("/proc/" + std::to_string(pid_) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line))
    if (line.rfind("Pss:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
  return -1;
}

void ChildProcess::Kill() {
  if (status_ || pid_ <= 0) return;
  kill(pid_, SIGKILL);
  // Reaps the child, so that no zombie stays behind, and records its status.
  Wait(std::chrono::seconds(5));
}

}  // namespace xdrive
