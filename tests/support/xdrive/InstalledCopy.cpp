/*
 * Builds a temporary install tree around a copy of a program and removes it again with the object.
 * The constructor makes the folders first, then copies the backends and last the program; the
 * destructor deletes the whole tree.
 */
#include "InstalledCopy.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

namespace xdrive {

InstalledCopy::InstalledCopy(const std::string& program, const std::string& name) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the X characters in place, so the string must be writable and holds the real
  // name afterwards.
  std::string folder = (fs::temp_directory_path() / "arrays-copy-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr)
    throw std::runtime_error("cannot make a folder for a copy of " + program + ": " + std::strerror(errno));
  folder_ = folder;
  try {
    const fs::path built(program);
    fs::create_directory(folder_ / "bin");
    // Folders that no one else may write to, or the program refuses the backends in them.
    fs::path made = folder_;
    for (const fs::path& part : fs::path(ARRAYS_BACKEND_INSTALL_DIR)) {
      made /= part;
      fs::create_directory(made);
      fs::permissions(made, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    }
    // The two parent_path calls drop the file name and its folder: out/bin/app leads to out.
    fs::copy(built.parent_path().parent_path() / ARRAYS_BACKEND_INSTALL_DIR, folder_ / ARRAYS_BACKEND_INSTALL_DIR,
             fs::copy_options::recursive);
    path_ = (folder_ / "bin" / name).string();
    fs::copy_file(built, path_);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the tree is removed here. The error
    // code keeps a failed removal from replacing the first exception.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    throw;
  }
}

InstalledCopy::~InstalledCopy() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace xdrive
