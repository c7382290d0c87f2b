/*
 * Feeds window descriptions to the reader and checks the form that results, or the exact error and
 * the absence of leftovers. Good input comes from the compiled resource and from text in the test;
 * bad input is a table of short descriptions. Every test reads into a fresh form, whose published
 * fields, owned components and controls are the places where results show. The live counter
 * catches components that were created and then lost.
 */
#include "platform/WindowDescription.h"

#include <gtest/gtest.h>

#include <string>

#include "TestComponents.h"
#include "platform/EDescriptionError.h"
#include "platform/EResourceNotFound.h"

namespace {

TEST(WindowDescription, BuildsTheMainWindowExactlyAsDescribed) {
  TTestForm form(nullptr);
  // The text is the one compiled in under the form's class name, TTestForm. The numbers below
  // therefore have to change together with that description.
  platform::ReadDescriptionResource(form);

  EXPECT_EQ(form.Name(), AnsiString("Form1"));
  // Comparing whole vectors makes a failure print all the values at once.
  EXPECT_EQ((std::vector{form.Left, form.Top, form.Width, form.Height}), (std::vector{200, 123, 435, 300}));
  EXPECT_EQ(form.Caption, AnsiString("Form1"));
  EXPECT_EQ(form.Font.Charset, DEFAULT_CHARSET);
  EXPECT_EQ(form.Font.Color, clWindowText);
  EXPECT_EQ(form.Font.Height, -13);
  EXPECT_EQ(form.Font.Name, AnsiString("MS Sans Serif"));
  EXPECT_EQ(form.Font.Style, 0U);
  EXPECT_EQ(form.PixelsPerInch, 120);
  EXPECT_EQ(form.TextHeight, 16);

  ASSERT_NE(form.Button1, nullptr);
  ASSERT_NE(form.Button2, nullptr);
  // Controls come in the order of the description. The pointers are the same ones stored in the
  // published fields, so field and control list refer to one object.
  EXPECT_EQ(form.Controls(), (std::vector<TControl*>{form.Button1, form.Button2}));
  EXPECT_EQ(form.Button1->Owner(), &form);
  EXPECT_EQ(form.Button1->Parent, &form);
  const TTestButton& b1 = *form.Button1;
  const TTestButton& b2 = *form.Button2;
  EXPECT_EQ((std::vector{b1.Left, b1.Top, b1.Width, b1.Height, b1.TabOrder}), (std::vector{32, 16, 75, 25, 0}));
  EXPECT_EQ((std::vector{b2.Left, b2.Top, b2.Width, b2.Height, b2.TabOrder}), (std::vector{120, 16, 75, 25, 1}));
  EXPECT_EQ(b1.Caption, AnsiString("Button1"));
  EXPECT_EQ(b2.Caption, AnsiString("Button2"));

  // Handlers are bound by name to the form's methods.
  b2.OnClick(form.Button2);
  b1.OnClick(form.Button1);
  // The buttons are pressed in reverse order and each handler adds its own number to the sender's
  // name, so swapped or shared handlers would show here.
  EXPECT_EQ(form.Clicks, (std::vector<AnsiString>{"Button2 2", "Button1 1"}));
}

TEST(WindowDescription, ReadsCommentsQuotesSetsAndNesting) {
  TTestForm form(nullptr);
  platform::ReadDescription(form, "Nested", R"(# leading comment
Main: TTestForm   # trailing comment

  Caption = "a \"quoted\" # not a comment\\ \n"
  Font.Style = [fsItalic, fsBold]
  Panel1: TTestPanel
    Left = -5
    Inner: TTestButton
      Caption = ""
  Button1: TTestButton
)");
  EXPECT_EQ(form.Caption, AnsiString("a \"quoted\" # not a comment\\ \n"));
  // The set is written with fsItalic first; each item sets its own bit, so the order in the
  // brackets does not matter.
  EXPECT_EQ(form.Font.Style, 1U << fsBold | 1U << fsItalic);
  ASSERT_NE(form.Panel1, nullptr);
  ASSERT_NE(form.Inner, nullptr);
  EXPECT_EQ(form.Panel1->Left, -5);
  // The panel receives Inner through HoldChild because it encloses it in the description.
  EXPECT_EQ(form.Panel1->Children, std::vector<TComponent*>{form.Inner});
  EXPECT_EQ(form.Inner->Parent, nullptr) << "a panel is no form";
  EXPECT_EQ(form.Inner->Owner(), &form) << "the form owns every component, however deep";
  // Inner is missing here because only the controls directly on the form count; it is reached
  // through Panel1.
  EXPECT_EQ(form.Controls(), (std::vector<TControl*>{form.Panel1, form.Button1}));
}

// One faulty description: a label for the test trace, the text to read, and the complete error
// message expected.
struct BrokenCase {
  const char* what;
  const char* text;
  const char* message;
};

TEST(WindowDescription, RejectsEveryFaultWithItsLineAndNamesAndBuildsNothing) {
  const BrokenCase cases[] = {
      {"handler not published", "Form1: TTestForm\n  Button1: TTestButton\n    OnClick = Button1Clik\n",
       "Unit1 line 3: Button1.OnClick: TTestForm has no published method \"Button1Clik\""},
      {"unknown class", "Form1: TTestForm\n  Button1: TTestButon\n",
       "Unit1 line 2: Button1: unknown class \"TTestButon\""},
      {"unknown property", "Form1: TTestForm\n  Button1: TTestButton\n    Lfet = 3\n",
       "Unit1 line 3: Button1.Lfet: TTestButton has no property \"Lfet\""},
      {"form property on a button", "Form1: TTestForm\n  Button1: TTestButton\n    PixelsPerInch = 96\n",
       "Unit1 line 3: Button1.PixelsPerInch: TTestButton has no property \"PixelsPerInch\""},
      {"duplicate name", "Form1: TTestForm\n  Button1: TTestButton\n  Button1: TTestButton\n",
       "Unit1 line 3: duplicate name \"Button1\", first used on line 2"},
      {"field of another class", "Form1: TTestForm\n  Button1: TTestPanel\n",
       "Unit1 line 2: Button1: published field TTestForm.Button1 is a TTestButton, not a TTestPanel"},
      {"no such field", "Form1: TTestForm\n  Button3: TTestButton\n",
       "Unit1 line 2: Button3: TTestForm has no published field \"Button3\""},
      {"button holds nothing", "Form1: TTestForm\n  Button1: TTestButton\n    Button2: TTestButton\n",
       "Unit1 line 3: Button2: a TTestButton cannot hold a TTestButton"},
      {"not a number", "Form1: TTestForm\n  Left = 12px\n", "Unit1 line 2: Form1.Left: \"12px\" is not a whole number"},
      {"out of range", "Form1: TTestForm\n  Width = -1\n", "Unit1 line 2: Form1.Width: -1 is out of range (0 to 32767)"},
      {"huge number", "Form1: TTestForm\n  Width = 99999999999999999999\n",
       "Unit1 line 2: Form1.Width: 99999999999999999999 is out of range"},
      {"wrong kind", "Form1: TTestForm\n  Caption = Form1\n", "Unit1 line 2: Form1.Caption: expected a quoted text, found Form1"},
      {"unknown identifier", "Form1: TTestForm\n  Font.Color = clRed\n",
       "Unit1 line 2: Form1.Font.Color: \"clRed\" is not one of clBlack, clWindowText, clBtnText, clWindow, clBtnFace"},
      {"unknown set item", "Form1: TTestForm\n  Font.Style = [fsBold, fsWide]\n",
       "Unit1 line 2: Form1.Font.Style: \"fsWide\" is not one of fsBold, fsItalic, fsUnderline, fsStrikeOut"},
      {"unclosed set", "Form1: TTestForm\n  Font.Style = [fsBold\n",
       "Unit1 line 2: Form1.Font.Style: expected \",\" or \"]\" in the set, found \"\""},
      {"missing value", "Form1: TTestForm\n  Left =\n", "Unit1 line 2: Form1.Left: missing value"},
      {"unclosed quote", "Form1: TTestForm\n  Caption = \"Form1\n", "Unit1 line 2: Form1.Caption: quoted text has no closing \""},
      {"text after value", "Form1: TTestForm\n  Left = 1 2\n", "Unit1 line 2: Form1.Left: unexpected \"2\" after the value"},
      {"indented too deep", "Form1: TTestForm\n  Button1: TTestButton\n      Left = 1\n",
       "Unit1 line 3: wrong indentation: 6 spaces where 4 belong"},
      {"odd indentation", "Form1: TTestForm\n   Left = 1\n", "Unit1 line 2: wrong indentation: 3 spaces where 2 belong"},
      {"tab indentation", "Form1: TTestForm\n\tLeft = 1\n", "Unit1 line 2: indent with spaces, not tabs"},
      {"second root", "Form1: TTestForm\nForm2: TTestForm\n",
       "Unit1 line 2: only one object may stand at the left margin; \"Form1\" already does"},
      {"indented root", "  Form1: TTestForm\n", "Unit1 line 1: wrong indentation: the first object starts at the left margin"},
      {"property first", "Left = 1\n", "Unit1 line 1: Left: a property needs an object to belong to"},
      {"missing class", "Form1:\n", "Unit1 line 1: Form1: missing class name after \":\""},
      {"garbage line", "Form1: TTestForm\n  Left 3\n",
       "Unit1 line 2: expected \"Name: Class\" or \"Property = value\", found \"Left 3\""},
      {"wrong root class", "Form1: TTestPanel\n", "Unit1 line 1: Form1: the description is for class \"TTestPanel\", not \"TTestForm\""},
      {"empty", "# nothing here\n", "Unit1 line 1: the description holds no object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before the form exists, so the form itself accounts for the one extra object expected
    // at the end.
    const int live_before = LiveTestComponents;
    TTestForm form(nullptr);
    try {
      platform::ReadDescription(form, "Unit1", c.text);
      ADD_FAILURE() << "no error";
    } catch (const EDescriptionError& failure) {
      // The whole text is compared, so any change to the reader's wording has to be made in the
      // table as well.
      EXPECT_STREQ(failure.what(), c.message);
    }
    // A failed read must leave the form without components, controls or filled fields. Caption,
    // size and the other properties of the form itself are not checked here.
    EXPECT_EQ(form.ComponentCount(), 0);
    EXPECT_TRUE(form.Controls().empty());
    EXPECT_EQ(form.Button1, nullptr);
    EXPECT_EQ(form.Button2, nullptr);
    EXPECT_EQ(LiveTestComponents, live_before + 1) << "only the form itself is alive";
  }
}

TEST(WindowDescription, AFailureLateInTheDescriptionTakesBackEverythingBuilt) {
  TTestForm form(nullptr);
  // Taken after the form is built, unlike in the table test, so the count must come back to
  // exactly this value.
  const int live_before = LiveTestComponents;
  EXPECT_THROW(platform::ReadDescription(form, "Unit1",
                                         "Form1: TTestForm\n  Button1: TTestButton\n  Panel1: TTestPanel\n"
                                         "    Inner: TTestButton\n      OnClick = Nowhere\n"),
               EDescriptionError);
  EXPECT_EQ(LiveTestComponents, live_before);
  // The published fields must go back to null, or they would point to destroyed components.
  EXPECT_EQ(form.Button1, nullptr);
  EXPECT_EQ(form.Panel1, nullptr);
  EXPECT_EQ(form.Inner, nullptr);
  EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(WindowDescription, AFormWithoutACompiledDescriptionRaisesNotFound) {
  // No description is compiled in under the name TTestPanel, so the lookup itself fails before
  // there is anything to parse.
  TTestPanel panel(nullptr);
  EXPECT_THROW(platform::ReadDescriptionResource(panel), EResourceNotFound);
}

}  // namespace
