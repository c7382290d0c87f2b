#pragma once

#include <string>

namespace platform {

// Whether the library at `path` may be loaded into the program, as a backend or a module of
// one: a regular file that is whole (every part its headers name lies within it, so mapping it
// cannot fault the process), owned by root or by the user running the program and writable by
// no one else (the owner's private group, as a build under umask 002 leaves it, counts as the
// owner), in folders that are so too up to the root (a folder above its own may be writable by
// others where its sticky bit keeps them from replacing what is in it, as /tmp). `why` says
// otherwise, as a clause, with the command that mends it where there is one:
// "it is owned by another user".
bool MayLoadModule(const std::string& path, std::string& why);

}  // namespace platform
