// What each teaching step's card says and shows, by the model and the settings it reads.
#include "onboarding/core/CardWords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemble::tour {
namespace {

using ::testing::ElementsAre;

const std::string wordsNb = "\u00A0";

// Fills the optional rows as well, so that an empty one in a result must have been left out by
// teachRows.
TeachWords sampleWords() {
  TeachWords w;
  w.title = "T", w.why = "why", w.result = "result";
  w.note = "note";
  w.secondary = {{"Use other keys", "pick"}};
  return w;
}

TEST(TeachRows, DoneShowsTheTickResultAndNextOnly) {
  CoachModel m;
  // Done outranks everything else: a correction and a hint are both set, and neither may show. The
  // body changes from the why to the result, and the secondary button goes too.
  m.done = true;
  m.correction = "wrong";
  m.hint = "hint";
  const TeachRows r = teachRows(m, sampleWords(), true);
  EXPECT_TRUE(r.tick);
  EXPECT_EQ(r.body, "result");
  EXPECT_TRUE(r.next);
  EXPECT_FALSE(r.note || r.correction || r.hint || r.accessory || r.secondary);
}

TEST(TeachRows, ACorrectionHidesTheHint) {
  CoachModel m;
  m.correction = "wrong";
  m.hint = "hint";
  TeachRows r = teachRows(m, sampleWords(), false);
  EXPECT_FALSE(r.tick);
  EXPECT_EQ(r.body, "why");
  EXPECT_EQ(r.note, "note");
  EXPECT_EQ(r.correction, "wrong");
  EXPECT_EQ(r.hint, std::nullopt);
  EXPECT_FALSE(r.next);
  EXPECT_TRUE(r.secondary);
  // The hint was only held back, not cleared: once the correction is gone it shows again.
  m.correction.reset();
  EXPECT_EQ(teachRows(m, sampleWords(), false).hint, "hint");
}

TEST(TeachRows, TheGoBackButtonNeedsALabelAndAnAction) {
  CoachModel m;
  m.correction = "wrong";
  m.goBackLabel = "Go back";
  // A label alone makes no button, and neither does an action alone further down; a button without
  // one of them would be blank or do nothing.
  EXPECT_FALSE(teachRows(m, sampleWords(), false).goBackButton);
  m.goBackAction = [] {};
  EXPECT_TRUE(teachRows(m, sampleWords(), false).goBackButton);
  m.goBackLabel.reset();
  EXPECT_FALSE(teachRows(m, sampleWords(), false).goBackButton);
}

TEST(KeysCard, SecondaryButtonPickerAndSteps) {
  // No phrase of the user's own falls back to Alt and Caps Lock.
  const PieKeys pie = piePhraseOrDefault(std::nullopt);
  EXPECT_THAT(pie.caps, ElementsAre("Alt", "Caps Lock"));
  CoachModel m;
  KeysCardWords k = keysCard(m, pie);
  // The no-break spaces hold the whole combination on one line, both between the caps and inside
  // "Caps Lock". The spaces around it stay plain, so the sentence can still wrap there.
  EXPECT_EQ(k.steps.first, "Tap Alt" + wordsNb + "Caps" + wordsNb + "Lock once");
  EXPECT_EQ(k.steps.second, "Tap again to close");
  EXPECT_EQ(k.steps.current, 1);
  EXPECT_EQ(k.words.secondary, (std::pair<std::string, std::string>{"Use other keys", "pick"}));
  EXPECT_FALSE(k.picker);
  EXPECT_DOUBLE_EQ(k.words.width, 400);

  // The picker takes the place of the "Use other keys" button. The open pie separately moves the
  // card on to its second step.
  m.keysOffer = true;
  m.stepPieOpen = true;
  k = keysCard(m, pie);
  EXPECT_EQ(k.words.secondary, std::nullopt);
  EXPECT_TRUE(k.picker);
  EXPECT_EQ(k.steps.current, 2);

  // The request for access fills the secondary button again even though keysOffer is still set,
  // and the picker stays beside it.
  m.keysAccess = true;
  k = keysCard(m, pie);
  EXPECT_EQ(k.words.secondary,
            (std::pair<std::string, std::string>{"Allow Input Monitoring", "allow"}));
  EXPECT_TRUE(k.picker);
}

// Each field stays set while the next is added, which shows the order: a problem beats recording,
// recording beats a note, and a note beats the default.
TEST(KeyPicker, TheMessageByPreference) {
  CoachModel m;
  EXPECT_EQ(pickerMessage(m).text, "Click to change.");
  m.keysNote = "Note";
  EXPECT_EQ(pickerMessage(m).text, "Note");
  m.keysRecording = true;
  EXPECT_EQ(pickerMessage(m).text,
            "Press the new keys, or modifiers alone and let go. Esc cancels.");
  m.keysProblem = "Taken";
  EXPECT_EQ(pickerMessage(m).text, "Taken");
  EXPECT_TRUE(pickerMessage(m).problem);
  // With the problem gone the recording message takes over again, and the flag must fall with it.
  m.keysProblem.reset();
  EXPECT_FALSE(pickerMessage(m).problem);
}

TEST(SpinOffCard, Texts) {
  CoachModel m;
  // Only the practice workspace's name is set; it turns up in the result text.
  m.practiceName = "Studio";
  const SpinOffWords s = spinOffCard(m);
  EXPECT_EQ(s.words.why, "Shopping doesn't belong with your work. Give it a workspace of its own.");
  EXPECT_EQ(s.words.result, "Shopping has its own workspace now. It won't clutter Studio again.");
  EXPECT_EQ(s.words.note, "When you Shift-click, the focused window goes with you.");
  EXPECT_EQ(s.steps.second, "Shift-click the + button");
}

TEST(SwitchBackCard, TheRoutesTextsAndPictures) {
  CoachModel m;
  m.practiceNumber = 2;
  SwitchFacts f;
  f.previousCaps = {"Super", "←"};
  // The range at the end is replaced by the practice workspace's number, so the texts say Super+2.
  f.numberCaps = std::vector<std::string>{"Super", "1–9"};
  f.swipe = true;
  f.fingers = 3;
  f.natural = true;

  // The direction follows the natural flag: right when it is set, left when it is not. The number
  // key is offered as an extra in the note.
  f.route = Route::previousKey;
  SwitchBackWords s = switchBackCard(m, f);
  EXPECT_EQ(s.words.why, "Super+← goes back one workspace. Or swipe right with 3 fingers.");
  EXPECT_EQ(s.words.note, "Super+2 jumps straight to Work from anywhere.");
  EXPECT_THAT(s.routeKeys, ElementsAre(KeyCap{"Super", "super"}, KeyCap{"←", std::nullopt}));
  EXPECT_FALSE(s.pieSteps);

  // Now the number key is the main text, so the note that would repeat it disappears.
  f.route = Route::numberKey;
  f.natural = false;
  s = switchBackCard(m, f);
  EXPECT_EQ(s.words.why, "Super+2 goes to Work, workspace 2. Or swipe left with 3 fingers.");
  EXPECT_EQ(s.words.note, std::nullopt);
  EXPECT_EQ(s.swipeWord, "left");

  // The swipe is the route itself, so there are no caps to draw, but the pie's steps are not
  // needed either.
  f.route = Route::swipe;
  s = switchBackCard(m, f);
  EXPECT_EQ(s.words.why, "Swipe left with 3 fingers to go back one workspace.");
  EXPECT_TRUE(s.routeKeys.empty());
  EXPECT_FALSE(s.pieSteps);

  // Only this route teaches the pie: no caps, but two steps ending in a click on the workspace.
  f.route = Route::pie;
  f.swipe = false;
  s = switchBackCard(m, f);
  EXPECT_EQ(s.words.why, "Every workspace is one click away in the pie.");
  EXPECT_TRUE(s.pieSteps);
  EXPECT_EQ(s.steps.second, "Click Work");
}

TEST(SwitchBackCard, NoNumberCapsPastNineAndTheResult) {
  CoachModel m;
  // The number keys cover 1 to 9, so workspace 10 has none. The note is left out even though the
  // number caps are set.
  m.practiceNumber = 10;
  SwitchFacts f;
  f.route = Route::previousKey;
  f.previousCaps = {"Super", "←"};
  f.numberCaps = std::vector<std::string>{"Super", "1–9"};
  SwitchBackWords s = switchBackCard(m, f);
  EXPECT_EQ(s.words.note, std::nullopt);
  EXPECT_EQ(s.words.why, "Super+← goes back one workspace.");
  EXPECT_EQ(s.words.result, "Back in Work, as you left it.");
  // A number for the second workspace adds the closing sentence to the result; without one the
  // text ends after the first.
  m.projectBNumber = 3;
  s = switchBackCard(m, f);
  EXPECT_EQ(s.words.result, "Back in Work, as you left it. Shopping waits in workspace 3.");
  // Without the number action the number route has no caps and teaches the pie.
  f.route = Route::numberKey;
  f.numberCaps.reset();
  // Back within 1 to 9, so the absent number caps are the only reason for falling back to the pie.
  m.practiceNumber = 2;
  s = switchBackCard(m, f);
  EXPECT_TRUE(s.routeKeys.empty());
  EXPECT_TRUE(s.pieSteps);
}

// The row needs two chips that differ. The same chip twice or a missing one leaves it out.
TEST(SwitchBackCard, TheChipRowOnlyForTwoDifferentChips) {
  CoachModel m;
  SwitchFacts f;
  m.here = TourChip{"Shopping", 3, 4};
  m.practiceChip = TourChip{"Work", 2, 3};
  EXPECT_TRUE(switchBackCard(m, f).whereRow);
  m.here = m.practiceChip;
  EXPECT_FALSE(switchBackCard(m, f).whereRow);
  m.here.reset();
  EXPECT_FALSE(switchBackCard(m, f).whereRow);
}

TEST(AppPieCard, ByTheKeyThatOpensIt) {
  CoachModel m;
  m.appTarget = "Vemble Code";
  // The braces hold whether the switcher's key opens the pie, its caps, and whether another
  // program has that key. Without the key the first step is general, no caps are drawn and there
  // is no note.
  AppPieWords a = appPieCard(m, {false, {}, false});
  EXPECT_EQ(a.steps.first, "Open the app pie");
  EXPECT_EQ(a.steps.second, "Click Vemble Code");
  EXPECT_TRUE(a.firstKeys.empty());
  EXPECT_FALSE(a.point);
  EXPECT_EQ(a.words.note, std::nullopt);
  EXPECT_EQ(a.words.why, "Only the apps in this workspace, so you never land in another project.");
  EXPECT_DOUBLE_EQ(a.words.width, 440);

  // The switcher's key, as the settings name it: held, pointed, let go.
  m.stepPieOpen = true;
  // With the key the gesture is hold, point and let go, so the steps, the caps and the point flag
  // all change together. The current step is 2 because the pie is open.
  a = appPieCard(m, {true, {"Super", "Tab"}, false});
  EXPECT_EQ(a.steps.current, 2);
  EXPECT_EQ(a.steps.first, "Hold Super, press Tab");
  EXPECT_EQ(a.steps.second, "Point at Vemble Code, let go");
  EXPECT_THAT(a.firstKeys, ElementsAre(KeyCap{"Super", "super"}, KeyCap{"Tab", "tab"}));
  EXPECT_TRUE(a.point);
  EXPECT_EQ(a.words.note, "A quick Super+Tab still flips to your last app here.");
  EXPECT_FALSE(a.words.goOn);
  EXPECT_EQ(a.words.result,
            "You switched apps without leaving Work. Apps from other workspaces never show up "
            "here.");

  // Another program holds it: the card says which key and lets the user go on.
  a = appPieCard(m, {true, {"Alt", "Tab"}, true});
  EXPECT_EQ(a.words.why,
            "Alt+Tab belongs to another program here (the window manager?), so it can't open the "
            "app pie. Go on with Next.");
  EXPECT_TRUE(a.words.goOn);
  // The words' goOn gives the card a Next button though the step is not done; otherwise a user
  // whose key is taken would be stuck here.
  EXPECT_TRUE(teachRows(m, a.words, false).next);
  EXPECT_FALSE(teachRows(m, appPieCard(m, {true, {"Super", "Tab"}, false}).words, false).next);
}

TEST(AskHereCard, OnlyPhaseZeroTeachesThePie) {
  CoachModel m;
  AskHereWords a = askHereCard(m, "Vemble Browser");
  EXPECT_FALSE(a.opener);
  EXPECT_EQ(a.words.why,
            "Vemble Browser already has a window in Shopping. Say you're starting a new project: "
            "make it a workspace.");
  EXPECT_EQ(a.steps.current, 1);
  EXPECT_EQ(a.steps.second, "Click the + button");
  // The phases 1, 2 and 7 must give the same card: any of these non-zero values shows the opener
  // and the second step, not just the next phase in order.
  for (int phase : {1, 2, 7}) {
    m.askPhase = phase;
    a = askHereCard(m, "Vemble Browser");
    EXPECT_TRUE(a.opener);
    EXPECT_EQ(a.openTitle, "Open Vemble Browser");
    EXPECT_EQ(a.steps.current, 2);
    EXPECT_EQ(a.steps.first, "Click the + button");
    EXPECT_EQ(a.steps.second, "Click Open Vemble Browser");
    // No dock here: the card's own button opens the browser.
    EXPECT_EQ(a.words.why,
              "Now open Vemble Browser with the button below. Its new window opens right here.");
  }
  // The text names both the app that was opened and the button to use instead.
  EXPECT_EQ(wrongAppText("Files", "Vemble Browser"),
            "That's Files. Click Open Vemble Browser on the card.");
}

}  // namespace
}  // namespace vemble::tour
