/*
 * Checks how the settings store turns raw stored values into typed settings and back, on a
 * simulated desktop whose defaults, preferences, log and journal a test can fill and inspect. The
 * reading tests put a raw value straight into the simulated defaults, behind the store's back, and
 * then ask the store, so they rely on its getters following the stored value at once. The setter
 * tests go the other way: they call the store, then look at the stored form, the notifications
 * posted and the effect on the workspace and hotkey managers. Post and write counts add up within
 * a test, so adding or moving a setter call changes the totals expected after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "input/HotkeyManager.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/sim/World.h"
#include "store/SettingsManager.h"
#include "support/SimTest.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

class SettingsStoreTest : public test::SimTest {
 protected:
  SettingsManager& store() { return SettingsManager::shared(); }
  // Writes past the setters, so a test can plant a wrong type or an out-of-range number that the
  // setters would not produce.
  void seed(const std::string& key, Value v) { world().defaults().seed(key, std::move(v)); }
  // Works on a copy of the whole domain and puts it back without the key, so the other stored keys
  // survive. Erasing a key that is not there changes nothing.
  void unset(const std::string& key) {
    Dict d = world().defaults().persistentDomain();
    d.erase(key);
    world().defaults().replacePersistentDomain(std::move(d));
  }
};

TEST_F(SettingsStoreTest, AFreshDomainReadsTheDefaults) {
  SettingsManager& s = store();
  EXPECT_TRUE(s.showMenuBarItem());
  EXPECT_FALSE(s.showWorkspaceNameInMenuBar());
  EXPECT_FALSE(s.coloredMenuBarIcon());
  EXPECT_FALSE(s.perDisplaySwitching());
  EXPECT_FALSE(s.hasSeenWelcome());
  EXPECT_TRUE(s.cmdTabAppPie());
  EXPECT_TRUE(s.windowPieSwitcher());
  EXPECT_FALSE(s.hyperNumbers());
  EXPECT_DOUBLE_EQ(s.cmdTabPieDelay(), 0.08);
  EXPECT_DOUBLE_EQ(s.windowPieDelay(), 0.08);
  EXPECT_DOUBLE_EQ(s.pieMenuScale(), 1.1);
  EXPECT_TRUE(s.deleteClosesWindows());
  EXPECT_TRUE(s.pieMenuAnimations());
  EXPECT_DOUBLE_EQ(s.pieReach(), 400);
  EXPECT_TRUE(s.pieTipsDismissed().empty());
  EXPECT_TRUE(s.smartFreezeEnabled());
  EXPECT_TRUE(s.freezeModes().empty());
  EXPECT_TRUE(s.swipeEnabled());
  // 0 means that no finger count is chosen. The resolved range then comes from the trackpad
  // settings, and with none of those set it is three fingers at both ends.
  EXPECT_EQ(s.swipeFingers(), 0);
  EXPECT_EQ(s.resolvedSwipeFingers(), (SettingsManager::FingerRange{3, 3}));
  EXPECT_TRUE(s.haptics());
  EXPECT_DOUBLE_EQ(s.soundVolume(), 0.5);
  EXPECT_EQ(s.pinnedBundleIDs(),
            (std::vector<std::string>{"com.spotify.client", "com.apple.Music"}));
  EXPECT_TRUE(s.appWorkspaceRules().empty());
  // Super+` and Super+Tab: an X11 window manager keeps Alt+Tab, and Alt+` types.
  EXPECT_EQ(s.windowSwitcherKey(), (Shortcut{50, 0x40000}));
  // With nothing stored, the window pie opens with the same key that windowSwitcherKey() gives.
  EXPECT_EQ(s.openKeys(HotkeyAction::windowPie), (std::vector<Shortcut>{{50, 0x40000}}));
  EXPECT_EQ(s.openKeys(HotkeyAction::appPie), (std::vector<Shortcut>{{48, 0x40000}}));
  EXPECT_EQ(s.openKeys(HotkeyAction::workspacePie), (std::vector<Shortcut>{{-1, 0x100000}}));
}

// A boolean reads from a number (not zero is true) and from the texts "true", "false", "YES", "NO",
// "1" and "0", as a command line gives them; anything else reads as the default.
TEST_F(SettingsStoreTest, BoolsReadNumbersAndTheirTextsAndTheirDefaultForAnythingElse) {
  struct Case {
    const char* key;
    // A std::function built from a member function pointer takes the object as its argument, so
    // one loop can call each getter in the table as read(s).
    std::function<bool(SettingsManager&)> read;
    // The expected result for an absent key and for an unreadable value alike. The table mixes
    // true and false defaults, so a getter that read garbage as plain false would fail on the true
    // ones.
    bool fallback;
  } cases[] = {
      {"showMenuBarItem", &SettingsManager::showMenuBarItem, true},
      {"showWorkspaceNameInMenuBar", &SettingsManager::showWorkspaceNameInMenuBar, false},
      {"coloredMenuBarIcon", &SettingsManager::coloredMenuBarIcon, false},
      {"perDisplaySwitching", &SettingsManager::perDisplaySwitching, false},
      {"hasSeenWelcome", &SettingsManager::hasSeenWelcome, false},
      {"cmdTabAppPie", &SettingsManager::cmdTabAppPie, true},
      {"windowPieSwitcher", &SettingsManager::windowPieSwitcher, true},
      {"hyperNumbers", &SettingsManager::hyperNumbers, false},
      {"deleteClosesWindows", &SettingsManager::deleteClosesWindows, true},
      {"pieMenuAnimations", &SettingsManager::pieMenuAnimations, true},
      {"smartFreezeEnabled", &SettingsManager::smartFreezeEnabled, true},
      {"swipeEnabled", &SettingsManager::swipeEnabled, true},
      {"haptics", &SettingsManager::haptics, true},
  };
  SettingsManager& s = store();
  for (const auto& c : cases) {
    unset(c.key);
    EXPECT_EQ(c.read(s), c.fallback) << c.key << " absent";
    for (bool b : {true, false}) {
      seed(c.key, b);
      EXPECT_EQ(c.read(s), b) << c.key << " = " << b;
    }
    // Each element names Value explicitly so that all pairs have one type, which the braced list
    // needs. The numbers -3 and 0.5 show that the test is "not zero": a getter that compared with
    // 1 would get -3 wrong, and one that cut 0.5 down to an integer would read it as false.
    for (const auto& [stored, read] :
         {std::pair{Value("false"), false}, std::pair{Value("true"), true},
          std::pair{Value("NO"), false}, std::pair{Value("YES"), true},
          std::pair{Value("0"), false}, std::pair{Value("1"), true},
          std::pair{Value(int64_t{0}), false}, std::pair{Value(int64_t{1}), true},
          std::pair{Value(int64_t{-3}), true}, std::pair{Value(0.0), false},
          std::pair{Value(0.5), true}}) {
      seed(c.key, stored);
      EXPECT_EQ(c.read(s), read) << c.key << " = " << describe(stored);
    }
    // Text is matched against a fixed set and not parsed as a number: the integer -3 reads as
    // true, but the text "2" falls back to the default.
    for (Value other : {Value("maybe"), Value(""), Value("2"), Value(Array{}), Value(Dict{})}) {
      seed(c.key, other);
      EXPECT_EQ(c.read(s), c.fallback) << c.key << " = " << describe(other);
    }
  }
}

// Numeric getters are stricter about type than the boolean ones: a text such as "0.2" or a boolean
// gives the default. Range rules differ by key. The two delays are held within 0 to 0.3, scale and
// volume come back as stored even when negative or above 1, any negative reach means infinity, and
// a finger count other than 3 or 4 reads as 0. NaN needs a check of its own, because it compares
// false with both bounds and would slip through a clamp; infinity does clamp, to 0.3.
TEST_F(SettingsStoreTest, NumbersClampAndTolerateTypes) {
  struct Case {
    const char* key;
    std::function<double(SettingsManager&)> read;
    std::optional<Value> value;  // absent: the key is not stored
    // A double also holds the finger counts and infinity, so one table serves all the getters. No
    // case expects NaN, which would not compare equal even to itself.
    double expected;
  } cases[] = {
      {"cmdTabPieDelay", &SettingsManager::cmdTabPieDelay, std::nullopt, 0.08},
      {"cmdTabPieDelay", &SettingsManager::cmdTabPieDelay, Value(0.5), 0.3},
      {"cmdTabPieDelay", &SettingsManager::cmdTabPieDelay, Value(0.3), 0.3},
      {"cmdTabPieDelay", &SettingsManager::cmdTabPieDelay, Value(0.2), 0.2},
      {"cmdTabPieDelay", &SettingsManager::cmdTabPieDelay, Value(-1.0), 0},
      {"cmdTabPieDelay", &SettingsManager::cmdTabPieDelay, Value(int64_t{-1}), 0},
      {"cmdTabPieDelay", &SettingsManager::cmdTabPieDelay, Value(0.0), 0},
      {"cmdTabPieDelay", &SettingsManager::cmdTabPieDelay, Value("0.2"), 0.08},
      {"cmdTabPieDelay", &SettingsManager::cmdTabPieDelay, Value(true), 0.08},
      {"cmdTabPieDelay", &SettingsManager::cmdTabPieDelay, Value(std::nan("")), 0.08},
      {"cmdTabPieDelay", &SettingsManager::cmdTabPieDelay, Value(kInf), 0.3},
      {"windowPieDelay", &SettingsManager::windowPieDelay, std::nullopt, 0.08},
      {"windowPieDelay", &SettingsManager::windowPieDelay, Value(0.5), 0.3},
      {"windowPieDelay", &SettingsManager::windowPieDelay, Value(-1.0), 0},
      {"windowPieDelay", &SettingsManager::windowPieDelay, Value("0.2"), 0.08},
      {"windowPieDelay", &SettingsManager::windowPieDelay, Value(int64_t{0}), 0},
      {"windowPieDelay", &SettingsManager::windowPieDelay, Value(-std::nan("")), 0.08},
      {"pieMenuScale", &SettingsManager::pieMenuScale, std::nullopt, 1.1},
      {"pieMenuScale", &SettingsManager::pieMenuScale, Value(1.5), 1.5},
      {"pieMenuScale", &SettingsManager::pieMenuScale, Value(int64_t{2}), 2},
      {"pieMenuScale", &SettingsManager::pieMenuScale, Value(-3.0), -3},
      {"pieMenuScale", &SettingsManager::pieMenuScale, Value("1.3"), 1.1},
      {"pieReach", &SettingsManager::pieReach, std::nullopt, 400},
      {"pieReach", &SettingsManager::pieReach, Value(int64_t{-1}), kInf},
      {"pieReach", &SettingsManager::pieReach, Value(-1.0), kInf},
      {"pieReach", &SettingsManager::pieReach, Value(-0.5), kInf},
      {"pieReach", &SettingsManager::pieReach, Value(250.0), 250},
      {"pieReach", &SettingsManager::pieReach, Value(int64_t{600}), 600},
      {"pieReach", &SettingsManager::pieReach, Value(0.0), 0},
      {"pieReach", &SettingsManager::pieReach, Value("-1"), 400},
      {"pieReach", &SettingsManager::pieReach, Value(std::nan("")), 400},
      {"pieReach", &SettingsManager::pieReach, Value(-kInf), kInf},
      {"soundVolume", &SettingsManager::soundVolume, std::nullopt, 0.5},
      {"soundVolume", &SettingsManager::soundVolume, Value(0.0), 0},
      {"soundVolume", &SettingsManager::soundVolume, Value(2.0), 2},
      {"soundVolume", &SettingsManager::soundVolume, Value(int64_t{1}), 1},
      {"soundVolume", &SettingsManager::soundVolume, Value("0.3"), 0.5},
      {"swipeFingers", [](SettingsManager& s) { return double(s.swipeFingers()); }, std::nullopt,
       0},
      {"swipeFingers", [](SettingsManager& s) { return double(s.swipeFingers()); },
       Value(int64_t{3}), 3},
      {"swipeFingers", [](SettingsManager& s) { return double(s.swipeFingers()); },
       Value(int64_t{4}), 4},
      {"swipeFingers", [](SettingsManager& s) { return double(s.swipeFingers()); },
       Value(int64_t{5}), 0},
      {"swipeFingers", [](SettingsManager& s) { return double(s.swipeFingers()); },
       Value(int64_t{2}), 0},
      {"swipeFingers", [](SettingsManager& s) { return double(s.swipeFingers()); }, Value(4.0), 4},
      {"swipeFingers", [](SettingsManager& s) { return double(s.swipeFingers()); }, Value(3.5), 0},
      {"swipeFingers", [](SettingsManager& s) { return double(s.swipeFingers()); }, Value("3"), 0},
  };
  SettingsManager& s = store();
  for (const auto& c : cases) {
    // Cases for one key share the stored domain, so an absent value has to be made by removing the
    // key; otherwise the value of an earlier case would still be read.
    if (c.value)
      seed(c.key, *c.value);
    else
      unset(c.key);
    // The comparison is exact on purpose: the expected results are the stored number, a bound or
    // the default, with no arithmetic that could round.
    EXPECT_EQ(c.read(s), c.expected) << c.key << " = " << (c.value ? describe(*c.value) : "absent");
  }
}

// A list or map is taken whole or not at all: one element of the wrong type discards the rest too.
TEST_F(SettingsStoreTest, ListsAndMapsOfAnotherShapeReadAsTheirDefault) {
  SettingsManager& s = store();
  // The pair returned when no usable list is stored. An empty stored list is a valid choice and
  // stays empty, while {"a", 1} gives this pair and not just "a".
  const std::vector<std::string> builtIn = {"com.spotify.client", "com.apple.Music"};
  struct Case {
    std::optional<Value> value;
    std::vector<std::string> pinned;
  } pinned[] = {
      {std::nullopt, builtIn},         {Value(Array{}), {}},  {Value(Array{"a", "b"}), {"a", "b"}},
      {Value(Array{"a", 1}), builtIn}, {Value("a"), builtIn},
  };
  for (const auto& c : pinned) {
    if (c.value)
      seed("pinnedBundleIDs", *c.value);
    else
      unset("pinnedBundleIDs");
    EXPECT_EQ(s.pinnedBundleIDs(), c.pinned);
  }

  // The valid "x" is lost together with the number 2, since the result is the empty default and
  // not a filtered list.
  seed("pieTipsDismissed", Array{"x", 2});
  EXPECT_TRUE(s.pieTipsDismissed().empty());
  // Here the entry for "b" has a number where a text belongs, so the good entry for "a" goes as
  // well. A text that names no mode is treated differently: it stays in the map, as the
  // FreezeModes test shows.
  seed("freezeModes", Dict{{"a", "never"}, {"b", 3}});
  EXPECT_TRUE(s.freezeModes().empty());
  seed("appWorkspaceRulesV1", Array{"a"});
  EXPECT_TRUE(s.appWorkspaceRules().empty());
}

TEST_F(SettingsStoreTest, SettersStoreTheirFormsAndPost) {
  SettingsManager& s = store();

  s.setPieReach(kInf);
  // Infinity is stored as -1, and the getter turns a negative number back into infinity, so the
  // value survives the round trip. A finite reach such as 250 is stored unchanged.
  EXPECT_EQ(stored("pieReach"), Value(int64_t{-1}));
  EXPECT_EQ(s.pieReach(), kInf);
  s.setPieReach(250);
  EXPECT_EQ(stored("pieReach"), Value(250.0));

  struct Fingers {
    int set;
    // Counts other than 3 and 4 are stored as 0, so setting 2 or 5 clears the choice and does not
    // pick the nearest valid count.
    int64_t storedValue;
  } fingers[] = {{3, 3}, {4, 4}, {2, 0}, {5, 0}, {0, 0}};
  for (const auto& f : fingers) {
    // Counted anew for each call, because the last three cases all store 0 and must still post
    // once each: this setter posts whether or not the value changed.
    size_t before = posts("swipeSettingsChanged");
    s.setSwipeFingers(f.set);
    EXPECT_EQ(stored("swipeFingers"), Value(f.storedValue)) << f.set;
    EXPECT_EQ(posts("swipeSettingsChanged"), before + 1);
  }

  s.setShowWorkspaceNameInMenuBar(true);
  s.setColoredMenuBarIcon(true);
  EXPECT_TRUE(s.showWorkspaceNameInMenuBar());
  EXPECT_TRUE(s.coloredMenuBarIcon());
  // One post from each of the two setters above.
  EXPECT_EQ(posts("menuBarLookChanged"), 2u);

  s.setSmartFreezeEnabled(false);
  EXPECT_EQ(stored("smartFreezeEnabled"), Value(false));
  EXPECT_EQ(posts("smartFreezeSettingsChanged"), 1u);

  s.dismissPieTip("reach");
  s.dismissPieTip("keys");
  // Dismissing the same tip again adds nothing and does not move it: reach, keys, reach is stored
  // as reach, keys.
  s.dismissPieTip("reach");
  EXPECT_EQ(stored("pieTipsDismissed"), Value(Array{"reach", "keys"}));
}

TEST_F(SettingsStoreTest, PerDisplaySwitchingTellsTheWorkspaceManagerOnlyOnAChange) {
  SettingsManager& s = store();
  WorkspaceManager& workspaces = WorkspaceManager::shared();
  int changes = 0;
  // Filled in by the observer while the setter is still running. It proves that the new value is
  // stored before the notification goes out, so an observer that reads the setting sees the new
  // state.
  bool writtenFirst = false;
  // The token is declared after the two locals that the lambda refers to, so it is destroyed
  // before them.
  auto token = plat::notes().observe("activeWorkspaceChanged", [&](const plat::Note&) {
    ++changes;
    writtenFirst = stored("perDisplaySwitching") == Value(true);
  });
  // An absent key already reads as false, so setting false is no change: nothing is posted and the
  // key stays unwritten.
  s.setPerDisplaySwitching(false);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(writes("perDisplaySwitching"), 0u);
  s.setPerDisplaySwitching(true);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(writtenFirst);
  EXPECT_TRUE(workspaces.perDisplay());
  // Repeating the value already in force adds neither a write nor a post, so both totals stay at
  // 1.
  s.setPerDisplaySwitching(true);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(writes("perDisplaySwitching"), 1u);
  EXPECT_EQ(world().log().count("Workspaces", "each display switches on its own: on"), 1u);
}

TEST_F(SettingsStoreTest, SwitcherSettersReachTheHotkeyManagerThenPost) {
  SettingsManager& s = store();
  HotkeyManager& hk = HotkeyManager::shared();
  auto setSolo = [&](bool on) { hk.setSoloWorkspace(on); };
  // Turning the app pie off asks the window tracker for a recompute of the solo flag on the next
  // turn (no workspace holds anything yet, so it answers false).
  setSolo(true);
  s.setCmdTabAppPie(false);
  EXPECT_FALSE(s.cmdTabAppPie());
  EXPECT_FALSE(hk.configuration().cmdTabPie);
  EXPECT_EQ(posts("shortcutsChanged"), 1u);
  // The flag still holds here because the recompute is only queued. Advancing by 0 runs the queued
  // work without moving the clock.
  EXPECT_TRUE(hk.soloWorkspace());
  advance(0);
  EXPECT_FALSE(hk.soloWorkspace());
  // Turning it on clears the flag at once, before the notification.
  setSolo(true);
  // Starts as true so that the check below fails if the observer is not called at all, as well as
  // when it runs before the flag is cleared.
  bool soloAtPost = true;
  auto token = plat::notes().observe("shortcutsChanged",
                                     [&](const plat::Note&) { soloAtPost = hk.soloWorkspace(); });
  s.setSwitcher(true, HotkeyAction::appPie);
  EXPECT_TRUE(hk.configuration().cmdTabPie);
  EXPECT_FALSE(soloAtPost);
  token.reset();

  // Switching the window pie off empties both the key held by the hotkey manager and the list of
  // opening keys. Switching it on again brings back the default shortcut.
  s.setSwitcher(false, HotkeyAction::windowPie);
  EXPECT_EQ(stored("windowPieSwitcher"), Value(false));
  EXPECT_EQ(hk.configuration().windowSwitcher, std::nullopt);
  EXPECT_TRUE(s.openKeys(HotkeyAction::windowPie).empty());
  s.setWindowPieSwitcher(true);
  EXPECT_EQ(hk.configuration().windowSwitcher, (Shortcut{50, 0x40000}));
  // One post from each of the four switcher calls so far: app pie off and on, then window pie off
  // and on.
  EXPECT_EQ(posts("shortcutsChanged"), 4u);

  // These two actions have no on/off switch here, so the calls must do nothing. The size of the
  // whole journal is compared in order to catch any recorded side effect, not just a write to one
  // key.
  size_t before = world().journal().all().size();
  s.setSwitcher(true, HotkeyAction::workspacePie);
  s.setSwitcher(true, HotkeyAction::nextWorkspace);
  EXPECT_EQ(world().journal().all().size(), before);
}

TEST_F(SettingsStoreTest, FreezeModes) {
  SettingsManager& s = store();
  using M = SettingsManager::FreezeMode;
  // With nothing stored, an app on the built-in list defaults to never and any other app to smart.
  EXPECT_EQ(s.freezeMode("com.apple.mail"), M::never);
  EXPECT_EQ(s.freezeMode("com.example.app"), M::smart);
  // The size is pinned, so adding or removing a built-in entry means changing this number too.
  EXPECT_EQ(SettingsManager::builtInNeverFreeze().size(), 59u);

  seed("freezeModes", Dict{{"com.apple.mail", "always"}, {"com.example.app", "sometimes"}});
  // A stored mode wins over the built-in list.
  EXPECT_EQ(s.freezeMode("com.apple.mail"), M::always);
  EXPECT_EQ(s.freezeMode("com.example.app"), M::smart);  // not a raw value

  // Never is this app's own default, so its entry is removed and not stored. The other app's
  // unknown text "sometimes" is left as it was, so a change to one app does not clean up the rest.
  s.setFreezeMode(M::never, "com.apple.mail");
  EXPECT_EQ(s.freezeModes(),
            (std::map<std::string, std::string>{{"com.example.app", "sometimes"}}));
  // Smart differs from the built-in never for this app, so it has to be stored. For the other app
  // smart is the default, and setting it below removes the entry.
  s.setFreezeMode(M::smart, "com.apple.mail");
  EXPECT_EQ(s.freezeModes().at("com.apple.mail"), "smart");
  s.setFreezeMode(M::smart, "com.example.app");
  EXPECT_FALSE(s.freezeModes().contains("com.example.app"));
  s.setFreezeMode(M::always, "com.example.app");
  EXPECT_EQ(s.freezeModes().at("com.example.app"), "always");
  // Each of the four setFreezeMode calls posts once, including the two that only removed an entry.
  EXPECT_EQ(posts("smartFreezeSettingsChanged"), 4u);

  // The text of each mode must parse back to the same mode, since the text is what is stored.
  // Parsing is case-sensitive.
  for (auto m : SettingsManager::allFreezeModes) EXPECT_EQ(freezeMode(rawValue(m)), m);
  EXPECT_EQ(freezeMode("Smart"), std::nullopt);
}

TEST_F(SettingsStoreTest, AppRules) {
  SettingsManager& s = store();
  Uuid work = *Uuid::parse("11111111-2222-4333-8444-555555555555");
  Uuid home = *Uuid::parse("AAAAAAAA-2222-4333-8444-555555555555");
  // The apps are seeded out of order because the list for a workspace must come back sorted. The
  // text that is no UUID reads as having no rule, the same as an app that is absent.
  seed("appWorkspaceRulesV1", Dict{{"com.b", work.string()},
                                   {"com.a", work.string()},
                                   {"com.c", home.string()},
                                   {"com.d", "not a uuid"},
                                   {"com.e", "11111111-2222-4333-8444-555555555555"}});
  EXPECT_EQ(s.appWorkspace("com.a"), work);
  EXPECT_EQ(s.appWorkspace("com.d"), std::nullopt);
  EXPECT_EQ(s.appWorkspace("com.z"), std::nullopt);
  EXPECT_EQ(s.apps(work), (std::vector<std::string>{"com.a", "com.b", "com.e"}));
  // Only the rules pointing to this workspace go. The unreadable rule for "com.d" matches no
  // workspace and is kept as stored.
  s.dropAppRules(work);
  EXPECT_EQ(stored("appWorkspaceRulesV1"),
            Value(Dict{{"com.c", home.string()}, {"com.d", "not a uuid"}}));
}

// Each case on a desktop of its own, with only its trackpad settings.
TEST(SettingsSwipeTest, SwipeFingersFollowTheTrackpadSettings) {
  struct Case {
    const char* what;
    // Each entry is a preference domain, a key and its value.
    std::vector<std::tuple<std::string, std::string, Value>> prefs;
    // The stored finger count; 0 means that nothing is stored and the trackpad settings decide.
    int fingers;
    // The lowest and highest count that should trigger a swipe. With three-finger drag on, three
    // fingers are taken and the range becomes {4, 4}; a stored count of 3 overrides that and gives
    // {3, 3}.
    SettingsManager::FingerRange range;
  } cases[] = {
      {"nothing set", {}, 0, {3, 3}},
      {"three and four finger swipes",
       {{"com.apple.AppleMultitouchTrackpad", "TrackpadThreeFingerHorizSwipeGesture", 2},
        {"com.apple.AppleMultitouchTrackpad", "TrackpadFourFingerHorizSwipeGesture", 2}},
       0,
       {3, 4}},
      {"three-finger swipe only",
       {{"com.apple.AppleMultitouchTrackpad", "TrackpadThreeFingerHorizSwipeGesture", 1}},
       0,
       {3, 3}},
      {"three-finger drag",
       {{"com.apple.AppleMultitouchTrackpad", "TrackpadThreeFingerDrag", 1}},
       0,
       {4, 4}},
      {"four-finger swipe from the Bluetooth trackpad",
       {{"com.apple.driver.AppleBluetoothMultitouch.trackpad",
         "TrackpadFourFingerHorizSwipeGesture", 2}},
       0,
       {4, 4}},
      {"a 0 in the built-in domain lets the Bluetooth one decide",
       {{"com.apple.AppleMultitouchTrackpad", "TrackpadThreeFingerHorizSwipeGesture", 0},
        {"com.apple.driver.AppleBluetoothMultitouch.trackpad",
         "TrackpadThreeFingerHorizSwipeGesture", 1}},
       0,
       {3, 3}},
      {"a Bluetooth 0 is off",
       {{"com.apple.driver.AppleBluetoothMultitouch.trackpad", "TrackpadThreeFingerDrag", 0}},
       0,
       {3, 3}},
      {"a string is not a number",
       {{"com.apple.AppleMultitouchTrackpad", "TrackpadThreeFingerDrag", "1"}},
       0,
       {3, 3}},
      {"a stored count wins",
       {{"com.apple.AppleMultitouchTrackpad", "TrackpadThreeFingerDrag", 1}},
       3,
       {3, 3}},
  };
  for (const auto& c : cases) {
    // Made before any seeding and destroyed at the end of each round, so no preference carries
    // over to the next case.
    plat::sim::World w;
    for (const auto& [domain, key, value] : c.prefs) w.prefs().seed(domain, key, value);
    if (c.fingers) w.defaults().seed("swipeFingers", int64_t{c.fingers});
    EXPECT_EQ(SettingsManager::shared().resolvedSwipeFingers(), c.range) << c.what;
  }
}

TEST_F(SettingsStoreTest, MacWindowKeyComesFromTheSymbolicHotkeys) {
  // The key code is the second parameter and the modifiers are the third. The extra low bit in
  // 0x40000 | 1 must be masked out, so the result is {122, 0x40000}.
  world().prefs().seed(
      "com.apple.symbolichotkeys", "AppleSymbolicHotKeys",
      Dict{{"27", Dict{{"enabled", true},
                       {"value", Dict{{"parameters", Array{65535, 122, 0x40000 | 1}}}}}}});
  EXPECT_EQ(SettingsManager::readMacWindowKey(), (Shortcut{122, 0x40000}));
  EXPECT_EQ(store().windowSwitcherKey(), (Shortcut{122, 0x40000}));
  // A value of the wrong shape gives the built-in shortcut, not an empty one and not the last good
  // one.
  world().prefs().seed("com.apple.symbolichotkeys", "AppleSymbolicHotKeys", "garbage");
  EXPECT_EQ(SettingsManager::readMacWindowKey(), (Shortcut{50, 0x40000}));
}

TEST_F(SettingsStoreTest, LaunchAtLoginOncePerInstallation) {
  auto& login = world().loginItems();
  store().turnOnLaunchAtLoginOnFirstRun();
  // The list keeps every request in order, so it shows repeated requests that the final status
  // alone would hide.
  EXPECT_EQ(login.requests(), (std::vector<bool>{true}));
  EXPECT_EQ(login.status(), plat::LoginItems::Status::Enabled);
  EXPECT_EQ(stored("launchAtLoginDefaulted"), Value(true));

  store().setLaunchAtLogin(false);
  // The flag stored by the first call blocks this one. Without it the list would end with a second
  // true and undo the user's choice.
  store().turnOnLaunchAtLoginOnFirstRun();  // a later launch: the user's choice stands
  EXPECT_EQ(login.requests(), (std::vector<bool>{true, false}));
  EXPECT_EQ(login.status(), plat::LoginItems::Status::NotRegistered);

  login.setError("not supported");
  store().setLaunchAtLogin(true);  // the error is dropped
  EXPECT_EQ(login.status(), plat::LoginItems::Status::NotRegistered);
}

TEST_F(SettingsStoreTest, LaunchAtLoginWaitsForNoOneWhoSawTheTour) {
  seed("hasSeenWelcome", true);
  store().turnOnLaunchAtLoginOnFirstRun();
  // Someone who has seen the tour is not a first-time user, so nothing is requested. The flag is
  // stored all the same, which settles the matter for later launches.
  EXPECT_TRUE(world().loginItems().requests().empty());
  EXPECT_EQ(stored("launchAtLoginDefaulted"), Value(true));
}

TEST_F(SettingsStoreTest, Tables) {
  // The stops run upward and end in infinity, which is stored as -1. The default reach of 400 is
  // one of them.
  EXPECT_EQ(SettingsManager::pieReachStops(),
            (std::array<double, 8>{0, 50, 100, 150, 250, 400, 600, kInf}));
  EXPECT_EQ(SettingsManager::notMenuBarApps(),
            (std::set<std::string>{"com.anthropic.claudefordesktop"}));
  EXPECT_TRUE(SettingsManager::builtInNeverFreeze().contains("com.anthropic.claudefordesktop"));
}

}  // namespace
}  // namespace vemble
