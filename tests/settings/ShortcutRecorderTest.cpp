// The settings window's key recorder: what it stores, what it refuses and in which order, and when
// it lets go of the keyboard.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "settings/SettingsFixture.h"

namespace vemble::test {
namespace {

using Recorded = ShortcutRecording::Recorded;
using A = HotkeyAction;

// Builds what the recorder is handed for a pressed key, so a test can call received() directly and
// needs no simulated keyboard.
Recorded key(int64_t k, uint64_t mods) {
  return Recorded::of(Shortcut{k, mods});
}
const Recorded kCancel{Recorded::Kind::cancel, {}};
const Recorded kOff{Recorded::Kind::off, {}};
// Key codes in the numbering that Shortcut stores: typing ⌥K through a key script is stored as
// {40, kOptKey}.
constexpr int64_t kTab = 48, kK = 40, kJ = 38, kSpace = 49, kEsc = 53, kDelete = 51,
                  kForwardDelete = 117, kKeypadEnter = 76, kReturn = 36, kO = 31, kW = 13;

using ShortcutRecorder = SettingsTest;

// Each recording is started and then handed its result by the test, with the same target in both
// calls. The version counts stored changes, so it must still be 0 after a cancel.
TEST_F(ShortcutRecorder, EscEndsEveryRecordingWithoutAChange) {
  rec().start(A::nextWorkspace, false, std::nullopt);
  rec().received(kCancel, A::nextWorkspace);
  EXPECT_EQ(rec().active(), std::nullopt);
  EXPECT_EQ(rec().version(), 0);
  rec().startPieKey(PieCommand::quit, std::nullopt);
  rec().receivedPieKey(kCancel, PieCommand::quit, std::nullopt);
  EXPECT_EQ(rec().pieKey(), std::nullopt);
  EXPECT_EQ(rec().version(), 0);
}

// The same "off" result is given twice, and only the adding flag differs. While adding there is no
// key of its own to delete, so ⌥K survives. While changing the key it is removed. The version ends
// at 1 because only the second one changed anything.
TEST_F(ShortcutRecorder, DeleteTurnsTheOwnKeyOffButOnlyEndsAdding) {
  // A shortcut is stored as a pair of numbers, the key code and then the modifier bits.
  settings().store(std::vector<int64_t>{kK, static_cast<int64_t>(kOptKey)}, A::appPie);
  rec().start(A::appPie, true, std::nullopt);
  rec().received(kOff, A::appPie);
  EXPECT_EQ(shortcut(A::appPie), (Shortcut{kK, kOptKey}));
  EXPECT_EQ(rec().active(), std::nullopt);
  rec().start(A::appPie, false, std::nullopt);
  rec().received(kOff, A::appPie);
  EXPECT_EQ(shortcut(A::appPie), std::nullopt);
  EXPECT_EQ(rec().version(), 1);
}

// For the workspace pie the slot alone tells changing from adding, and the adding flag stays false
// throughout. A slot below the number of keys names an existing key, and a slot equal to it means
// a new one.
TEST_F(ShortcutRecorder, WorkspaceSlotsReplaceRemoveAndAdd) {
  settings().setWorkspacePieKeys({{Shortcut::kCapsLock, kCmdKey}, {kK, kOptKey}, {kJ, kOptKey}});
  // Delete on the middle key removes it; the others keep their order.
  rec().start(A::workspacePie, false, 1);
  rec().received(kOff, A::workspacePie);
  EXPECT_THAT(
      ShortcutRecording::workspaceKeys(),
      ::testing::ElementsAre(Shortcut{Shortcut::kCapsLock, kCmdKey}, Shortcut{kJ, kOptKey}));
  // Delete while adding only ends the recording.
  rec().start(A::workspacePie, false, 2);
  // Two keys are left, so slot 2 is past the end and there is nothing to delete.
  rec().received(kOff, A::workspacePie);
  EXPECT_EQ(ShortcutRecording::workspaceKeys().size(), 2u);
  EXPECT_EQ(rec().active(), std::nullopt);
  // A new key goes at the end; a re-recorded one in its place.
  rec().start(A::workspacePie, false, 2);
  // Still two keys, so ⌃K is appended as the third. The recording after it puts ⇧⌥K in slot 0,
  // where Caps Lock was, and moves none of the others.
  rec().received(key(kK, kCtrlKey), A::workspacePie);
  rec().start(A::workspacePie, false, 0);
  rec().received(key(kK, kShiftKey | kOptKey), A::workspacePie);
  EXPECT_THAT(ShortcutRecording::workspaceKeys(),
              ::testing::ElementsAre(Shortcut{kK, kShiftKey | kOptKey}, Shortcut{kJ, kOptKey},
                                     Shortcut{kK, kCtrlKey}));
}

TEST_F(ShortcutRecorder, TheSwitcherKeyTurnsTheSwitcherOn) {
  // The switcher goes off first, since otherwise the check that the key turns it on would pass
  // without the recorder doing anything.
  settings().setSwitcher(false, A::appPie);
  settings().store(std::vector<int64_t>{kK, static_cast<int64_t>(kOptKey)}, A::appPie);
  // Changing the own key: the own key goes off, the switcher comes on.
  rec().start(A::appPie, false, std::nullopt);
  // Super+Tab is not stored as the pie's own key. It turns the switcher on, and since the own key
  // was being changed, ⌥K is given up for it. In the adding case below, both remain.
  rec().received(key(kTab, kCtrlKey), A::appPie);
  EXPECT_TRUE(settings().cmdTabAppPie());
  EXPECT_EQ(shortcut(A::appPie), std::nullopt);
  // Adding: only the switcher.
  settings().setSwitcher(false, A::appPie);
  settings().store(std::vector<int64_t>{kK, static_cast<int64_t>(kOptKey)}, A::appPie);
  rec().start(A::appPie, true, std::nullopt);
  rec().received(key(kTab, kCtrlKey), A::appPie);
  EXPECT_TRUE(settings().cmdTabAppPie());
  EXPECT_EQ(shortcut(A::appPie), (Shortcut{kK, kOptKey}));
}

// Each refusal, in the order the checks run: the key is refused, nothing changes and the same
// target stays armed with the text on its row.
struct Refusal {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char* name;
  // Prepares the settings before the recording starts. Null means the defaults already cause the
  // refusal.
  std::function<void(SettingsManager&)> setUp;
  A action;
  bool adding;
  // Set only for the workspace pie, whose keys are told apart by slot. Other actions leave it
  // empty.
  std::optional<int> slot;
  Shortcut pressed;
  const char* text;
};

// Joins the settings fixture with one row of the table, so every refusal starts from a fresh
// fixture and gets a test of its own.
class Refusals : public SettingsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, RefuseAndKeepRecording) {
  const Refusal& r = GetParam();
  if (r.setUp) r.setUp(settings());
  // Taken after setUp, which itself writes settings. Taken earlier, the comparison at the end
  // would blame the recorder for those writes.
  const auto before = settings().shortcuts();
  const auto moreBefore = settings().moreWorkspacePieKeys();
  rec().start(r.action, r.adding, r.slot);
  rec().received(Recorded::of(r.pressed), r.action);
  // An assertion that ends the test, because the next lines read through the optional.
  ASSERT_TRUE(rec().problem().has_value());
  EXPECT_EQ(rec().problem()->first, r.action);
  EXPECT_EQ(rec().problem()->second, r.text);
  EXPECT_EQ(rec().active(), r.action);
  EXPECT_EQ(rec().adding(), r.adding);
  EXPECT_EQ(rec().workspaceSlot(), r.slot);
  EXPECT_EQ(settings().shortcuts(), before);
  EXPECT_EQ(settings().moreWorkspacePieKeys(), moreBefore);
  // setUp writes past the recorder, so its changes don't count here and any other value would mean
  // that the refused key was stored.
  EXPECT_EQ(rec().version(), 0);
}

// The row's text tells which check refused the key. A pressed key that would fail several checks
// shows the message of the first one only, so changing the order of the checks can change the
// expected text.
const Refusal kRefusals[] = {
    // The switcher keys come first: they belong to their pies whatever else is bound.
    {"SuperTabForTheWorkspacePie",
     nullptr,
     A::workspacePie,
     false,
     0,
     {kTab, kCtrlKey},
     "Already used by App pie"},
    {"SuperTabForAWorkspaceKey",
     nullptr,
     A::nextWorkspace,
     false,
     std::nullopt,
     {kTab, kCtrlKey},
     "Already used by App pie"},
    {"NextWindowKeyForTheAppPie",
     nullptr,
     A::appPie,
     false,
     std::nullopt,
     {50, kCtrlKey},
     "Already used by Windows of this app"},
    // Then the other actions' keys.
    {"AnotherActionsKey",
     nullptr,
     A::previousWorkspace,
     false,
     std::nullopt,
     {124, kCtrlKey},
     "Already used by Next workspace"},
    {"AnotherWorkspaceKey",
     [](SettingsManager& s) {
       // The key pressed for slot 0 is already in slot 1. The message speaks of the pie's own
       // keys, since no other action is involved.
       s.setWorkspacePieKeys({{Shortcut::kCapsLock, kCmdKey}, {kK, kOptKey}});
     },
     A::workspacePie,
     false,
     0,
     {kK, kOptKey},
     "Already one of its keys"},
    // Then a pie with its switcher off and an own key takes no second key but the switcher.
    {"ASecondKeyBesidesTheSwitcher",
     [](SettingsManager& s) {
       // The own key ⌥K is in place and the switcher is off, so the only key that could still be
       // added is Super+Tab. ⌥J is free and is refused all the same.
       s.setSwitcher(false, A::appPie);
       s.store(std::vector<int64_t>{kK, static_cast<int64_t>(kOptKey)}, A::appPie);
     },
     A::appPie,
     true,
     std::nullopt,
     {kJ, kOptKey},
     "It has a key besides Super+Tab already: click it to change it"},
};

INSTANTIATE_TEST_SUITE_P(Recorder, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShortcutRecorder, ASwitcherThatIsOffLeavesItsKeyFree) {
  settings().setSwitcher(false, A::appPie);
  rec().start(A::workspacePie, false, 0);
  rec().received(key(kTab, kCmdKey), A::workspacePie);
  EXPECT_EQ(rec().problem(), std::nullopt);
  EXPECT_EQ(shortcut(A::workspacePie), (Shortcut{kTab, kCmdKey}));
}

TEST_F(ShortcutRecorder, PieKeysAreNormalisedBeforeTheyAreChecked) {
  // Forward delete is stored as Delete and keypad Enter as Return, each with its modifiers kept. A
  // flag bit outside the four modifiers is dropped, so ⌘K matches however it was typed.
  const struct {
    Shortcut pressed;
    PieKeyBinding stored;
  } table[] = {
      {{kForwardDelete, kShiftKey}, {kDelete, kShiftKey}},
      {{kKeypadEnter, kOptKey}, {kReturn, kOptKey}},
      {{kK, kCmdKey | 0x800000}, {kK, kCmdKey}},
  };
  // Every row records over index 0 of the same command, so the key stored by one row is replaced
  // by the next.
  for (const auto& row : table) {
    rec().startPieKey(PieCommand::rename, 0);
    rec().receivedPieKey(Recorded::of(row.pressed), PieCommand::rename, 0);
    EXPECT_EQ(rec().pieProblem(), std::nullopt);
    EXPECT_EQ(settings().pieKeyMap().bindings(PieCommand::rename).at(0), row.stored);
  }
}

TEST_F(ShortcutRecorder, PieKeyRefusalsNameTheOtherCommandsVerb) {
  // Keys are checked in their normalised form: forward delete counts as Delete, which closing
  // already uses. Esc is refused even with Shift. A null text marks a key that must be accepted.
  const struct {
    PieCommand command;
    std::optional<int> index;
    Shortcut pressed;
    const char* text;
  } table[] = {
      {PieCommand::quit,
       std::nullopt,
       {kForwardDelete, 0},
       "Already used to close an app's windows in this pie"},
      {PieCommand::rename, std::nullopt, {kSpace, 0}, "Already used to pick the selected item"},
      {PieCommand::quit, std::nullopt, {kEsc, kShiftKey}, "Esc closes the pie in every pie"},
      {PieCommand::delete_, 0, {kO, 0}, "Already used to open a workspace's apps in this pie"},
      {PieCommand::quit,
       std::nullopt,
       {Shortcut::kCapsLock, kCmdKey},
       "Press a key (Caps Lock and modifiers alone don't work inside a pie)"},
      {PieCommand::close,
       0,
       {Shortcut::kModifiersOnly, kCtrlKey | kOptKey},
       "Press a key (Caps Lock and modifiers alone don't work inside a pie)"},
      {PieCommand::hide, std::nullopt, {6 /* Z */, 0}, nullptr},
  };
  for (const auto& row : table) {
    // A copy made anew for every row, because an accepted row changes the map.
    const PieKeyMap before = settings().pieKeyMap();
    rec().startPieKey(row.command, row.index);
    rec().receivedPieKey(Recorded::of(row.pressed), row.command, row.index);
    if (!row.text) {
      EXPECT_EQ(rec().pieProblem(), std::nullopt);
      continue;
    }
    ASSERT_TRUE(rec().pieProblem().has_value()) << row.text;
    EXPECT_EQ(rec().pieProblem()->second, row.text);
    // A refused pie key keeps its target armed too. The next row simply starts another recording
    // over it.
    EXPECT_TRUE(rec().isRecording(row.command, row.index)) << row.text;
    EXPECT_EQ(settings().pieKeyMap(), before) << row.text;
  }
  // A key of a command of another pie is free: W closes the recent window in the app pie.
  rec().startPieKey(PieCommand::rename, 0);
  rec().receivedPieKey(key(kW, 0), PieCommand::rename, 0);
  EXPECT_EQ(rec().pieProblem(), std::nullopt);
}

TEST_F(ShortcutRecorder, TheDeleteVerbsFollowWhatDeletingDoes) {
  settings().defaults().set("deleteClosesWindows", false);
  // The problem is built by hand and holds no verb, only the command. The text is made when
  // message() is called, so the same value reads differently once the setting changes.
  PieKeyProblem p{PieKeyProblem::Kind::usedBy, "", PieCommand::delete_};
  EXPECT_EQ(ShortcutRecording::message(p), "Already used to delete, windows to Main in this pie");
  settings().defaults().set("deleteClosesWindows", true);
  EXPECT_EQ(ShortcutRecording::message(p), "Already used to delete and close windows in this pie");
}

TEST_F(ShortcutRecorder, RemovingAndResettingPieKeys) {
  rec().removePieKey(PieCommand::close, 0);
  // The default has two keys, and the second one has moved to index 0 by now.
  rec().removePieKey(PieCommand::close, 0);
  EXPECT_TRUE(settings().pieKeyMap().bindings(PieCommand::close).empty());
  const int v = rec().version();
  // Nothing is left at index 0. Removing from an empty list is harmless and must not raise the
  // version, which stands for real changes.
  rec().removePieKey(PieCommand::close, 0);
  EXPECT_EQ(rec().version(), v);
  rec().resetPieKeys(PieCommand::close);
  EXPECT_TRUE(settings().pieKeyMap().isDefault(PieCommand::close));
}

// Unlike the tests that call received(), this one goes through the hotkey tap and shows that a
// real chord reaches the armed recorder, is stored once and disarms it.
TEST_F(ShortcutRecorder, RecordsRealKeysAndLetsGoOfTheKeyboardAfterwards) {
  rec().start(A::nextWorkspace, false, std::nullopt);
  keys("⌥+ K ⌥-");
  advance(0.1);
  EXPECT_EQ(shortcut(A::nextWorkspace), (Shortcut{kK, kOptKey}));
  EXPECT_EQ(rec().active(), std::nullopt);
  EXPECT_EQ(rec().version(), 1);
  // The next chord is nobody's recording any more.
  keys("⌥+ J ⌥-");
  advance(0.1);
  EXPECT_EQ(shortcut(A::nextWorkspace), (Shortcut{kK, kOptKey}));
}

// The keyboard has one recorder slot that others can use as well. Here a callback is armed
// directly at the hotkey manager, so rec() has no recording of its own, and its stop() must not
// take away what it didn't arm.
TEST_F(ShortcutRecorder, StoppingWhileIdleLeavesAnotherRecorderArmed) {
  std::vector<Recorded> tour;
  HotkeyManager::shared().recordKey([&](const Recorded& r) { tour.push_back(r); }, false, false);
  rec().stop();
  keys("⌥+ K ⌥-");
  advance(0.1);
  EXPECT_THAT(tour, ::testing::ElementsAre(key(kK, kOptKey)));
}

TEST_F(ShortcutRecorder, StoppingARecordingDisarms) {
  // Stopped before a key arrives, so the chord below finds no recorder and the default stays.
  rec().start(A::nextWorkspace, false, std::nullopt);
  rec().stop();
  keys("⌥+ K ⌥-");
  advance(0.1);
  EXPECT_EQ(shortcut(A::nextWorkspace), Shortcut::builtInDefault(A::nextWorkspace));
}

TEST_F(ShortcutRecorder, ResigningActiveStopsARecording) {
  Pid other = launchReady("com.example.other");
  // The program has to be the active one first. Only then does activating the other app take the
  // active state away from it, which is what ends the recording.
  desk().activate(desk().selfPid());
  advance(0.1);
  rec().start(A::nextWorkspace, false, std::nullopt);
  desk().activate(other);
  advance(0.1);
  EXPECT_EQ(rec().active(), std::nullopt);
}

}  // namespace
}  // namespace vemble::test
