/*
 * Checks the rules that tie an application to a workspace: where its new window goes, what the
 * keep key does and which ruled applications are listed as faded. The functions get plain values
 * and return their decision, so the tests need no windows or running applications.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "workspaces/core/AppRuleCore.h"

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
  // Neither side names a real workspace, so the kind itself has to take part in the comparison.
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
  // Copies the baseline and changes one fact, so each row shows the effect of that fact alone.
  auto with = [&](auto change) {
    AppRuleCore::NewWindow w = ruled;
    change(w);
    return w;
  };
  // A missing condition for jumping still leaves the rule in force, and the window goes there
  // quietly. Pinned, awaited, without a rule or with a deleted workspace, the rule does not apply
  // and placement is normal.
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
  // The current workspace is kA. A rule for it is cleared, while no rule or one for kB is set to
  // kA. Pinning refuses in each case, whatever the rule.
  struct Case {
    std::optional<Uuid> rule;
    bool pinned;
    Keep expected;
  };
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
  // In the first row b is running and drops out, and the repeated a appears once. The second row
  // sorts by character code, where capitals come first: "Com.a" precedes "com.A", which precedes
  // "com.b".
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

}  // namespace
}  // namespace vemble
