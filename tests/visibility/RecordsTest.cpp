// The write-ahead record: what it stores of the park registry and the hides, and the clean-ups that
// other subsystems call when windows and applications go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "base/Json.h"
#include "visibility/HideLedger.h"
#include "visibility/ParkRegistry.h"
#include "visibility/VisibilityFixture.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class RecordsTest : public test::VisibilityTest {
 protected:
  size_t recordWrites() { return effects("defaults", "set", "recoveryStateV2="); }
};

TEST_F(RecordsTest, TheRecordHoldsParkedWindowsAndHiddenAppsAndGoesWhenEmpty) {
  ParkRegistry parks;
  HideLedger v;
  v.write(parks);
  EXPECT_EQ(record(), std::nullopt);
  EXPECT_EQ(recordWrites(), 0u);

  v.noteHidden(700, "com.hidden");
  v.write(parks);
  ASSERT_TRUE(record());
  EXPECT_TRUE(record()->parked.empty());
  EXPECT_EQ(record()->hiddenApps, (std::vector<RecoveryRecord::HiddenApp>{{700, "com.hidden"}}));

  // Being unhidden still counts; a pid in both is stored once, as hidden.
  v.noteUnhiding(700, "com.other-name");
  v.noteUnhiding(701, "com.coming-back");
  parks.record({5, 702, "com.a", "Plain", {-1439, 874, 1440, 900}, std::nullopt});
  parks.record({6, 702, "com.a", "Palette", {1, 2, 3, 4}, true});
  v.write(parks);
  EXPECT_THAT(record()->hiddenApps,
              UnorderedElementsAre(RecoveryRecord::HiddenApp{700, "com.hidden"},
                                   RecoveryRecord::HiddenApp{701, "com.coming-back"}));
  EXPECT_THAT(record()->parked, UnorderedElementsAre(*parks.find(5), *parks.find(6)));
  json::Json text = storedJson(std::string(WindowVisibility::kRecoveryKey));
  for (const auto& w : text["parked"])
    EXPECT_EQ(w.contains("extra"), w["windowID"] == 6) << w.dump();

  parks.erase(5);
  parks.erase(6);
  v.forget(700);
  v.forget(701);
  v.write(parks);
  EXPECT_EQ(record(), std::nullopt);
}

// The walks for closed extra windows run only while an extra is recorded: the registry must know
// that through every way a record is replaced, moved or dropped.
TEST_F(RecordsTest, TheRegistryKnowsWhetherAnExtraWindowIsRecorded) {
  ParkRegistry parks;
  const Rect f{1, 2, 3, 4};
  auto extra = [&](WindowID w) {
    return ParkRegistry::ParkedWindow{w, 702, "com.a", "P", f, true};
  };
  auto plain = [&](WindowID w) {
    return ParkRegistry::ParkedWindow{w, 702, "com.a", "W", f, std::nullopt};
  };
  EXPECT_FALSE(parks.hasExtras());
  parks.record(plain(5));
  EXPECT_FALSE(parks.hasExtras());
  parks.record(extra(6));
  EXPECT_TRUE(parks.hasExtras());
  parks.record(plain(6));  // replaced by a plain record
  EXPECT_FALSE(parks.hasExtras());
  parks.record(extra(6));
  parks.record(extra(6));  // recorded again: still one
  parks.remap(6, 7);
  EXPECT_TRUE(parks.hasExtras());
  parks.erase(7);
  EXPECT_FALSE(parks.hasExtras());
  parks.record(extra(8));
  parks.record(extra(11));
  parks.remap(8, 11);  // over another extra's record: one is left
  parks.erase(11);
  EXPECT_FALSE(parks.hasExtras());
  parks.record(extra(8));
  parks.remap(8, 5);  // over the plain record of 5
  EXPECT_TRUE(parks.hasExtras());
  parks.remap(5, 9);
  parks.record(extra(10));
  EXPECT_EQ(parks.eraseIf([](const ParkRegistry::ParkedWindow& r) { return r.windowID == 9; }), 1u);
  EXPECT_TRUE(parks.hasExtras());
  parks.eraseIf([](const ParkRegistry::ParkedWindow&) { return true; });
  EXPECT_FALSE(parks.hasExtras());
}

