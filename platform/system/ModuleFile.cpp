// The checks a library of the program's passes before it is loaded (see ModuleFile.h).
#include "platform/system/ModuleFile.h"

#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace platform {
namespace {

// Whether `group` is the private group of the user `owner`, as Debian and Ubuntu give every
// user one: the owner's primary group, named as the owner is, and no one else's, neither as a
// member nor as another user's primary group. Such a group writing to the owner's files is the
// owner writing to them; it is what a build under umask 002 leaves.
bool PrivateGroupOf(uid_t owner, gid_t group) {
  std::vector<char> buffer(16384);
  passwd user{};
  passwd* found_user = nullptr;
  if (::getpwuid_r(owner, &user, buffer.data(), buffer.size(), &found_user) != 0 || found_user == nullptr) return false;
  if (user.pw_gid != group) return false;
  const std::string owner_name = user.pw_name;
  std::vector<char> group_buffer(16384);
  struct group entry {};
  struct group* found_group = nullptr;
  if (::getgrgid_r(group, &entry, group_buffer.data(), group_buffer.size(), &found_group) != 0 ||
      found_group == nullptr || owner_name != entry.gr_name)
    return false;
  for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (owner_name != *member) return false;
  }
  // No other user has it as the primary group. The user database is read through in one pass,
  // as seldom as this is asked: only for a file or folder that its group may write to.
  bool alone = true;
  ::setpwent();
  while (const passwd* other = ::getpwent()) {
    if (other->pw_gid == group && other->pw_uid != owner) {
      alone = false;
      break;
    }
  }
  ::endpwent();
  return alone;
}

// Whether a file or folder can hold code of the program's: owned by the user running it or by
// root, and writable by no one else (as ssh treats its configuration); the owner's private group
// (above) counts as the owner. `sticky_allowed` lets a folder that others may write to pass
// where its sticky bit keeps them from replacing what is in it (as /tmp), for the folders above
// the library's own; `name` is what `why` calls it, `path` what it is, for the command that mends it.
bool Trusted(const std::string& name, const std::string& path, const struct stat& status, bool sticky_allowed,
             std::string& why) {
  if (status.st_uid != 0 && status.st_uid != ::geteuid()) {
    why = name + " is owned by another user";
    return false;
  }
  if (sticky_allowed && (status.st_mode & S_ISVTX) != 0) return true;
  if ((status.st_mode & S_IWOTH) != 0) {
    why = name + " is writable by others (chmod o-w " + path + " mends it)";
    return false;
  }
  if ((status.st_mode & S_IWGRP) != 0 && !PrivateGroupOf(status.st_uid, status.st_gid)) {
    why = name + " is writable by its group, which is not its owner's own (chmod g-w " + path + " mends it)";
    return false;
  }
  return true;
}

// Whether an opened file is a library of this machine's kind that is whole: every part its
// headers name lies within the file. A shorter one would fault the process as it is mapped.
bool WholeLibrary(int descriptor, off_t size) {
  ElfW(Ehdr) header{};
  if (::pread(descriptor, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_phentsize != sizeof(ElfW(Phdr))) return false;
  const auto within = [size](std::uint64_t offset, std::uint64_t length) {
    return offset <= static_cast<std::uint64_t>(size) && length <= static_cast<std::uint64_t>(size) - offset;
  };
  if (!within(header.e_phoff, std::uint64_t{header.e_phnum} * header.e_phentsize)) return false;
  if (header.e_shoff != 0 && !within(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize)) return false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    const off_t at = static_cast<off_t>(header.e_phoff + i * sizeof segment);
    if (::pread(descriptor, &segment, sizeof segment, at) != static_cast<ssize_t>(sizeof segment)) return false;
    if (segment.p_type == PT_LOAD && !within(segment.p_offset, segment.p_filesz)) return false;
  }
  return true;
}

}  // namespace

bool MayLoadModule(const std::string& path, std::string& why) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor == -1) {
    why = std::string("it cannot be read (") + std::strerror(errno) + ")";
    return false;
  }
  struct stat status {};
  bool fine = ::fstat(descriptor, &status) == 0;
  if (fine && !S_ISREG(status.st_mode)) {
    why = "it is not a regular file";
    fine = false;
  }
  fine = fine && Trusted("it", path, status, false, why);
  if (fine && !WholeLibrary(descriptor, status.st_size)) {
    why = "it is damaged (shorter than its contents, or no library)";
    fine = false;
  }
  ::close(descriptor);
  if (!fine) return false;
  // Every folder it is in, up to the root.
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  for (bool own = true;; own = false) {
    struct stat folder_status {};
    if (::stat(folder.c_str(), &folder_status) != 0 ||
        !Trusted("the folder " + folder.string(), folder.string(), folder_status, !own, why)) {
      if (why.empty()) why = "the folder " + folder.string() + " cannot be examined";
      return false;
    }
    if (folder == folder.root_path() || folder.empty()) return true;
    folder = folder.parent_path();
  }
}


}  // namespace platform
