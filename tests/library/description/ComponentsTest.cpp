/*
 * Tests the component base without any description: ownership and lookup by name, class
 * information, and events bound to an object's method. The live counter kept by the test classes
 * shows whether components are really destroyed.
 */
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "platform/TClassInfo.h"

TEST(Components, AnOwnerDestroysWhatItOwnsAndFindsItByName) {
  // The counter is global, so the test compares against its starting value rather than zero.
  const int before = LiveTestComponents;
  {
    TComponent owner(nullptr);
    for (const char* name : {"First", "Second"}) {
      auto button = std::make_unique<TTestButton>(&owner);
      button->SetName(name);
      // The constructor only receives the owner; this call hands over the ownership.
      owner.InsertComponent(std::move(button));
    }
    EXPECT_EQ(LiveTestComponents, before + 2);
    EXPECT_EQ(owner.ComponentCount(), 2);
    ASSERT_NE(owner.FindComponent("Second"), nullptr);
    EXPECT_EQ(owner.FindComponent("Second")->Owner(), &owner);
    EXPECT_EQ(owner.FindComponent("Third"), nullptr);

    // Removal gives ownership back to the caller. The component now dies with this pointer at the
    // end of the block, so the count still returns to its start.
    std::unique_ptr<TComponent> taken = owner.RemoveComponent(owner.FindComponent("First"));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.RemoveComponent(taken.get()), nullptr) << "no longer owned";
  }
  EXPECT_EQ(LiveTestComponents, before);
}

TEST(Components, ClassInformationKnowsNamesBasesAndPublishedMembers) {
  const TTestForm form(nullptr);
  EXPECT_EQ(form.ClassName(), AnsiString("TTestForm"));
  EXPECT_TRUE(form.InheritsFrom(TForm::StaticClass()));
  EXPECT_TRUE(form.InheritsFrom(TComponent::StaticClass()));
  EXPECT_FALSE(form.InheritsFrom(TTestButton::StaticClass()));

  EXPECT_EQ(platform::FindClass("TTestButton"), &TTestButton::StaticClass());
  ASSERT_EQ(platform::FindClass("TTestForm"), &TTestForm::StaticClass());
  EXPECT_EQ(platform::FindClass("TTestForm")->Factory(), nullptr) << "a form is not created from a description";

  const TClassInfo& info = TTestForm::StaticClass();
  ASSERT_NE(info.FindField("Button2"), nullptr);
  EXPECT_EQ(&info.FindField("Button2")->type(), &TTestButton::StaticClass());
  EXPECT_NE(info.FindProperty("Left"), nullptr) << "properties are inherited";
  // Fields and methods are looked up separately, so a method's name finds no field.
  EXPECT_EQ(info.FindField("Button1Click"), nullptr);
  EXPECT_NE(info.FindMethod("Button1Click"), nullptr);
  EXPECT_EQ(info.FindMethod("Button3Click"), nullptr);
}

TEST(Components, AnEventCallsTheMethodOnItsObject) {
  TTestForm form(nullptr);
  form.SetName("Form1");
  // The cast turns a TTestForm method into the event's general method type, so the object bound
  // with it must be a TTestForm.
  const TNotifyEvent event(&form, static_cast<TNotifyEvent::Method>(&TTestForm::Button2Click));
  ASSERT_TRUE(event);
  event(&form);
  // The entry joins the sender's name and the method's number, so it proves both.
  EXPECT_EQ(form.Clicks, std::vector<AnsiString>{"Form1 2"});
  TNotifyEvent{}(&form);  // an empty event does nothing
  EXPECT_EQ(form.Clicks.size(), 1U);
}
