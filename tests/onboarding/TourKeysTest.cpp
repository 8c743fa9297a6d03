// The keys step: held keys echoed to the cards, a hyper key noticed, the "Nothing?" offer,
// recording other keys for the workspace pie, and Return on a done step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "onboarding/TourFixture.h"

namespace vemble::test {
namespace {

using Step = Onboarding::Step;

class TourKeys : public TourTest {
 protected:
  void SetUp() override {
    TourTest::SetUp();
    startDesk();
    tour().start(Step::keys, false);
    advance(0.6);
  }
  size_t logged(std::string_view part) { return world().log().count("Onboarding", part); }
};

TEST_F(TourKeys, HeldKeysShowOnTheCardUntilLetGo) {
  keys("⌘+");
  EXPECT_THAT(model().pressed, ::testing::ElementsAre("⌘"));
  keys("⇧+");
  EXPECT_THAT(model().pressed, ::testing::UnorderedElementsAre("⌘", "⇧"));
  keys("⇧- ⌘-");
  EXPECT_THAT(model().pressed, ::testing::IsEmpty());
}

TEST_F(TourKeys, AHyperKeyOffersOtherKeysOnce) {
  keys("⌃+ ⌥+ ⇧+ ⌘+");
  EXPECT_EQ(model().hint, "Caps Lock is a hyper key here. Pick other keys for the workspace pie.");
  EXPECT_TRUE(model().keysOffer);
  EXPECT_EQ(logged("onboarding: hyper key seen"), 1u);
  keys("⌘- ⇧- ⌥- ⌃- ⌃+ ⌥+ ⇧+ ⌘+ ⌘- ⇧- ⌥- ⌃-");
  EXPECT_EQ(logged("onboarding: hyper key seen"), 1u) << "once per entry of the step";
}

TEST_F(TourKeys, NothingAfterTenSecondsOffersOtherKeysOnce) {
  advance(9.9);  // 10.5 s into the step
  EXPECT_FALSE(model().hint);
  advance(1);
  EXPECT_EQ(model().hint,
            "Nothing? If Caps Lock is a hyper key or remapped, pick other keys below.");
  EXPECT_TRUE(model().keysOffer);
  EXPECT_EQ(logged("onboarding correction"), 0u);

  // With other keys for the pie, never.
  SettingsManager::shared().store(std::vector<int64_t>{49, 0x100000 | 0x20000},
                                  HotkeyAction::workspacePie);
  tour().start(Step::keys, false);
  advance(20);
  EXPECT_FALSE(model().hint);
}

TEST_F(TourKeys, RecordingOtherKeysStoresThemOrSaysWhyNot) {
  ASSERT_TRUE(press("pick"));
  EXPECT_TRUE(model().keysRecording);
  EXPECT_TRUE(model().keysOffer);
  // Esc cancels: nothing stored, the recorder is off.
  keys("Esc");
  advance(0.1);
  EXPECT_FALSE(model().keysRecording);
  EXPECT_EQ(model().keysVersion, 0);
  // Free keys: stored.
  ASSERT_TRUE(press("pick"));
  keys("⌥+ K ⌥-");
  advance(0.1);
  EXPECT_FALSE(model().keysRecording);
  EXPECT_FALSE(model().keysProblem);
  EXPECT_EQ(model().keysVersion, 1);
  EXPECT_EQ(SettingsManager::shared().shortcut(HotkeyAction::workspacePie),
            (Shortcut{40, 0x80000}));
  EXPECT_EQ(logged("onboarding: workspace pie keys now Ctrl K"), 1u);

  // The pick pressed twice stops the recording; nothing is stored.
  ASSERT_TRUE(press("pick"));
  ASSERT_TRUE(press("pick"));
  EXPECT_FALSE(model().keysRecording);
  keys("⌥+ J ⌥-");
  EXPECT_EQ(model().keysVersion, 1);
}

TEST_F(TourKeys, ReturnOnADoneStepGoesOnOnlyWithAPracticeProgramInFrontAndNoPie) {
  openWorkspacePie();
  keys("⌘+ ⇪ ⌘-");
  advance(0.1);
  ASSERT_TRUE(model().done);
  // Another program in front: Return belongs to it.
  Launched other = launchWith(appSpec("com.example.terminal"), {windowSpec("Shell")});
  desk().activate(other.pid);
  advance(0.3);
  ASSERT_EQ(plat::apps().frontmost()->pid, other.pid);
  keys("Return");
  EXPECT_EQ(tour().step(), Step::keys);
  // A practice window in front: on to the next step.
  desk().clickWindow(practiceWindow(Practice::shared()));
  advance(0.3);
  keys("Return");
  advance(0.1);
  EXPECT_EQ(tour().step(), Step::spinOff);
}

TEST_F(TourKeys, OnceDoneOpeningTheNextStepsPieMovesOn) {
  openWorkspacePie();
  keys("⌘+ ⇪ ⌘-");
  advance(0.1);
  ASSERT_TRUE(model().done);
  // The window pie is no step's pie: nothing.
  keys("⌃+ ⌥+ W ⌥- ⌃-");
  advance(0.1);
  EXPECT_EQ(tour().step(), Step::keys);
  menu().cancel();
  advance(0.1);
  openWorkspacePie();
  advance(0.1);
  EXPECT_EQ(tour().step(), Step::spinOff);
  EXPECT_TRUE(model().stepPieOpen) << "the open pie is judged again for the new step";
  EXPECT_THAT(callouts(), ::testing::ElementsAre("Shift-click +"));
}

}  // namespace
}  // namespace vemble::test
