// The forms layer's own rules, on the program's real main window (TForm1 built from Unit1.desc),
// with a backend that records what it is asked instead of showing it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MessageTexts.h"
#include "RecordingBackend.h"
#include "RecordingSystem.h"
#include "Unit1.h"
#include "platform/Exception.h"
#include "platform/FloatToStr.h"
#include "platform/TApplication.h"
#include "platform/WindowDescription.h"
#include "FormLayout.h"
#include "platform/seam/TextLayout.h"

namespace {

using platform::MessageKind;
using platform::RecordingBackend;

const std::string kOneD = kOneDimensionalText;
const std::string kTwoD = kTwoDimensionalText;

// Each test gets an application of its own in place of the program's, as a new run would.
class FormsTest : public ::testing::Test {
 protected:
  // The backend's settings are static and outlive a test, so values that a test or Start changes
  // are put back here. The decimal separator is not among them: the test that changes it restores
  // it itself.
  void SetUp() override {
    RecordingBackend::program_file_name = "arrays";
    RecordingBackend::pixels_per_inch = 120;
    program_application_ = Application;
  }
  // The test's application is destroyed while Application still points to it, and only then is the
  // program's own put back. Form1 is cleared so that no pointer to this test's window reaches the
  // next test.
  void TearDown() override {
    application_.reset();
    Application = program_application_;
    Form1 = nullptr;
  }

  // A new application on a screen of `pixels_per_inch`, with its main window created.
  RecordingBackend& Start(int pixels_per_inch = 120) {
    // Set before the application exists, so that whatever reads the density during creation sees
    // this value.
    RecordingBackend::pixels_per_inch = pixels_per_inch;
    // In a loop over cases Start runs again: the new application is built first, then the
    // assignment destroys the old one. Application must be pointed at the new one straight after.
    application_ = std::make_unique<TApplication>(platform::RecordingSystem::Instance());
    Application = application_.get();
    Application->Initialize();
    Application->CreateForm<TForm1>(&Form1);
    return *RecordingBackend::Last();
  }

  // Runs the application through `actions`, then closes the main window as the user would.
  RecordingBackend& Run(std::vector<RecordingBackend::Action> actions) {
    // Start must have run before this. The close request is added last, so even an empty list of
    // actions ends the loop and lets Run return.
    RecordingBackend& backend = *RecordingBackend::Last();
    backend.script = std::move(actions);
    backend.script.push_back([](RecordingBackend& b) { b.CloseBox(); });
    Application->Run();
    return backend;
  }

  // Keeps the order in which the messages were recorded, so comparing the whole vector checks
  // their sequence as well as their texts.
  std::vector<std::string> Texts(const RecordingBackend& backend, MessageKind kind) {
    std::vector<std::string> texts;
    for (const auto& message : backend.Messages())
      if (message.kind == kind) texts.push_back(message.text);
    return texts;
  }

