#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// What a program of the library answers without starting: `--help` gives its usage, `--version`
// its version, as desktop programs do. The first argument that asks for one of them decides;
// every other argument is ignored. `program` is the program's name as the usage line shows it.
std::optional<std::string> ProgramInformation(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
