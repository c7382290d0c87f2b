// The facts the program takes from Windows: its file name, and the decimal separator of the
// user's locale (not the C library's). The locale each run expects is given by the test's
// environment: under Wine, the user locale follows LC_ALL.
#include <windows.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "OperatingSystem.h"

namespace {

platform::OperatingSystem this_system;

std::string Expected(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string UserLocaleName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) return "";
  std::string narrow;
  for (const wchar_t* c = name; *c != L'\0'; ++c) narrow += static_cast<char>(*c);
  return narrow;
}

TEST(WindowsSystem, TheProgramFileNameIsTheRunningFilesNameWithoutItsFolder) {
  EXPECT_EQ(this_system.ProgramFileName(), "system_tests.exe");
}

TEST(WindowsSystem, TheDecimalSeparatorIsTheWindowsUserLocalesNotTheCLibrarys) {
  ASSERT_FALSE(Expected("EXPECTED_LOCALE").empty()) << "the test's environment names no locale";
  ASSERT_EQ(UserLocaleName(), Expected("EXPECTED_LOCALE")) << "the run's user locale is not the one it was set up for";
  this_system.PrepareProcess();
  EXPECT_EQ(this_system.UserDecimalSeparator(), Expected("EXPECTED_DECIMAL_SEPARATOR"));
  // The C library's own locale is left as it starts: the separator cannot have come from it.
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

}  // namespace