 private:
  // Not owned: only kept here from SetUp to TearDown.
  TApplication* program_application_ = nullptr;
  // Owns the test's application, while the global Application merely points to it. Stays empty in
  // tests that never call Start.
  std::unique_ptr<TApplication> application_;
};

TEST_F(FormsTest, TheMainWindowIsLaidOutFromItsDescriptionScaledToTheScreen) {
  struct Button {
    int left, top, width, height;
  };
  struct Case {
    // The other rows are the 120 row times pixels_per_inch / 120. At 96, left 32 gives 25.6, so
    // 26, and font 13 gives 10.4, so 10. At 144, left 32 gives 38.4, so 38, and font 13 gives
    // 15.6, so 16.
    int pixels_per_inch;
    int width, height, font_pixels;
    Button button1, button2;
  };
  // Made at 120 pixels per inch: sizes and places in the window follow the screen, rounded
  // half away from zero; the window's own place does not.
  const Case cases[] = {
      {120, 435, 300, 13, {32, 16, 75, 25}, {120, 16, 75, 25}},
      {96, 348, 240, 10, {26, 13, 60, 20}, {96, 13, 60, 20}},
      {144, 522, 360, 16, {38, 19, 90, 30}, {144, 19, 90, 30}},
      {192, 696, 480, 21, {51, 26, 120, 40}, {192, 26, 120, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixels_per_inch);
    Start(c.pixels_per_inch);
    // The layout is checked from inside the loop because the backend has no window left once Run
    // has closed it.
    Run({[&](RecordingBackend& backend) {
      // A failed ASSERT returns from this lambda only, so the scripted close still follows and the
      // loop ends.
      ASSERT_TRUE(backend.Window().has_value());
      const platform::WindowLayout& window = *backend.Window();
      EXPECT_EQ(window.caption, "Form1");
      EXPECT_EQ(window.left, 200);
      EXPECT_EQ(window.top, 123);
      EXPECT_EQ(window.width, c.width);
      EXPECT_EQ(window.height, c.height);
      EXPECT_EQ(window.font_name, "MS Sans Serif");
      EXPECT_EQ(window.font_pixels, c.font_pixels);
      // Stops before the loop below would index buttons that are not there.
      ASSERT_EQ(window.buttons.size(), 2U);
      const Button expected[] = {c.button1, c.button2};
      const char* const captions[] = {"Button1", "Button2"};
      for (std::size_t i = 0; i < 2; ++i) {
        const platform::ButtonLayout& button = window.buttons[i];
        EXPECT_EQ(button.caption, captions[i]) << "in tab order";
        EXPECT_EQ(button.left, expected[i].left) << captions[i];
        EXPECT_EQ(button.top, expected[i].top) << captions[i];
        EXPECT_EQ(button.width, expected[i].width) << captions[i];
        EXPECT_EQ(button.height, expected[i].height) << captions[i];
      }
    }});
  }
}

TEST_F(FormsTest, ButtonsComeInTabOrderWhateverTheirOrderInTheDescription) {
  const std::string description = R"(Form1: TForm1
  Caption = "Swapped"
  Button1: TButton
    Caption = "Button1"
    TabOrder = 1
    OnClick = Button1Click
  Button2: TButton
    Caption = "Button2"
    TabOrder = 0
    OnClick = Button2Click
)";
  // A form without an owner, local to the test: it is filled and laid out directly, with no
  // application started.
  TForm1 form(nullptr);
  platform::ReadDescription(form, "Swapped", description);
  const platform::WindowLayout layout = platform::LayOutForm(form);
  ASSERT_EQ(layout.buttons.size(), 2U);
  // Button2 is described second but has TabOrder 0, so keeping the description's order would fail
  // here.
  EXPECT_EQ(layout.buttons[0].caption, "Button2");
  EXPECT_EQ(layout.buttons[1].caption, "Button1");
}

TEST_F(FormsTest, TheTextSizeComesFromTheFontThenTheTextHeightThenTheDefault) {
  struct Case {
    const char* properties;
    int pixels_per_inch;
    int font_pixels;
  };
  // Font.Height wins over TextHeight, and a negative height counts by its size: -13 gives 13 at
  // 120 and 13 * 240 / 120 = 26 at 240. With neither property, the default 14 becomes 14 * 120 /
  // 96 = 17.5 at 120, rounded to 18.
  const Case cases[] = {
      {"  PixelsPerInch = 120\n  Font.Height = -13\n  TextHeight = 16\n", 120, 13},  // character height
      {"  PixelsPerInch = 120\n  Font.Height = 20\n", 120, 20},                     // with its leading
      {"  PixelsPerInch = 120\n  Font.Height = -13\n", 240, 26},
      {"  PixelsPerInch = 120\n  TextHeight = 16\n", 120, 16},
      {"  PixelsPerInch = 120\n", 96, 14},  // the default: 14 pixels at 96 pixels per inch
      {"  PixelsPerInch = 120\n", 120, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    TForm1 form(nullptr);
    platform::ReadDescription(form, "Fonts", std::string("Form1: TForm1\n") + c.properties);
    EXPECT_EQ(platform::ScaledLayout(platform::LayOutForm(form), c.pixels_per_inch).font_pixels, c.font_pixels);
  }
}

TEST_F(FormsTest, EachButtonRunsTheHandlerItsDescriptionNames) {
  Start();
  RecordingBackend& backend = Run({[](RecordingBackend& b) { b.Click(0); }, [](RecordingBackend& b) { b.Click(1); },
                                   [](RecordingBackend& b) { b.Click(0); }});
  // Button1's handler shows three messages and Button2's one, so the clicks 0, 1, 0 give 3 + 1 + 3
  // = 7 texts in this order.
  EXPECT_EQ(Texts(backend, MessageKind::kInformation),
            (std::vector<std::string>{kOneD, kOneD, kOneD, kTwoD, kOneD, kOneD, kOneD}));
  EXPECT_TRUE(Texts(backend, MessageKind::kError).empty());
}

TEST_F(FormsTest, AFailureInAHandlerReachesTheErrorBoxAndTheLoopGoesOn) {
  RecordingBackend& backend = Start();
  // Uses up the single failure on the first of Button1's three messages, so the error box that
  // follows can be shown. The exception leaves the handler, which is why its other two messages
  // never appear.
  backend.failing_messages = 1;  // the first message cannot be had
  Run({[](RecordingBackend& b) { b.Click(0); }, [](RecordingBackend& b) { b.Click(1); }});
  ASSERT_EQ(backend.Messages().size(), 2U) << "the rest of the first command is not run";
  EXPECT_EQ(backend.Messages()[0].kind, MessageKind::kError);
  EXPECT_EQ(backend.Messages()[0].text, "Out of memory.");
  EXPECT_EQ(backend.Messages()[1].kind, MessageKind::kInformation);
  EXPECT_EQ(backend.Messages()[1].text, kTwoD);
}

TEST_F(FormsTest, WhenNoErrorBoxCanBeHadTheErrorGoesToStandardErrorInOneLine) {
  RecordingBackend& backend = Start();
  // Button2's only message takes the first failure and the error box the second, which leaves
  // standard error as the last resort.
  backend.failing_messages = 2;  // neither the message nor the error box
  ::testing::internal::CaptureStderr();
  Run({[](RecordingBackend& b) { b.Click(1); }});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "arrays: Out of memory.\n");
  EXPECT_EQ(backend.ScreensLeft(), 1) << "the screen is handed back before the line is written";
  EXPECT_TRUE(backend.Messages().empty());
}

TEST_F(FormsTest, ClosingTheMainWindowEndsTheApplication) {
  RecordingBackend& backend = Start();
  // With no actions, the close request that Run adds is the only thing scripted.
  Run({});
  EXPECT_TRUE(backend.QuitCalled());
  EXPECT_EQ(backend.WindowsClosed(), 1);
  EXPECT_FALSE(backend.Window().has_value());
}

TEST_F(FormsTest, AMainWindowClosedWhileAMessageIsOpenEndsTheCommandWithoutItsLaterMessages) {
  // A close request from outside while Button1's first message is shown: the message returns
  // as if dismissed, the handler runs on to its end, and its two later messages show nothing.
  RecordingBackend& backend = Start();
  // Runs while the click handler is still waiting in its message, so the close arrives nested
  // inside the command.
  backend.while_message_open = [](RecordingBackend& b) { b.CloseBox(); };
  Run({[](RecordingBackend& b) { b.Click(0); }, [](RecordingBackend& b) { b.Click(1); }});
  // Button2's click is scripted too, but its message must not be counted either: the loop has
  // ended by then.
  EXPECT_EQ(backend.MessageCount(), 1) << "only the message that was open";
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(backend.QuitCalled());
  // Run scripts a close request of its own besides the one made during the message, yet the window
  // is closed only once.
  EXPECT_EQ(backend.WindowsClosed(), 1);
}

TEST_F(FormsTest, OnceTheApplicationEndsAFailureGoesToStandardErrorNotToABox) {
  RecordingBackend& backend = Start();
  // The application is ended directly, without Run, so the failure below is handled after
  // termination with no loop involved.
  Application->Terminate();
  ::testing::internal::CaptureStderr();
  try {
    throw Exception("Failed while ending");
  } catch (...) {
    // Takes no argument, so it has to be called inside the catch block, while the exception is
    // still the current one.
    Application->HandleException();
  }
  // The thrown text has no full stop, and the written line gains one.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "arrays: Failed while ending.\n");
  EXPECT_EQ(backend.MessageCount(), 0);
  EXPECT_EQ(backend.ScreensLeft(), 1) << "the screen is handed back before the line is written";
}

TEST_F(FormsTest, TheTitleIsTheProgramFileNameCutAtItsFirstDotWithTheRestInLowerCase) {
  struct Case {
    const char* file_name;
    const char* title;
  };
  // The first letter keeps its case: "ARRAYS.EXE" gives "Arrays" but "aRRAYS" gives "arrays". A
  // dot in first place cuts nothing, so ".arrays" stays whole.
  const Case cases[] = {
      {"arrays", "arrays"},         {"Arrays.bin", "Arrays"}, {"ARRAYS.EXE", "Arrays"},
      {"arrays.tar.gz", "arrays"},  {"aRRAYS", "arrays"},     {".arrays", ".arrays"},  // nothing before the dot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_name);
    // Has to come before Start, which creates the application that takes its title from this name.
    RecordingBackend::program_file_name = c.file_name;
    RecordingBackend& backend = Start();
    EXPECT_EQ(Application->Title(), AnsiString(c.title));
    EXPECT_EQ(backend.identity.title, c.title) << "the backend is told the title";
    std::string window_class = c.title;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& ch : window_class) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(backend.identity.window_class, window_class);
    // Closes this case's window before the next Start replaces the application.
    Run({});
  }
}

TEST_F(FormsTest, TheBackendIsToldTheProgramsIconOnce) {
  const RecordingBackend& backend = Start();
  EXPECT_EQ(backend.identity.icon.width, 32);
  EXPECT_EQ(backend.identity.icon.height, 32);
  EXPECT_EQ(backend.identity.icon.pixels.size(), 32U * 32U);
}

TEST_F(FormsTest, TheDecimalSeparatorIsTheUsersLocales) {
  RecordingBackend::decimal_separator = ",";
  Start();
  // Changed back after Start, so the comma expected below can only have been taken while the
  // application was starting.
  RecordingBackend::decimal_separator = ".";
  EXPECT_EQ(DecimalSeparator(), AnsiString(","));
  // The separator is global and outlives the application, so later tests would otherwise format
  // numbers with a comma.
  SetDecimalSeparator(".");
}

}  // namespace
