/*
 * Checks how shortcut and pie-key settings are read, stored, refused and handed to the hotkey
 * manager, all inside a simulated world. The tests put raw values into the simulated defaults or
 * call a setter, then compare three places that must agree: what SettingsManager returns, what is
 * left in the defaults, and HotkeyManager's configuration. Log lines and the "shortcutsChanged"
 * notice are checked as further results of a write. The lock tests add a worker thread that holds
 * the hotkey manager's lock, to show that a setter waits for it and posts its notice only after
 * letting it go.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "input/HotkeyManager.h"
#include "platform/Dispatch.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/sim/World.h"
#include "store/SettingsManager.h"
#include "support/SimTest.h"

namespace vemble {
namespace {

using A = HotkeyAction;
// The names of these masks differ from the names in the texts expected below: kCtrl is written
// "Super", kOpt "Ctrl" and kCmd "Alt". So {48, kCtrl} is the Super+Tab of the refusal cases, and
// {12, kCmd} is logged as "Alt+Q".
constexpr uint64_t kShift = 0x20000, kCtrl = 0x40000, kOpt = 0x80000, kCmd = 0x100000,
                   kFn = 0x800000;

class ShortcutStorageTest : public test::SimTest {
 protected:
  SettingsManager& store() { return SettingsManager::shared(); }
  // Goes straight to the defaults, past SettingsManager's setters, so it can plant values of a
  // wrong shape that no setter would write.
  void seed(const std::string& key, Value v) { world().defaults().seed(key, std::move(v)); }
  std::vector<std::string> settingsLines(const std::string& part) {
    std::vector<std::string> out;
    for (const auto& l : world().log().find("Settings", part)) out.push_back(l.text);
    return out;
  }
  // Changes only the simulated system preference. The hotkey manager learns of the key when
  // refreshWindowSwitcherKey runs, so each test calls that afterwards. The key code and the flags
  // are the second and third parameters.
  void macWindowKey(int64_t key, int64_t flags) {
    world().prefs().seed(
        "com.apple.symbolichotkeys", "AppleSymbolicHotKeys",
        Dict{{"27",
              Dict{{"enabled", true}, {"value", Dict{{"parameters", Array{65535, key, flags}}}}}}});
  }
};

// The stored key is usually 125 because the default for nextWorkspace is 124 with kCtrl: a result
// of 124 then shows that the entry was rejected. An unusable entry falls back to the default,
// whereas an empty list is a valid entry meaning off. Flags are masked, not rejected: 0x840100
// (kCtrl, kFn and 0x100) reads as 0x40000. Only a modifier-only key, such as −2, keeps kFn.
TEST_F(ShortcutStorageTest, ReadingStoredShortcuts) {
  SettingsManager& s = store();
  struct Case {
    const char* what;
    Value entry;
    std::optional<Shortcut> nextWorkspace;
  } cases[] = {
      {"a pair", Array{125, kCtrl}, Shortcut{125, kCtrl}},
      {"flags beyond ⇧⌃⌥⌘ are dropped", Array{125, kCtrl | kFn | 0x100}, Shortcut{125, kCtrl}},
      {"a modifier-only pair keeps fn", Array{-2, kOpt | kFn | 0x100}, Shortcut{-2, kOpt | kFn}},
      {"empty is off", Array{}, std::nullopt},
      {"one number is the default", Array{5}, Shortcut{124, kCtrl}},
      {"three numbers are the default", Array{5, 6, 7}, Shortcut{124, kCtrl}},
      {"negative flags are the default", Array{5, -1}, Shortcut{124, kCtrl}},
      {"a key code beyond 65535 is the default", Array{65536, kCtrl}, Shortcut{124, kCtrl}},
      {"a key below −2 is the default", Array{-3, kCtrl}, Shortcut{124, kCtrl}},
      {"the highest key code is kept", Array{65535, kCtrl}, Shortcut{65535, kCtrl}},
      {"an integral double counts", Array{125.0, 262144.0}, Shortcut{125, kCtrl}},
      {"a string element is the default", Array{125, "x"}, Shortcut{124, kCtrl}},
  };
  for (const auto& c : cases) {
    // The same manager answers for each case, so shortcut() has to look at the stored value again
    // on every call; a cached map would fail from the second case on.
    seed("shortcutsV2", Dict{{"nextWorkspace", c.entry}});
    EXPECT_EQ(s.shortcut(A::nextWorkspace), c.nextWorkspace) << c.what;
  }
  // One value of another shape makes the whole map unreadable.
  seed("shortcutsV2", Dict{{"nextWorkspace", Array{125, kCtrl}}, {"appPie", "x"}});
  // The pair for nextWorkspace is well formed, yet 124 comes back instead of 125, because the
  // string under appPie spoils the map for every action.
  EXPECT_EQ(s.shortcut(A::nextWorkspace), (Shortcut{124, kCtrl}));
  seed("shortcutsV2", Array{});
  // With a list where the map should be, the built-in defaults remain. Just four actions have one;
  // an action that is off is absent from the result rather than present with an empty value.
  EXPECT_EQ(s.shortcuts(), (std::map<A, Shortcut>{{A::workspacePie, {-1, kCmd}},
                                                  {A::workspaceNumber, {18, kCtrl}},
                                                  {A::previousWorkspace, {123, kCtrl}},
                                                  {A::nextWorkspace, {124, kCtrl}}}));
}

TEST_F(ShortcutStorageTest, AnEntryExistsOnlyWhileItDiffersFromTheDefault) {
  SettingsManager& s = store();
  // This pair must not be the built-in default of any action, or storing it would leave no entry
  // and the first checks in the loop would fail.
  std::vector<int64_t> other = {7, static_cast<int64_t>(kCtrl | kOpt)};
  for (A a : kAllHotkeyActions) {
    std::string raw(rawValue(a));
    s.store(other, a);
    ASSERT_TRUE(stored("shortcutsV2")) << raw;
    Dict map = std::get<Dict>(*stored("shortcutsV2"));
    ASSERT_TRUE(map.find(raw)) << raw;
    EXPECT_EQ(*map.find(raw), Value(Array{7, kCtrl | kOpt})) << raw;
    // An action without a built-in default leaves asList empty, which means off. For such an
    // action off is the default, so storing it must remove the entry just as storing the default
    // pair does for the others.
    auto builtIn = Shortcut::builtInDefault(a);
    std::vector<int64_t> asList;
    if (builtIn) asList = {builtIn->key, static_cast<int64_t>(builtIn->mods)};
    s.store(asList, a);
    ASSERT_TRUE(stored("shortcutsV2")) << raw;
    EXPECT_FALSE(std::get<Dict>(*stored("shortcutsV2")).contains(raw)) << raw;
    EXPECT_EQ(s.shortcut(a), builtIn) << raw;
    s.store(other, a);
    s.store(std::nullopt, a);
    // The map itself stays in the defaults, possibly empty, after its last entry has gone; only
    // the action's entry is removed.
    ASSERT_TRUE(stored("shortcutsV2")) << raw;
    EXPECT_FALSE(std::get<Dict>(*stored("shortcutsV2")).contains(raw)) << raw;
  }
  // Off is stored only for an action that is on by default.
  s.store(std::vector<int64_t>{}, A::workspacePie);
  // Off has to be written as an empty list here: without an entry, workspacePie would read as its
  // default, −1 with kCmd, and be on again.
  EXPECT_EQ(stored("shortcutsV2"), Value(Dict{{"workspacePie", Array{}}}));
  s.store(std::vector<int64_t>{}, A::appPie);
  EXPECT_EQ(stored("shortcutsV2"), Value(Dict{{"workspacePie", Array{}}}));
  EXPECT_EQ(s.shortcut(A::workspacePie), std::nullopt);
}

// The log tells what was asked for, not what changed: nullopt is logged as "default", while the
// explicit pair 124 with 262144 is logged as numbers although it equals the default. Each of the
// four calls posts a notice, including the last, which turns off an action that is off already.
TEST_F(ShortcutStorageTest, StoreLogsAndPosts) {
  SettingsManager& s = store();
  s.store(std::vector<int64_t>{125, kCtrl}, A::nextWorkspace);
  s.store(std::nullopt, A::nextWorkspace);
  s.store(std::vector<int64_t>{124, kCtrl}, A::nextWorkspace);
  s.store(std::vector<int64_t>{}, A::appPie);
  EXPECT_EQ(settingsLines("shortcut "),
            (std::vector<std::string>{
                "shortcut nextWorkspace: [125, 262144]", "shortcut nextWorkspace: default",
                "shortcut nextWorkspace: [124, 262144]", "shortcut appPie: off"}));
  EXPECT_EQ(posts("shortcutsChanged"), 4u);

  // The further keys are seeded, not passed to store(), so the log line must pick them up from the
  // defaults. A reset of the primary key leaves them in place.
  seed("workspacePieMoreKeys", Array{Array{0, kOpt}, Array{11, kCtrl | kShift}});
  s.store(std::nullopt, A::workspacePie);
  ASSERT_FALSE(settingsLines("shortcut workspacePie").empty());
  EXPECT_EQ(settingsLines("shortcut workspacePie").back(),
            "shortcut workspacePie: default + Ctrl+A + Shift+Super+B");
}

// The first key of the list becomes the primary one in "shortcutsV2"; the rest go to
// "workspacePieMoreKeys", without repeats and at most two. Of the five keys given, −2 is the
// primary, the second 5 is dropped as a repeat, 5 and 6 are kept, and 7 is one too many.
TEST_F(ShortcutStorageTest, WorkspacePieKeysAreEditedAsOneList) {
  SettingsManager& s = store();
  HotkeyManager& hk = HotkeyManager::shared();
  s.setWorkspacePieKeys({{-2, kOpt | kFn}, {5, kCmd}, {5, kCmd}, {6, kCmd}, {7, kCmd}});
  EXPECT_EQ(stored("workspacePieMoreKeys"), Value(Array{Array{5, kCmd}, Array{6, kCmd}}));
  EXPECT_EQ(s.shortcut(A::workspacePie), (Shortcut{-2, kOpt | kFn}));
  EXPECT_EQ(s.moreWorkspacePieKeys(), (std::vector<Shortcut>{{5, kCmd}, {6, kCmd}}));
  EXPECT_EQ(hk.configuration().bindings.at(A::workspacePie), (Shortcut{-2, kOpt | kFn}));
  EXPECT_EQ(hk.configuration().moreWorkspaceKeys, (std::vector<Shortcut>{{5, kCmd}, {6, kCmd}}));
  // openKeys gives the primary key alone here, although two further keys are stored.
  EXPECT_EQ(s.openKeys(A::workspacePie), (std::vector<Shortcut>{{-2, kOpt | kFn}}));

  // The default as the only key leaves nothing stored.
  s.setWorkspacePieKeys({{-1, kCmd}});
  // The two settings are cleared differently: the list of further keys disappears from the
  // defaults, while "shortcutsV2" stays as an empty map.
  EXPECT_EQ(stored("workspacePieMoreKeys"), std::nullopt);
  EXPECT_EQ(stored("shortcutsV2"), Value(Dict{}));
  EXPECT_TRUE(hk.configuration().moreWorkspaceKeys.empty());

  // No key at all turns the pie off; stored further keys then count for nothing.
  seed("workspacePieMoreKeys", Array{Array{5, kCmd}});
  s.setWorkspacePieKeys({});
  EXPECT_EQ(stored("shortcutsV2"), Value(Dict{{"workspacePie", Array{}}}));
  EXPECT_EQ(stored("workspacePieMoreKeys"), std::nullopt);
  // Seeded a second time, because the call above removed the list. This shows that the reader
  // itself ignores further keys while the primary is off, and doesn't rely on the setter having
  // cleaned up.
  seed("workspacePieMoreKeys", Array{Array{5, kCmd}});
  EXPECT_TRUE(s.moreWorkspacePieKeys().empty());
  EXPECT_EQ(hk.configuration().bindings.count(A::workspacePie), 0u);
}

// No "shortcutsV2" is stored, so the primary key that further keys are compared with is the
// default, −1 with kCmd. Skipped entries don't use up the limit of two: in the second case the
// primary and a repeat are passed over and 2 and 3 are both returned, the latter without kFn. An
// entry that is a list of integers but unusable costs only itself; an element of another type
// empties the result.
TEST_F(ShortcutStorageTest, FurtherWorkspacePieKeysAsStored) {
  SettingsManager& s = store();
  struct Case {
    const char* what;
    Value stored;
    std::vector<Shortcut> more;
  } cases[] = {
      {"pairs in order, at most two",
       Array{Array{1, kCmd}, Array{2, kCmd}, Array{3, kCmd}},
       {{1, kCmd}, {2, kCmd}}},
      {"the primary key and repeats are skipped",
       Array{Array{-1, kCmd}, Array{2, kCmd}, Array{2, kCmd}, Array{3, kCmd | kFn}},
       {{2, kCmd}, {3, kCmd}}},
      {"entries of another length are skipped",
       Array{Array{1}, Array{2, kCmd, 3}, Array{4, kCmd}},
       {{4, kCmd}}},
      {"negative flags are skipped", Array{Array{1, -5}, Array{4, kCmd}}, {{4, kCmd}}},
      {"keys out of range are skipped",
       Array{Array{70000, kCmd}, Array{-9, kCmd}, Array{4, kCmd}},
       {{4, kCmd}}},
      {"an element that is no integer list voids the list", Array{Array{1, kCmd}, "x"}, {}},
      {"another type", "x", {}},
  };
  for (const auto& c : cases) {
    seed("workspacePieMoreKeys", c.stored);
    EXPECT_EQ(s.moreWorkspacePieKeys(), c.more) << c.what;
  }
}

// Each case on a desktop of its own.
TEST(ShortcutRefusalTest, RefusalTexts) {
  struct Case {
    const char* what;
    Dict domain;
    int64_t key;
    uint64_t mods;
    A action;
    // The position, in the workspace pie's list, of the key being recorded anew; nullopt means a
    // key is being added. That one position is left out of the comparison. With −1 as primary and
    // 5 and 6 as further keys, 5 is accepted for slot 1, its own place. The primary key offered
    // for slot 1 is still refused, since it sits in slot 0, and slot 3 leaves out nothing.
    std::optional<int> slot;
    std::optional<std::string> refusal;
  } cases[] = {
      {"Alt+Tab, the window manager's, is free",
       {},
       48,
       kCmd,
       A::workspacePie,
       std::nullopt,
       std::nullopt},
      {"Super+Tab for the workspace pie",
       {},
       48,
       kCtrl,
       A::workspacePie,
       std::nullopt,
       "Already used by App pie"},
      {"Super+Tab for the app pie itself", {}, 48, kCtrl, A::appPie, std::nullopt, std::nullopt},
      {"Super+Tab with the switcher pie off",
       {{"cmdTabAppPie", false}},
       48,
       kCtrl,
       A::workspacePie,
       std::nullopt,
       std::nullopt},
      {"Super+Tab with the setting of another type",
       {{"cmdTabAppPie", "maybe"}},
       48,
       kCtrl,
       A::workspacePie,
       std::nullopt,
       "Already used by App pie"},
      {"the next-window key (Super+`)",
       {},
       50,
       kCtrl,
       A::nextWorkspace,
       std::nullopt,
       "Already used by Windows of this app"},
      {"the next-window key for the window pie",
       {},
       50,
       kCtrl,
       A::windowPie,
       std::nullopt,
       std::nullopt},
      {"the next-window key with the switcher off",
       {{"windowPieSwitcher", false}},
       50,
       kCtrl,
       A::appPie,
       std::nullopt,
       std::nullopt},
      {"another action's key",
       {},
       124,
       kCtrl,
       A::appPie,
       std::nullopt,
       "Already used by Next workspace"},
      {"a further workspace-pie key for another pie",
       {{"workspacePieMoreKeys", Array{Array{5, kOpt}, Array{6, kOpt}}}},
       6,
       kOpt,
       A::appPie,
       std::nullopt,
       "Already used by Workspace pie"},
      {"a further key entered again",
       {{"workspacePieMoreKeys", Array{Array{5, kOpt}, Array{6, kOpt}}}},
       6,
       kOpt,
       A::workspacePie,
       std::nullopt,
       "Already one of its keys"},
      {"re-recording the second key with its own value",
       {{"workspacePieMoreKeys", Array{Array{5, kOpt}, Array{6, kOpt}}}},
       5,
       kOpt,
       A::workspacePie,
       1,
       std::nullopt},
      {"re-recording the primary key with its own value",
       {},
       -1,
       kCmd,
       A::workspacePie,
       0,
       std::nullopt},
      {"the primary key as a further key",
       {},
       -1,
       kCmd,
       A::workspacePie,
       1,
       "Already one of its keys"},
      {"a slot past the end removes nothing",
       {},
       -1,
       kCmd,
       A::workspacePie,
       3,
       "Already one of its keys"},
      {"a plain digit for the number row",
       {},
       19,
       0,
       A::workspaceNumber,
       std::nullopt,
       "Add Ctrl, Alt or Super: plain 1–9 would stop you typing numbers"},
      {"a free key", {}, 3, kCtrl | kOpt, A::windowPie, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The world is created and seeded before shared() is called in the same pass, so nothing
    // seeded for one case reaches the next.
    plat::sim::World w;
    for (const auto& e : c.domain) w.defaults().seed(e.key, e.value);
    EXPECT_EQ(SettingsManager::shared().refusal(c.key, c.mods, c.action, c.slot), c.refusal)
        << c.what;
  }
}

// A worker thread holds the hotkey manager's lock for a second (as the event-tap thread does while
// it decides an event); a write made meanwhile must wait for it, and lands afterwards.
class HotkeyLockTest : public ShortcutStorageTest {
 protected:
  std::string snapshot() { return snapshot(HotkeyManager::shared().configuration()); }
  // Flattens a configuration into text so that before and after can be compared in one step. Of
  // the pie keys only the number of stored entries goes in: a write that alters an entry without
  // changing that number would look like no change.
  static std::string snapshot(const HotkeyManager::Config& hk) {
    std::ostringstream os;
    os << hk.cmdTabPie << "|";
    if (hk.windowSwitcher) os << hk.windowSwitcher->key << "," << hk.windowSwitcher->mods;
    os << "|";
    for (const auto& [a, s] : hk.bindings)
      os << rawValue(a) << "=" << s.key << "," << s.mods << ";";
    os << "|";
    for (const auto& s : hk.moreWorkspaceKeys) os << s.key << "," << s.mods << ";";
    os << "|" << hk.pieKeys.stored().size();
    return os.str();
  }

  // Runs one write while a worker holds the lock and checks both sides: the writer came back only
  // after the release, and the worker saw the same configuration at the start and the end of its
  // hold. The write must change the snapshot, or the last check fails; without that check, a
  // setter that never reached the hotkey manager would pass the others.
  void expectWaitsForTheLock(const char* what, const std::function<void()>& write) {
    HotkeyManager& hk = HotkeyManager::shared();
    // What the last write left for the main loop (its notices take the lock too) runs first, so
    // that it cannot stand between the worker and the write measured here.
    advance(0.1);
    std::string before = snapshot();
    std::string seenAtStart, seenAtEnd;
    double releasedAt = 0;
    bool holding = false, done = false;
    plat::dispatch().global(plat::Qos::UserInteractive).async([&] {
      plat::LockGuard guard(hk.lock());
      holding = true;
      // The worker reads through configurationLocked because it holds the lock itself at this
      // point.
      seenAtStart = snapshot(hk.configurationLocked());
      plat::dispatch().sleep(1.0);
      seenAtEnd = snapshot(hk.configurationLocked());
      releasedAt = world().now();
      done = true;
    });
    // A seed may start the worker late: the write must come while it holds the lock.
    for (int i = 0; i < 100 && !holding; ++i) advance(0.01);
    ASSERT_TRUE(holding) << what;
    double t0 = now();
    write();
    EXPECT_TRUE(done) << what;
    EXPECT_GE(now(), releasedAt) << what;
    // The loop above moves time in steps of 0.01 s, so the worker may have held the lock for up to
    // one step before t0 is taken. Of its 1 s at least 0.99 s is left to wait.
    EXPECT_GE(since(t0), 0.99) << what;
    EXPECT_EQ(seenAtStart, before) << what;
    EXPECT_EQ(seenAtEnd, before) << what << ": written while the lock was held";
    EXPECT_NE(snapshot(), before) << what << ": nothing reached the hotkey manager";
  }
};

TEST_F(HotkeyLockTest, EveryWriteReachesTheHotkeyManagerUnderItsLock) {
  SettingsManager& s = store();
  // The manager starts from the stored settings (both switches on): each write changes them.
  HotkeyManager::shared();
  expectWaitsForTheLock("cmdTabAppPie off", [&] { s.setCmdTabAppPie(false); });
  expectWaitsForTheLock("cmdTabAppPie", [&] { s.setCmdTabAppPie(true); });
  expectWaitsForTheLock("windowPieSwitcher off", [&] { s.setWindowPieSwitcher(false); });
  expectWaitsForTheLock("windowPieSwitcher on", [&] { s.setWindowPieSwitcher(true); });
  expectWaitsForTheLock("windowPieSwitcher off again", [&] { s.setWindowPieSwitcher(false); });
  // The switcher has to end up on: while it is off the configuration holds no next-window key, and
  // the refresh at the end of this test would change nothing in the snapshot.
  expectWaitsForTheLock("windowPieSwitcher on again", [&] { s.setWindowPieSwitcher(true); });
  expectWaitsForTheLock("a binding", [&] {
    s.store(std::vector<int64_t>{125, kCtrl}, A::nextWorkspace);
  });
  expectWaitsForTheLock("workspace pie keys", [&] {
    // The first key equals the default, so the primary binding stays as it was; the change in the
    // snapshot comes from the further key 5.
    s.setWorkspacePieKeys({{-1, kCmd}, {5, kOpt}});
  });
  expectWaitsForTheLock("pie keys", [&] {
    PieKeyMap map = s.pieKeyMap();
    // An empty list differs from the default for pin, so it adds a stored entry, which is the part
    // of the pie keys that the snapshot can see.
    map.keys[PieCommand::pin] = {};
    s.savePieKeys(map, PieCommand::pin);
  });
  macWindowKey(122, kCtrl);
  expectWaitsForTheLock("macOS's next-window key", [&] { s.refreshWindowSwitcherKey(); });

  HotkeyManager& hk = HotkeyManager::shared();
  // A last look at the values themselves, since the snapshots only showed that something changed:
  // no later write may have undone an earlier one.
  EXPECT_TRUE(hk.configuration().cmdTabPie);
  EXPECT_EQ(hk.configuration().windowSwitcher, (Shortcut{122, kCtrl}));
  EXPECT_EQ(hk.configuration().bindings.at(A::nextWorkspace), (Shortcut{125, kCtrl}));
  EXPECT_EQ(hk.configuration().moreWorkspaceKeys, (std::vector<Shortcut>{{5, kOpt}}));
  EXPECT_TRUE(hk.configuration().pieKeys.bindings(PieCommand::pin).empty());
}

TEST_F(ShortcutStorageTest, NotificationsComeAfterTheLockIsReleased) {
  SettingsManager& s = store();
  HotkeyManager& hk = HotkeyManager::shared();
  int heard = 0;
  plat::Token t = plat::notes().observe("shortcutsChanged", [&](const plat::Note&) {
    ++heard;
    // Trying the lock, instead of taking it, lets a notice sent too early be reported as a failure
    // where a plain lock could hang the test.
    if (hk.lock().tryLock())
      hk.lock().unlock();
    else
      ADD_FAILURE() << "notified under the hotkey lock";
  });
  s.setCmdTabAppPie(false);
  s.setWindowPieSwitcher(false);
  s.store(std::vector<int64_t>{}, A::workspacePie);
  s.setWorkspacePieKeys({{-1, kCmd}});
  s.savePieKeys(PieKeyMap(), PieCommand::quit);
  // Needed for the sixth notice: a refresh that finds the same key posts nothing. The notice comes
  // even though the switcher was turned off above.
  macWindowKey(122, kCtrl);
  s.refreshWindowSwitcherKey();
  // One notice for each of the six calls, also for setWorkspacePieKeys, which deals with two
  // settings. The count is taken without advancing the world, so the notices have arrived by the
  // time each setter returns.
  EXPECT_EQ(heard, 6);
}

TEST_F(ShortcutStorageTest, PieKeysAreStoredOnlyWhereTheyDiffer) {
  SettingsManager& s = store();
  EXPECT_EQ(s.pieKeyMap(), PieKeyMap());

  PieKeyMap map = s.pieKeyMap();
  map.keys[PieCommand::pin] = {};
  map.keys[PieCommand::quit] = {{12, kCmd}, {12, 0}};
  // The whole map is saved; the second argument only picks the command named in the log. The
  // change to pin is therefore stored too, though the log line speaks of quit alone.
  s.savePieKeys(map, PieCommand::quit);
  const Value* data = nullptr;
  // Kept in a local variable because data, and then bytes, point into it.
  Dict domain = world().defaults().persistentDomain();
  data = domain.find("pieKeysV1");
  ASSERT_TRUE(data && asBytes(*data));
  const Bytes& bytes = *asBytes(*data);
  // Only the two commands that differ from PieKeyMap() are written. An empty list records that pin
  // has no key, and 1048576 is kCmd.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            R"({"pin":[],"quit":[{"key":12,"mods":1048576},{"key":12,"mods":0}]})");
  EXPECT_EQ(settingsLines("pie keys"), (std::vector<std::string>{"pie keys quit: Alt+Q, Q"}));
  EXPECT_EQ(HotkeyManager::shared().configuration().pieKeys, map);
  // The name comes from the first binding, so the plain Q after it isn't shown. A command without
  // keys has no name, and one that was left alone keeps its default.
  EXPECT_EQ(s.pieKeyName(PieCommand::quit), "Alt+Q");
  EXPECT_EQ(s.pieKeyName(PieCommand::pin), std::nullopt);
  EXPECT_EQ(s.pieKeyName(PieCommand::deleteOther), "Ctrl+Backspace");

  // The next launch reads the same map back.
  SettingsManager next;
  EXPECT_EQ(next.pieKeyMap(), map);

  s.savePieKeys(PieKeyMap(), PieCommand::pin);
  // A map equal to the defaults removes the setting altogether rather than storing an empty
  // object; the log still names the key that pin has again, P.
  EXPECT_EQ(stored("pieKeysV1"), std::nullopt);
  ASSERT_FALSE(settingsLines("pie keys").empty());
  EXPECT_EQ(settingsLines("pie keys").back(), "pie keys pin: P");
}

TEST_F(ShortcutStorageTest, UnreadablePieKeysReadAsDefaultsAndStayUntilTheNextSave) {
  // The entry for quit is valid, but the text "H" where hide needs a key number makes the whole
  // map read as defaults. Reading must not rewrite the setting, so the same bytes are expected
  // afterwards.
  std::string text = R"({"quit":[{"key":12,"mods":0}],"hide":[{"key":"H","mods":0}]})";
  Value bad = Bytes(text.begin(), text.end());
  seed("pieKeysV1", bad);
  SettingsManager& s = store();
  EXPECT_EQ(s.pieKeyMap(), PieKeyMap());
  EXPECT_EQ(stored("pieKeysV1"), bad);

  seed("pieKeysV1", "not data");
  // A new manager has read nothing yet, so its answer can't come from what the first one found.
  SettingsManager other;
  EXPECT_EQ(other.pieKeyMap(), PieKeyMap());
}

// Collects the keys that open a pie, in a normalised form: 117 with kFn comes back as 51 without
// it, and 76 as 36. Modifier-only shortcuts are left out, here −2 for the window pie and the
// default −1 for the workspace pie. The first entry, 50 with kCtrl, is the next-window key and
// goes when the switcher is turned off.
TEST_F(ShortcutStorageTest, PieShortcutKeys) {
  seed("openKeysMigrated", true);
  seed("shortcutsV2", Dict{{"appPie", Array{117, kCmd | kFn}}, {"windowPie", Array{-2, kOpt}}});
  seed("workspacePieMoreKeys", Array{Array{76, kCtrl}, Array{7, kCmd}});
  SettingsManager& s = store();
  EXPECT_EQ(s.pieShortcutKeys(),
            (std::vector<PieKeyBinding>{{50, kCtrl}, {51, kCmd}, {36, kCtrl}, {7, kCmd}}));
  s.setWindowPieSwitcher(false);
  EXPECT_EQ(s.pieShortcutKeys(), (std::vector<PieKeyBinding>{{51, kCmd}, {36, kCtrl}, {7, kCmd}}));
}

TEST_F(ShortcutStorageTest, RefreshingMacOSsNextWindowKey) {
  SettingsManager& s = store();
  HotkeyManager& hk = HotkeyManager::shared();
  s.refreshWindowSwitcherKey();  // unchanged
  EXPECT_TRUE(settingsLines("next-window key").empty());
  EXPECT_EQ(posts("shortcutsChanged"), 0u);
  EXPECT_EQ(world().journal().countOf({"notes", "post", ""}), 0u);

  macWindowKey(122, kCtrl | kShift);
  s.refreshWindowSwitcherKey();
  EXPECT_EQ(settingsLines("next-window key"),
            (std::vector<std::string>{"macOS's next-window key is now Shift+Super+F1"}));
  EXPECT_EQ(s.windowSwitcherKey(), (Shortcut{122, kCtrl | kShift}));
  EXPECT_EQ(hk.configuration().windowSwitcher, (Shortcut{122, kCtrl | kShift}));
  EXPECT_EQ(posts("shortcutsChanged"), 1u);
  // The refusal follows the refreshed key at once, with no entry for it in "shortcutsV2".
  EXPECT_EQ(s.refusal(122, kCtrl | kShift, A::appPie, std::nullopt),
            "Already used by Windows of this app");

  // With the switcher off the new key is remembered but opens nothing.
  seed("windowPieSwitcher", false);
  macWindowKey(96, kCmd);
  // The switcher was turned off by seeding, so no setter has told the hotkey manager. The refresh
  // must read the setting itself to clear the key there, while windowSwitcherKey() still returns
  // the new one.
  s.refreshWindowSwitcherKey();
  EXPECT_EQ(s.windowSwitcherKey(), (Shortcut{96, kCmd}));
  EXPECT_EQ(hk.configuration().windowSwitcher, std::nullopt);
}

}  // namespace
}  // namespace vemble