// Windows shown and others parked in turn, as switches do: each window's record is the one
// recorded for it last, and the registry lists exactly the windows parked, in window order.
TEST_F(RecordsTest, TheRegistryHoldsTheLastRecordOfEachWindowParked) {
  ParkRegistry parks;
  std::map<WindowID, ParkRegistry::ParkedWindow> expected;
  auto park = [&](WindowID w, const char* title) {
    ParkRegistry::ParkedWindow r{
        w,     700 + static_cast<Pid>(w % 3),         "com.app" + std::to_string(w),
        title, {static_cast<double>(w), 2, 300, 200}, std::nullopt};
    parks.record(r);
    expected[w] = r;
  };
  auto show = [&](WindowID w) { EXPECT_EQ(parks.erase(w), expected.erase(w) == 1) << w; };
  for (WindowID w = 1; w <= 6; ++w) park(w, "first");
  for (int round = 0; round < 4; ++round) {
    for (WindowID w = 1; w <= 6; ++w)
      if ((w + round) % 2 == 0) show(w);
    show(42);  // never parked
    for (WindowID w = 1; w <= 6; ++w)
      if ((w + round) % 2 == 0) park(w + 10 * static_cast<WindowID>(round % 2), "again");
    ASSERT_EQ(parks.size(), expected.size()) << round;
    auto it = parks.all().begin();
    for (const auto& [w, record] : expected) {
      EXPECT_EQ(it->windowID, w) << round;
      EXPECT_EQ(*it, record) << round;
      ASSERT_NE(parks.find(w), nullptr);
      EXPECT_EQ(*parks.find(w), record) << round;
      ++it;
    }
  }
}

// Switches over thousands of windows, renumberings and clean-ups, with writes in between: the
// registry and the stored record hold exactly the records made, in window order, whatever the
// registry kept of the windows it no longer holds.
TEST_F(RecordsTest, TheRecordWrittenFromTheRegistryHoldsExactlyItsRecords) {
  std::mt19937 random(20261218);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  ParkRegistry parks;
  HideLedger ledger;
  ledger.noteHidden(900, "com.hidden");
  std::map<WindowID, ParkRegistry::ParkedWindow> expected;
  auto park = [&](WindowID w) {
    ParkRegistry::ParkedWindow r{w,
                                 700 + pick(5),
                                 "com.app" + std::to_string(pick(5)),
                                 "Window " + std::to_string(pick(30)),
                                 {10.0 * pick(100), 5, 640, 480},
                                 pick(8) == 0 ? std::optional<bool>(true) : std::nullopt};
    parks.record(r);
    expected[w] = r;
  };
  auto anyParked = [&] {
    auto it = expected.lower_bound(static_cast<WindowID>(1 + pick(3000)));
    return it == expected.end() ? expected.begin()->first : it->first;
  };
  for (int step = 0; step < 80; ++step) {
    const int op = pick(6);
    if (op <= 2 || expected.empty()) {  // a switch: hundreds parked, a few of them again
      for (int n = 1 + pick(500); n > 0; --n) park(static_cast<WindowID>(1 + pick(3000)));
    } else if (op == 3) {  // hundreds shown
      for (int n = 1 + pick(500); n > 0 && !expected.empty(); --n) {
        const WindowID w = anyParked();
        EXPECT_TRUE(parks.erase(w));
        expected.erase(w);
      }
    } else if (op == 4) {  // a new number, at times over another record
      const WindowID from = anyParked();
      const auto to = static_cast<WindowID>(1 + pick(3000));
      EXPECT_TRUE(parks.remap(from, to));
      ParkRegistry::ParkedWindow r = expected[from];
      expected.erase(from);
      r.windowID = to;
      expected[to] = r;
    } else {  // an application gone
      const Pid gone = 700 + pick(5);
      const size_t went =
          std::erase_if(expected, [&](const auto& e) { return e.second.pid == gone; });
      EXPECT_EQ(parks.eraseIf([&](const ParkRegistry::ParkedWindow& r) { return r.pid == gone; }),
                went);
    }
    ASSERT_EQ(parks.size(), expected.size()) << step;
    auto it = parks.all().begin();
    for (const auto& [w, record] : expected) {
      ASSERT_EQ(*it, record) << step;
      ASSERT_EQ(parks.find(w), &*it) << step;
      ++it;
    }
    ASSERT_TRUE(it == parks.all().end()) << step;
    if (step % 20 == 19) {  // the writes see the changes of many steps at once
      ledger.write(parks);
      RecoveryRecord::State want;
      for (const auto& [w, r] : expected) want.parked.push_back(r);
      want.hiddenApps = {{900, "com.hidden"}};
      ASSERT_EQ(record(), want) << step;
    }
    const bool extras = std::any_of(expected.begin(), expected.end(),
                                    [](const auto& e) { return e.second.extra == true; });
    EXPECT_EQ(parks.hasExtras(), extras) << step;
  }
  EXPECT_FALSE(parks.contains(3001));
  EXPECT_FALSE(parks.erase(3001));
  EXPECT_FALSE(parks.remap(3001, 5));
}

