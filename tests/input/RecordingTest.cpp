// Key recording for the settings and the tour, and the tour's key echo.

#include <gtest/gtest.h>

#include "input/HotkeyFixture.h"

namespace vemble::test {
namespace {

using Recorded = HotkeyManager::Recorded;

// Flattens a result to one word so that a whole recording compares as a string: key 40 with
// Option, bit 0x80000, becomes "40/0x80000".
std::string text(const Recorded& r) {
  switch (r.kind) {
    case Recorded::Kind::cancel:
      return "cancel";
    case Recorded::Kind::off:
      return "off";
    case Recorded::Kind::shortcut:
      break;
  }
  char b[48];
  std::snprintf(b, sizeof b, "%lld/0x%llx", static_cast<long long>(r.shortcut.key),
                static_cast<unsigned long long>(r.shortcut.mods));
  return b;
}

struct Recording {
  const char* name;
  bool modifiersOnly, anyKey;
  const char* steps;
  const char* recorded;  // every result, joined by spaces
  const char* apps;
};

// The TEST_F cases below share this fixture with the table, so nothing in it may call GetParam(),
// which has no value outside TEST_P.
class Recordings : public HotkeyTest, public ::testing::WithParamInterface<Recording> {
 protected:
  // A one-shot recording, as the settings window starts it; results arrive on the main thread.
  void record(bool modifiersOnly, bool anyKey) {
    hk().recordKey(
        [this](const Recorded& r) {
          EXPECT_TRUE(plat::mainLoop().isMainThread());
          // Results are appended rather than replaced, so a recorder that fired twice would leave
          // two words and fail a row that expects one.
          results_ += (results_.empty() ? "" : " ") + text(r);
        },
        modifiersOnly, anyKey);
  }
  std::string results_;
};

TEST_P(Recordings, RecordOnceAndSwallowWhatTheyTook) {
  const Recording& row = GetParam();
  start();
  record(row.modifiersOnly, row.anyKey);
  keys(row.steps);
  // Gives late results a simulated second to arrive; without it an empty string could just mean
  // that nothing had come yet.
  advance(1);
  EXPECT_EQ(results_, row.recorded) << row.steps;
  EXPECT_EQ(appsGot(), row.apps) << row.steps;
  // Recording has to win over the bindings: Command with Caps Lock opens the workspace pie
  // elsewhere, yet here it must only be recorded.
  EXPECT_EQ(pieSays(), "") << row.steps;
}

// In the expected text -1 is Caps Lock and -2 is modifiers alone. Masks add up over the whole
// chord, whichever key is let go first: Option 0x80000 and Command 0x100000 give 0x180000, fn
// 0x800000 and Control 0x40000 give 0x840000.
const Recording kRecordings[] = {
    {"OptionAloneForAPie", true, false, "⌥+ ⌥-", "-2/0x80000", ""},
    {"AChordGathersEveryModifierHeld", true, false, "⌥+ ⌘+ ⌘- ⌥-", "-2/0x180000", ""},
    {"FnStaysInAModifierChord", true, false, "fn+ ⌃+ ⌃- fn-", "-2/0x840000", ""},
    {"AClickMakesTheChordNoShortcut", true, false, "⌥+ click ⌥-", "", ""},
    {"OptionKRecordsTheKey", true, false, "⌥+ K ⌥-", "40/0x80000", ""},
    {"AChordAloneIsNothingForAnAction", false, false, "⌥+ ⌥- ⌃+ ⌃-", "", ""},
    {"PlainEscCancels", false, false, "Esc", "cancel", ""},
    {"PlainDeleteTurnsOff", false, false, "Del", "off", ""},
    {"PlainForwardDeleteTurnsOff", false, false, "FwdDel", "off", ""},
    {"ShiftDeleteIsAShortcut", false, false, "⇧+ Del ⇧-", "51/0x20000", ""},
    {"ForAPieKeyPlainDeleteIsAKey", false, true, "Del", "51/0x0", ""},
    {"CommandEscIsAShortcut", false, false, "⌘+ Esc ⌘-", "53/0x100000", ""},
    {"CommandCapsLockIsCapsLock", true, false, "⌘+ ⇪ ⌘-", "-1/0x100000", ""},
    {"CapsLockAloneIsNothing", false, false, "⇪", "", ""},
    {"AHeldKeyRecordsOnce", false, false, "K↓ K↻ K↻ K↑ J", "40/0x0", "J↓ J↑"},
    {"TheGlobeKeyAloneIsNothing", false, false, "Globe", "", "Globe↓ Globe↑"},
    {"F20AloneIsNothingAndMakesTheNextChordNoShortcut", true, false, "F20 ⌥+ ⌥-", "", "F20↓ F20↑"},
    {"CapsLockAsF20WithModifiersIsCapsLock", false, false, "⌃+ F20 ⌃-", "-1/0x40000", ""},
};

INSTANTIATE_TEST_SUITE_P(Hotkeys, Recordings, ::testing::ValuesIn(kRecordings),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Recordings, AModifierOnlyResultLetsTheReleaseThrough) {
  start();
  record(true, false);
  keys("⌥+ ⌥-");
  EXPECT_EQ(results_, "-2/0x80000");
  // The entry with empty flags is the release; were it swallowed, an app that saw Option go down
  // would think it still held.
  EXPECT_EQ(world().journal().countOf({"input", "pass", "flagsChanged 58 flags=0x0"}), 1u);
  // A keyed result swallows the key both ways.
  record(false, false);
  keys("⌥+ K ⌥-");
  EXPECT_EQ(swallowed(), "K↓ K↑");
}

TEST_F(Recordings, CommandCapsLockPutsTheLockBack) {
  start();
  record(false, false);
  keys("⌘+ ⇪");
  // The press itself turns the lock on and it is undone shortly afterwards, so time has to pass
  // between the two checks.
  EXPECT_TRUE(plat::capsLock().isOn());
  advance(0.05);
  EXPECT_FALSE(plat::capsLock().isOn());
  EXPECT_EQ(results_, "-1/0x100000");
}

TEST_F(Recordings, AnOpenPieKeepsItsKeysFromTheRecorder) {
  start();
  keys("⌘+ ⇪");
  record(false, false);
  // Command is still held, so a recorder that saw this Esc would report 53/0x100000; the pie takes
  // it as its cancel instead.
  keys("Esc ⌘-");
  EXPECT_EQ(results_, "");
  EXPECT_EQ(pieSays(), "begin workspace; drawn; cancel");
  keys("K");
  EXPECT_EQ(results_, "40/0x0");
}

class KeyEchoes : public HotkeyTest {
 protected:
  void watch() {
    hk().setEcho([this](const HotkeyManager::KeyEcho& e) {
      EXPECT_TRUE(plat::mainLoop().isMainThread());
      std::string line;
      // The list fixes the order, so Shift pressed after Command still reads "⇧⌘".
      for (const char* m : {"fn", "⌃", "⌥", "⇧", "⌘"})
        if (e.modifiers.count(m)) line += m;
      // The space is added even without modifiers, hence " Return↓"; an echo with neither part, as
      // when the last modifier is let go, stays an empty string.
      if (e.key) line += " " + e.key->first + (e.key->second ? "↓" : "↑");
      echoes_.push_back(line);
    });
  }
  std::vector<std::string> echoes_;
};

TEST_F(KeyEchoes, EveryKeyAndModifierChangeIsEchoedByName) {
  start();
  watch();
  keys("⌘+ ⇧+ 4 ⇧- ⌘- Return Enter F20");
  EXPECT_EQ(echoes_,
            (std::vector<std::string>{"⌘", "⇧⌘", "⇧⌘ 4↓", "⇧⌘ 4↑", "⌘", "", " Return↓", " Return↑",
                                      " Enter↓", " Enter↑", " Caps Lock↓", " Caps Lock↑"}));
}

TEST_F(KeyEchoes, CapsLockEchoesItsReleaseALittleLater) {
  start();
  watch();
  keys("⇪");
  EXPECT_EQ(echoes_, (std::vector<std::string>{" Caps Lock↓"}));
  // Brackets the delay: no release echo 0.19 s after the keys, but one by 0.20 s.
  advance(0.19);
  EXPECT_EQ(echoes_.size(), 1u);
  advance(0.01);
  EXPECT_EQ(echoes_, (std::vector<std::string>{" Caps Lock↓", " Caps Lock↑"}));
}

TEST_F(KeyEchoes, NoEchoOnceTheTourStopsWatching) {
  start();
  watch();
  keys("A");
  hk().setEcho(nullptr);
  keys("B fn+ fn-");
  EXPECT_EQ(echoes_, (std::vector<std::string>{" A↓", " A↑"}));
}

}  // namespace
}  // namespace vemble::test
