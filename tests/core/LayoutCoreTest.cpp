// What a switch decides before anything moves, as tables over the facts read beforehand.
#include "visibility/core/LayoutCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vemble {
// Named: the folder compiles as one unit, and its neighbours use the same short names.
namespace layout_core_test {
namespace {

using LayoutCore::App;
using LayoutCore::Group;
using LayoutCore::Input;
using LayoutCore::LedgerStep;
using LayoutCore::Moves;
using LayoutCore::Plan;

const Rect kDisplay{0, 0, 1440, 900};
const Rect kOnScreen{100, 100, 800, 600};
// One point of the window stays on the display in each direction: 1440 - 1439 and 900 - 899.
const Rect kParked{1439, 899, 800, 600};

TEST(LayoutCoreTest, ASwitchManagesOrdinaryLiveApplicationsThatAreNotIgnored) {
  struct Case {
    const char* what;
    // After the process id and bundle identifier come three flags: ordinary, quit and frozen. Each
    // rejected case departs from the first one in a single respect, so every condition is shown to
    // be enough by itself.
    LayoutCore::RunningApp app;
    bool managed;
  };
  const Case cases[] = {
      {"an ordinary application", {1, "com.a", true, false, false}, true},
      {"an accessory or agent", {1, "com.a", false, false, false}, false},
      {"one that has quit", {1, "com.a", true, true, false}, false},
      {"a frozen one", {1, "com.a", true, false, true}, false},
      {"no bundle identifier", {1, std::nullopt, true, false, false}, false},
      {"an ignored one", {1, "com.ignored", true, false, false}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LayoutCore::managed({c.app}, {"com.ignored"}).size(), c.managed ? 1u : 0u) << c.what;
  // The answer keeps the order given, 3, 1, 2, and is not sorted by process id. The flags left out
  // here take their defaults, which must describe an application that can be managed.
  EXPECT_EQ(LayoutCore::managed({{3, "com.c"}, {1, "com.a"}, {2, "com.b"}}, {}),
            (std::vector<Pid>{3, 1, 2}));
}

// Everything but the id and windows keeps its default, which decide treats as an ordinary
// application with its windows elsewhere.
App app(Pid pid, std::vector<WindowID> windows) {
  App a;
  a.pid = pid;
  a.windows = std::move(windows);
  return a;
}

// The window shows on screen within these bounds; the list stays sorted by window.
void setBounds(Input& in, WindowID w, const Rect& bounds) {
  // Finds the window's place in the sorted list. A window that is already there gets new bounds
  // and no second entry, which lets a test first call input and then move single windows.
  auto it = std::lower_bound(in.onScreen.begin(), in.onScreen.end(), w,
                             [](const auto& e, WindowID id) { return e.first < id; });
  if (it != in.onScreen.end() && it->first == w)
    it->second = bounds;
  else
    in.onScreen.insert(it, {w, bounds});
}

// A window without an entry counts as off screen, such as a minimised one.
void dropBounds(Input& in, WindowID w) {
  std::erase_if(in.onScreen, [w](const auto& e) { return e.first == w; });
}

// Starts with every window and extra on screen, so a test only states what differs. Extras must be
// filled in before this call, or they get no bounds.
Input input(std::vector<App> apps) {
  Input in;
  in.apps = std::move(apps);
  in.displays = {kDisplay};
  for (const App& a : in.apps) {
    for (WindowID w : a.windows) setBounds(in, w, kOnScreen);
    for (WindowID e : a.extras) setBounds(in, e, kOnScreen);
  }
  return in;
}

TEST(LayoutCoreTest, EachApplicationShowsIsPutAwayOrIsLeftToItself) {
  struct Case {
    const char* what;
    App app;
    // Pinned and lacking a window list both outrank having windows here. A hide counts by its
    // owner: the user's leaves the application alone, while ours still lets it be put away.
    Group group;
  };
  // Takes the application by value, so the changes made for one case do not leak into plain or the
  // next case.
  auto with = [](App a, auto change) {
    change(a);
    return a;
  };
  const App plain = app(1, {10});
  const Case cases[] = {
      {"windows here", with(plain, [](App& a) { a.here = true; }), Group::showing},
      {"windows elsewhere", plain, Group::putAway},
      {"pinned, with windows here", with(plain, [](App& a) { a.pinned = a.here = true; }),
       Group::other},
      {"pinned, elsewhere", with(plain, [](App& a) { a.pinned = true; }), Group::other},
      {"without a window list", with(plain, [](App& a) { a.axBlind = a.here = true; }),
       Group::other},
      {"no windows at all", app(1, {}), Group::other},
      {"hidden by the user", with(plain, [](App& a) { a.hiddenNow = true; }), Group::other},
      {"hidden by us", with(plain, [](App& a) { a.hiddenNow = a.ours = true; }), Group::putAway},
  };
  for (const Case& c : cases) {
    Plan p = LayoutCore::decide(input({c.app}));
    // Stops before groups[0] is read from an empty list.
    ASSERT_EQ(p.groups.size(), 1u) << c.what;
    EXPECT_EQ(p.groups[0], c.group) << c.what;
  }
}

TEST(LayoutCoreTest, WindowsAlreadyParkedStayUnlessForced) {
  struct Case {
    const char* what;
    // Two ways lead to moving everything: the caller asks for it, or the application is marked as
    // hidden by us. The second holds even if it is no longer hidden.
    bool ours, hiddenNow, reparkAll;
    // Without force, a window stays only if it is both in the park zone and on record. So 11
    // stays, 12 moves because its record is missing, and 13 stays because it is off screen.
    std::vector<WindowID> moves;
    bool forced;
    // A step pairs a process id with whether its hide is now ours. {1, false} is written even if
    // no hide was noted before; no step is needed while our hide still stands.
    std::vector<LedgerStep> ledger;
  };
  // 10 shows on screen, 11 is parked with a record, 12 sits in the park zone without one, 13 is
  // off screen (minimised).
  const Case cases[] = {
      {"only what is not parked yet", false, false, false, {10, 12}, false, {{1, false}}},
      {"all again when asked", false, false, true, {10, 11, 12, 13}, true, {{1, false}}},
      {"all again for a hide of ours", true, true, false, {10, 11, 12, 13}, true, {}},
      {"an unhide of ours no longer counts",
       true,
       false,
       false,
       {10, 11, 12, 13},
       true,
       {{1, false}}},
  };
  for (const Case& c : cases) {
    App a = app(1, {10, 11, 12, 13});
    a.ours = c.ours;
    a.hiddenNow = c.hiddenNow;
    Input in = input({a});
    // These lines turn the all-on-screen input into the mix described above the table. They have
    // to follow input, which would otherwise put the bounds back.
    setBounds(in, 11, kParked);
    setBounds(in, 12, kParked);
    dropBounds(in, 13);
    in.parked = {11};
    in.reparkAll = c.reparkAll;
    Plan p = LayoutCore::decide(in);
    ASSERT_EQ(p.now.size(), 1u) << c.what;
    EXPECT_EQ(p.now[0].windows, c.moves) << c.what;
    EXPECT_EQ(p.forced.contains(1), c.forced) << c.what;
    EXPECT_EQ(p.ledger, c.ledger) << c.what;
  }
}

TEST(LayoutCoreTest, ExtraWindowsMoveWhenTheyShowOrComeBackWhenParked) {
  struct Case {
    const char* what;
    bool here;
    // Empty means off screen. Put away, an extra moves only from a visible place; shown, it moves
    // if it is on screen or has a record to come back from.
    std::optional<Rect> bounds;
    bool parked;
    bool moves;
  };
  const Case cases[] = {
      {"put away: one on screen leaves", false, kOnScreen, false, true},
      {"put away: one in the park zone stays", false, kParked, true, false},
      {"put away: one off screen stays", false, std::nullopt, false, false},
      {"shown: a parked one comes back", true, kParked, true, true},
      {"shown: one on screen is settled with the rest", true, kOnScreen, false, true},
      {"shown: one off screen without a record stays", true, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    App a = app(1, {});
    a.extras = {20};
    a.windows = {10};
    a.here = c.here;
    Input in = input({a});
    // The ordinary window is off screen and on record in every case, so that the extra alone
    // varies.
    dropBounds(in, 10);
    in.parked = c.parked ? std::vector<WindowID>{10, 20} : std::vector<WindowID>{10};
    if (c.bounds)
      setBounds(in, 20, *c.bounds);
    else
      dropBounds(in, 20);
    Plan p = LayoutCore::decide(in);
    // When nothing moves the application has no entry at all, which counts here as no extras.
    const std::vector<WindowID> extras = p.now.empty() ? std::vector<WindowID>{} : p.now[0].extras;
    EXPECT_EQ(extras, c.moves ? std::vector<WindowID>{20} : std::vector<WindowID>{}) << c.what;
  }
}

TEST(LayoutCoreTest, SlowApplicationsFollowLateAndShowingOnesComeFirst) {
  App shown = app(1, {10});
  shown.here = true;
  App away = app(2, {20});
  App slowShown = app(3, {30, 31});
  slowShown.here = true;
  App slowAway = app(4, {40});
  // The order matters: a move names its application by index in this list and not by process id.
  // Here away is 0, slowAway 1, shown 2 and slowShown 3.
  Input in = input({away, slowAway, shown, slowShown});
  in.slow = {3, 4};
  Plan p = LayoutCore::decide(in);
  // Showing applications go first although away was listed before shown, hence index 2 ahead of 0.
  // The late list is ordered the same way, 3 ahead of 1.
  EXPECT_EQ(p.now, (std::vector<Moves>{{2, {10}, {}}, {0, {20}, {}}}));
  EXPECT_EQ(p.late, (std::vector<Moves>{{3, {30, 31}, {}}, {1, {40}, {}}}));
  // Only windows of slow applications that show are listed; 40 is slow too but is being put away.
  EXPECT_EQ(p.slowShown, (std::set<WindowID>{30, 31}));
}

TEST(LayoutCoreTest, TheUsersHidesAreRememberedForTheWorkspaceLeftAndRedoneInTheTarget) {
  struct Case {
    const char* what;
    bool leaving, perDisplay, hiddenNow, ours, pinned, hidInTarget, showsHere;
    // No value and an empty set differ: the first says there is nothing to record for this switch,
    // the second that the workspace left had no hides by the user.
    std::optional<std::set<Pid>> remembered;
    std::vector<LedgerStep> ledger;
    // Hiding again takes all of these: a shared workspace being left, the user's hide noted in the
    // target, windows showing there, and no pin. Without windows there the application is put away
    // instead.
    std::vector<Pid> rehide;
    // An application the user hid in the target must not take the focus, whether or not it is
    // hidden again. That rule rests when no workspace is left or each display has its own.
    bool focusable;
  };
  const std::set<Pid> none, one = {1};
  const Case cases[] = {
      {"no workspace left",
       false,
       false,
       true,
       false,
       false,
       true,
       true,
       std::nullopt,
       {},
       {},
       true},
      {"every display its own workspace",
       true,
       true,
       true,
       false,
       false,
       true,
       true,
       std::nullopt,
       {},
       {},
       true},
      {"hidden by the user: remembered and taken over",
       true,
       false,
       true,
       false,
       false,
       false,
       false,
       one,
       {{1, true}},
       {},
       true},
      {"hidden by us: not the user's",
       true,
       false,
       true,
       true,
       false,
       false,
       false,
       none,
       {},
       {},
       true},
      {"hidden by the user in the target and showing there: redone",
       true,
       false,
       false,
       false,
       false,
       true,
       true,
       none,
       {{1, false}},
       {1},
       false},
      {"hidden by the user in the target, nothing there",
       true,
       false,
       false,
       false,
       false,
       true,
       false,
       none,
       {{1, false}},
       {},
       false},  // put away: not hidden, so no unhide of ours
      {"pinned: never the user's hide to redo",
       true,
       false,
       true,
       false,
       true,
       true,
       true,
       one,
       {},
       {},
       false},
  };
  for (const Case& c : cases) {
    App a = app(1, {10});
    a.hiddenNow = c.hiddenNow;
    a.ours = c.ours;
    a.pinned = c.pinned;
    a.showsHere = c.showsHere;
    // Both flags get the same value, so an application that shows here is also in the showing
    // group unless something else rules it out.
    a.here = c.showsHere;
    Input in = input({a});
    in.leaving = c.leaving;
    in.perDisplay = c.perDisplay;
    if (c.hidInTarget) in.userHidTarget = {1};
    Plan p = LayoutCore::decide(in);
    EXPECT_EQ(p.userHidLeft, c.remembered) << c.what;
    EXPECT_EQ(p.rehide, c.rehide) << c.what;
    EXPECT_EQ(p.focusCandidates.size(), c.focusable ? 1u : 0u) << c.what;
    EXPECT_EQ(p.ledger, c.ledger) << c.what;
  }
}

}  // namespace
}  // namespace layout_core_test
}  // namespace vemble
