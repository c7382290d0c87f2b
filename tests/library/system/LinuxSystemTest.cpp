// The facts the program takes from Linux: its file name and the locale's decimal separator.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdlib>
#include <string>

#include "OperatingSystem.h"

namespace {

platform::OperatingSystem this_system;

TEST(LinuxSystem, TheProgramFileNameIsTheRunningFilesNameWithoutItsFolder) {
  EXPECT_EQ(this_system.ProgramFileName(), "system_tests");
}

TEST(LinuxSystem, TheDecimalSeparatorComesFromTheUsersNumericLocale) {
  // A locale with a decimal comma, compiled into a folder of the test's own so that nothing
  // needs to be installed system-wide. Its files are in the byte order of the machine that reads
  // them: under emulation, localedef is the build machine's own, whose order may differ.
  char folder[] = "/tmp/arrays-locale-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string byte_order = std::endian::native == std::endian::big ? "--big-endian" : "--little-endian";
  const std::string command =
      std::string("localedef ") + byte_order + " -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << "localedef failed";
  setenv("LOCPATH", folder, 1);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  this_system.PrepareProcess();
  const std::string comma = this_system.UserDecimalSeparator();
  setenv("LC_ALL", "C", 1);
  this_system.PrepareProcess();
  const std::string point = this_system.UserDecimalSeparator();
  unsetenv("LOCPATH");
  std::system((std::string("rm -rf ") + folder).c_str());
  EXPECT_EQ(comma, ",");
  EXPECT_EQ(point, ".");
}

}  // namespace
