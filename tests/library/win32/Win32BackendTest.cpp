// The Win32 backend's own groundwork, under Wine: text between UTF-8 and UTF-16, and exceptions
// kept inside window procedures, which Windows calls from frames a C++ exception must not cross.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "PendingException.h"
#include "WideText.h"

namespace {

TEST(WideText, ConvertsUtf8ToUtf16AndBackWithoutLoss) {
  const struct {
    const char* utf8;
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"tablica:\n0 1 2 ", L"tablica:\n0 1 2 "},
      {"za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87", L"za\u017c\u00f3\u0142\u0107"},  // Polish letters, two bytes each
      {"\xe2\x82\xac", L"\u20ac"},                                              // three bytes
      {"\xf0\x9d\x84\x9e", L"\xd834\xdd1e"},  // four bytes: a surrogate pair in UTF-16
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Widen(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(platform::Narrow(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(WideText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  EXPECT_EQ(platform::Widen("a\xff" "b"), L"a\ufffd" L"b");
  EXPECT_EQ(platform::Widen("\xc5"), L"\ufffd");  // cut inside a character
}

TEST(WideText, LineFeedsBecomeCrLfOnce) {
  EXPECT_EQ(platform::WithCrLf(L"a\nb\r\nc\n\n"), L"a\r\nb\r\nc\r\n\r\n");
  EXPECT_EQ(platform::WithCrLf(L"\n"), L"\r\n");
  EXPECT_EQ(platform::WithCrLf(L"none"), L"none");
}

// A window whose procedure fails on WM_USER, as a handler of the backend's might.
LRESULT CALLBACK FailingProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return platform::PendingException::Guard(
      [&]() -> LRESULT {
        if (message == WM_USER) throw std::runtime_error("failed inside the window procedure");
        return DefWindowProcW(window, message, wparam, lparam);
      },
      LRESULT{-1});
}

class FailingWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &FailingProcedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"failing window";
    ASSERT_NE(RegisterClassW(&window_class), 0);
    window_ = CreateWindowExW(0, L"failing window", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_);
    UnregisterClassW(L"failing window", GetModuleHandleW(nullptr));
  }
  HWND window_ = nullptr;
};

TEST_F(FailingWindow, AFailureInsideAWindowProcedureIsKeptAndRethrownOnceWindowsHasReturned) {
  // Sent, and then posted and dispatched: both ways run the procedure from inside Windows.
  EXPECT_EQ(SendMessageW(window_, WM_USER, 0, 0), -1) << "Windows returned the value the guard gave";
  EXPECT_THROW(
      {
        try {
          platform::PendingException::Rethrow();
        } catch (const std::runtime_error& failure) {
          EXPECT_STREQ(failure.what(), "failed inside the window procedure");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_NO_THROW(platform::PendingException::Rethrow()) << "a failure is rethrown once";

  ASSERT_TRUE(PostMessageW(window_, WM_USER, 0, 0));
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, window_, WM_USER, WM_USER, PM_REMOVE));
  DispatchMessageW(&message);
  EXPECT_THROW(platform::PendingException::Rethrow(), std::runtime_error);
}

TEST_F(FailingWindow, TheFirstOfSeveralFailuresIsTheOneReported) {
  SendMessageW(window_, WM_USER, 0, 0);
  // A later failure, kept the same way before the first was rethrown, does not replace it.
  platform::PendingException::Guard([]() -> int { throw std::logic_error("later"); }, 0);
  EXPECT_THROW(platform::PendingException::Rethrow(), std::runtime_error);
  EXPECT_NO_THROW(platform::PendingException::Rethrow());
}

}  // namespace
