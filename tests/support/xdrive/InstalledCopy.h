#pragma once

#include <filesystem>
#include <string>

namespace xdrive {

// A copy of a built program under another name (its name is its title), laid out as an install
// is, in a folder of its own that goes with the copy: bin/NAME, and beside bin/ the backends the
// program's run path leads to, copied from beside the program's own bin/.
class InstalledCopy {
 public:
  InstalledCopy(const std::string& program, const std::string& name);
  ~InstalledCopy();
  InstalledCopy(const InstalledCopy&) = delete;
  InstalledCopy& operator=(const InstalledCopy&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

}  // namespace xdrive
