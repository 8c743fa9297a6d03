/*
 * Checks the rules for applications kept in a workspace, and for workspaces per display, as plain
 * functions: values go in, the answer is compared, and no simulated desktop is involved. The
 * second half follows a per-display map through finding a frame's display, filling gaps,
 * collecting the current workspaces, and adjusting after a deletion or a restore.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "workspaces/AppRuleCore.h"
#include "workspaces/PerDisplayCore.h"

namespace vemble {
namespace {

using AppRuleCore::Keep;
using AppRuleCore::Placement;

const Uuid kA = *Uuid::parse("00000000-0000-4000-8000-00000000000A");
const Uuid kB = *Uuid::parse("00000000-0000-4000-8000-00000000000B");

TEST(AppRuleCoreTest, PlacementsCompareByCaseAndWorkspace) {
  EXPECT_EQ(Placement::quiet(kA), Placement::quiet(kA));
  EXPECT_NE(Placement::quiet(kA), Placement::quiet(kB));
  EXPECT_NE(Placement::quiet(kA), Placement::jump(kA));
  EXPECT_EQ(Placement::normal(), Placement::normal());
  EXPECT_NE(Placement::normal(), Placement::quiet(Uuid()));
}

TEST(AppRuleCoreTest, WhereANewWindowOfARuledAppGoes) {
  struct Case {
    const char* what;
    AppRuleCore::NewWindow w;
    Placement expected;
  };
  // A ruled, frontmost application with the tracker running and no switch: it jumps.
  AppRuleCore::NewWindow ruled;
  ruled.rule = kA;
  ruled.ruleWorkspaceExists = true;
  ruled.frontmost = true;
  ruled.trackerStarted = true;
  // Changes a copy, so a row differs from the jumping case in one condition and a failure points
  // at that condition.
  auto with = [&](auto change) {
    AppRuleCore::NewWindow w = ruled;
    change(w);
    return w;
  };
  // Without the front, a started tracker or a moment free of switching, the jump only softens to a
  // quiet placement in the same workspace. The rows from "pinned" on cancel the rule's effect
  // altogether, although the application is still frontmost.
  const Case cases[] = {
      {"ruled, frontmost, started, no switch", ruled, Placement::jump(kA)},
      {"not frontmost", with([](auto& w) { w.frontmost = false; }), Placement::quiet(kA)},
      {"tracker not started", with([](auto& w) { w.trackerStarted = false; }),
       Placement::quiet(kA)},
      {"during a switch", with([](auto& w) { w.switching = true; }), Placement::quiet(kA)},
      {"pinned", with([](auto& w) { w.pinned = true; }), Placement::normal()},
      {"awaited within 60 s of its launch", with([](auto& w) { w.awaitedAfterLaunch = true; }),
       Placement::normal()},
      {"no rule", with([](auto& w) { w.rule.reset(); }), Placement::normal()},
      {"the rule's workspace was deleted", with([](auto& w) { w.ruleWorkspaceExists = false; }),
       Placement::normal()},
  };
  for (const Case& c : cases) EXPECT_EQ(AppRuleCore::placement(c.w), c.expected) << c.what;
}

TEST(AppRuleCoreTest, TheKeepKey) {
  struct Case {
    std::optional<Uuid> rule;
    bool pinned;
    Keep expected;
  };
  // keep() is asked about kA here. A rule that already names kA is cleared, no rule or one for kB
  // gives setRule, and a pinned application is refused whatever its rule.
  const Case cases[] = {
      {std::nullopt, false, Keep::setRule}, {kA, false, Keep::clearRule},
      {kB, false, Keep::setRule},           {kA, true, Keep::refuse},
      {std::nullopt, true, Keep::refuse},   {kB, true, Keep::refuse},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AppRuleCore::keep(c.rule, kA, c.pinned), c.expected)
        << (c.rule ? c.rule->string() : "no rule") << (c.pinned ? " pinned" : "");
}

TEST(AppRuleCoreTest, FadedAppsAreTheRuledAppsThatAreNowhere) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    V rules;
    std::set<std::string> running, shown, pinned;
    V expected;
  };
  // One of the three sets is enough to leave an application out: in the row of four, a runs, b is
  // shown and c is pinned, so d remains. Repeated rules give one result, and the output is sorted
  // by character code, where 'C' (67) comes before 'c' (99).
  const Case cases[] = {
      {"b runs; a once", {"b", "a", "a"}, {"b"}, {}, {}, {"a"}},
      {"plain string order, not localized",
       {"com.b", "Com.a", "com.A"},
       {},
       {},
       {},
       {"Com.a", "com.A", "com.b"}},
      {"shown and pinned are left out", {"a", "b", "c", "d"}, {"a"}, {"b"}, {"c"}, {"d"}},
      {"nothing ruled", {}, {"a"}, {}, {}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AppRuleCore::fadedApps(c.rules, c.running, c.shown, c.pinned), c.expected) << c.what;
}

// ---- Per-display rules ----

const PerDisplayCore::Display kLeft{"L", {0, 0, 1000, 800}};
const PerDisplayCore::Display kRight{"R", {1000, 0, 1000, 800}};

TEST(PerDisplayCoreTest, AFrameBelongsToTheDisplayThatHoldsMostOfIt) {
  struct Case {
    const char* what;
    Rect frame;
    std::optional<std::string> display;
  };
  // The larger overlap wins: x from 900 to 1200 puts 100 pt on L and 200 on R. From 900 to 1100 it
  // is 100 each, and list order decides. At x = 2000 the frame meets R's edge but shares no area
  // with it, which counts as no display.
  const Case cases[] = {
      {"inside the left one", {100, 100, 200, 200}, "L"},
      {"mostly right", {900, 0, 300, 300}, "R"},
      {"half on each: the first listed", {900, 0, 200, 200}, "L"},
      {"touching along an edge only", {2000, 0, 100, 100}, std::nullopt},
      {"on no display", {5000, 5000, 10, 10}, std::nullopt},
      {"no area", {100, 100, 0, 50}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PerDisplayCore::display(c.frame, {kLeft, kRight}), c.display) << c.what;
}

TEST(PerDisplayCoreTest, FilledGivesNewDisplaysTheMainDisplaysWorkspace) {
  using Map = std::map<std::string, Uuid>;
  // Neither the main display L nor the fallback offers a workspace, so there is nothing to hand
  // out and the map stays empty.
  EXPECT_EQ(PerDisplayCore::filled({}, {"L", "R"}, "L", std::nullopt), Map{});
  EXPECT_EQ(PerDisplayCore::filled({}, {"L", "R"}, "L", kA), (Map{{"L", kA}, {"R", kA}}));
  EXPECT_EQ(PerDisplayCore::filled({{"L", kB}}, {"L", "R"}, "L", kA), (Map{{"L", kB}, {"R", kB}}));
  // A disconnected display keeps its entry.
  EXPECT_EQ(PerDisplayCore::filled({{"gone", kB}}, {"L"}, "L", kA), (Map{{"gone", kB}, {"L", kA}}));
}

TEST(PerDisplayCoreTest, CurrentSetRestoredAndAfterDelete) {
  using Map = std::map<std::string, Uuid>;
  EXPECT_EQ(PerDisplayCore::currentSet({}, {}, std::nullopt, kA), std::set<Uuid>{kA});
  EXPECT_EQ(PerDisplayCore::currentSet({}, {}, std::nullopt, std::nullopt), std::set<Uuid>{});
  EXPECT_EQ(PerDisplayCore::currentSet({"1", "2", "3"}, {{"1", kA}, {"2", kA}, {"3", kB}}, "1",
                                       std::nullopt),
            (std::set<Uuid>{kA, kB}));
  // Display 2 has no entry, yet the fallback kA is not used, because the main display 1 has kB.
  EXPECT_EQ(PerDisplayCore::currentSet({"1", "2"}, {{"1", kB}}, "1", kA), std::set<Uuid>{kB});
  EXPECT_EQ(PerDisplayCore::afterDelete({{"1", kA}, {"2", kB}}, kA, kB),
            (Map{{"1", kB}, {"2", kB}}));
  EXPECT_EQ(PerDisplayCore::restored(Map{{"1", kA}, {"2", kB}}, {kB}), (Map{{"2", kB}}));
  EXPECT_EQ(PerDisplayCore::restored(std::nullopt, {kB}), Map{});
}

}  // namespace
}  // namespace vemble