TEST_F(RecordsTest, RecordsFollowTheirWindowsAndApplications) {
  startProgram();
  Launched a = app("com.example.a", {"T", "T", "T"});
  Launched b = app("com.example.b", {"U"});
  WindowVisibility& v = vis();
  v.parkQuickly({entry(a.windows[0]), entry(a.windows[1]), entry(a.windows[2])}, info(a.pid),
                "com.example.a");
  v.parkQuickly({entry(b.windows[0])}, info(b.pid), "com.example.b");
  v.hideApp(info(a.pid));
  world().journal().clear();

  v.forgetApp(a.pid);  // three windows go with one write
  EXPECT_EQ(recordWrites(), 1u);
  EXPECT_THAT(recordedWindows(), ElementsAre(b.windows[0]));
  EXPECT_TRUE(recordedApps().empty());

  const WindowID renumbered = b.windows[0] + 100;
  v.remapParked(b.windows[0] + 50, renumbered + 50);  // not parked: nothing written
  EXPECT_EQ(recordWrites(), 1u);
  v.remapParked(b.windows[0], renumbered);
  EXPECT_THAT(recordedWindows(), ElementsAre(renumbered));
  EXPECT_EQ(v.parkRecord(renumbered).value().title, "U");

  v.forgetParked(renumbered + 1);  // not parked: nothing written
  EXPECT_EQ(recordWrites(), 2u);
  v.forgetParked(renumbered);
  EXPECT_EQ(record(), std::nullopt);
}

TEST_F(RecordsTest, AnAppThatIsForgottenHasNoParkedMainWindowLeft) {
  startProgram();
  Launched mail = app("com.example.mail", {"Inbox", "Draft"});
  wm().assignWindow(mail.windows[1], other());
  desk().clickWindow(mail.windows[0]);  // the main window of the mail leaves
  wm().switchToWorkspace(other(), false, std::nullopt);
  ASSERT_EQ(vis().parkedMainWindow(mail.pid), mail.windows[0]);
  vis().forgetApp(mail.pid);
  EXPECT_EQ(vis().parkedMainWindow(mail.pid), std::nullopt);
  EXPECT_FALSE(vis().isParked(mail.windows[0]));
}

TEST_F(RecordsTest, DroppingTheRecordsOfDeadAppsKeepsLiveHiddenOnes) {
  Engine::setRunning(true);  // nothing observes the applications that quit
  Launched live = app("com.example.live", {"Live"});
  Launched gone = app("com.example.gone", {"Gone"});
  Launched back = app("com.example.back", {"Back"});
  WindowVisibility& v = vis();
  v.parkQuickly({entry(live.windows[0])}, info(live.pid), "com.example.live");
  v.parkQuickly({entry(gone.windows[0])}, info(gone.pid), "com.example.gone");
  for (const Launched* a : {&live, &gone, &back}) v.hideApp(info(a->pid));
  ASSERT_TRUE(v.noteUnhide(info(back.pid)));
  desk().quit(gone.pid);
  desk().quit(back.pid);
  advance(0);
  const size_t writes = recordWrites();
  v.dropRecordsOfDeadApps();
  EXPECT_EQ(v.parkedCount(), 1u);
  EXPECT_TRUE(v.isParked(live.windows[0]));
  EXPECT_TRUE(v.hidByUs(live.pid));
  EXPECT_FALSE(v.hidByUs(gone.pid));
  EXPECT_TRUE(v.isUnhiding(back.pid));  // left alone
  EXPECT_EQ(recordWrites(), writes);    // and nothing written
}

}  // namespace
}  // namespace vemble
