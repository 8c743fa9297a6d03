/*
 * Checks what the app pie offers for a workspace and what its items do when picked or sent a key,
 * all against a simulated desktop. A test launches simulated applications, lets simulated time
 * pass, then builds a PieContent and compares its ring, gap and labels. Other tests call an item's
 * callbacks or the Pies functions themselves, and read the effect from the desktop, the settings,
 * the sounds and the log. Time has to advance between a change and its check, because the
 * desktop's effects are read after they settle. Launch and focus order matter as well, since they
 * make up the history that ranking depends on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pies/Pies.h"
#include "pies/PiesCalls.h"
#include "pies/PiesFixture.h"
#include "platform/sim/SimSound.h"
#include "store/SettingsManager.h"
#include "visibility/WindowVisibility.h"

namespace vemble::test {
namespace {

// prompt() hands this to its process as the executable path. The adjacent literals join into one
// string, so the first half has to end with the slash.
constexpr const char* kAgent =
    "/System/Library/Frameworks/Security.framework/Versions/A/MachServices/SecurityAgent.bundle/"
    "Contents/MacOS/SecurityAgent";

class AppPieTest : public PiesTest {
 protected:
  // The result is a value, so content already held keeps its old labels; tests call this again to
  // see a change.
  PieContent pie() { return build(Pies::appPie); }
  // Dereferences the lookup directly, so the pid must belong to an application the platform still
  // lists. For one that may have quit, running() does the check first.
  plat::AppInfo info(Pid pid) { return *plat::apps().byPid(pid); }
  // The content holds images through a general pointer, and the cast relies on them being
  // plat::Image. A missing image gives an empty string, so a comparison with an "icon:" tag fails
  // instead of crashing.
  std::string tag(const PieImage& image) {
    return image ? static_cast<const plat::Image*>(image.get())->tag : "";
  }
  // Joins the gap's keys with single spaces and none at the ends, so one string comparison covers
  // both membership and order. An empty gap gives an empty string.
  static std::string gapKeys(const PieContent& c) {
    std::string out;
    for (const PieItem& i : c.gap) out += (out.empty() ? "" : " ") + i.key;
    return out;
  }
  // Keeps the order of its input, so the result can be compared directly with a list of the
  // expected survivors. A closed window is recognised by the desktop returning null for its ID.
  std::vector<WindowID> alive(const std::vector<WindowID>& wins) {
    std::vector<WindowID> out;
    for (WindowID wid : wins)
      if (desk().window(wid)) out.push_back(wid);
    return out;
  }
  // A process counts as ended in either of two ways: the platform no longer lists it, or still
  // lists it with its terminated flag set.
  bool running(Pid pid) {
    auto app = plat::apps().byPid(pid);
    return app && !app->terminated;
  }
  // A menu-bar application (accessory) with one window of that size.
  Launched menuBarApp(const std::string& bundleID, double side) {
    plat::sim::AppSpec spec = appSpec(bundleID);
    spec.policy = plat::Policy::Accessory;
    // The window is a square, so the one number decides whether it is large or tiny.
    return launchWith(spec, {windowSpec("Panel", {200, 200, side, side})});
  }
  // A genuine system prompt showing its window.
  Pid prompt() {
    plat::sim::AppSpec spec = appSpec("com.apple.SecurityAgent");
    spec.name = "SecurityAgent";
    spec.policy = plat::Policy::Accessory;
    spec.executablePath = kAgent;
    // The process carries the agent's bundle ID, path and platform signature together, so it
    // stands for the real thing and not for an application that merely borrows the name.
    spec.platformSigned = true;
    plat::sim::WindowSpec w = windowSpec("", {500, 300, 420, 200});
    w.level = plat::sim::level::kModalPanel;
    Launched l = launchWith(spec, {w});
    // Time passes before returning because the caller asks the tracker for showing prompts
    // straight away.
    advance(1);
    return l.pid;
  }
  // Counts the entries under "Pies" that match the text. Comparing the count with 1 catches a
  // message logged twice as well as one that is absent.
  size_t logged(const std::string& text) { return world().log().count("Pies", text); }
  // Hiding from the pie is the user's own hide, which no recovery record lists.
  void userHides() { world().writeAheadChecks().hides = false; }
};

// Beta is launched last and so is in front: it leads the ring and is current, while alpha, next in
// the history, becomes the previous app.
TEST_F(AppPieTest, TheWorkspacesAppsComeMostRecentFirstWithTheirWindowsAndLabels) {
  Launched alpha = app("com.example.alpha", {"A1", "A2"});
  Launched beta = app("com.example.beta", {"B1"});
  PieContent c = pie();
  const Workspace& w1 = named("W1");

  EXPECT_EQ(c.context, "app|" + w1.id.string());
  EXPECT_EQ(keys(c), "com.example.beta com.example.alpha");
  EXPECT_TRUE(c.gap.empty());
  EXPECT_EQ(c.style, PieStyle::icons);
  EXPECT_EQ(c.emptyLabel, "No windows in this workspace");
  EXPECT_TRUE(c.reordersInBook);
  EXPECT_FALSE(c.letters);
  ASSERT_TRUE(c.nameTag);
  EXPECT_EQ(c.nameTag->number, 1);
  EXPECT_EQ(c.nameTag->name, w1.name);
  EXPECT_EQ(c.nameTag->color, Pies::paletteColor(w1.colorIndex));
  EXPECT_FALSE(c.nameTag->subName);
  // The expected tip is put together from the current key settings, since a command without a key
  // contributes nothing. With neither key set, the tip is just "drag to reorder".
  std::string tip;
  if (auto hide = SettingsManager::shared().pieKeyName(PieCommand::hide))
    tip += *hide + " hides · ";
  if (auto quit = SettingsManager::shared().pieKeyName(PieCommand::quit))
    tip += *quit + " quits · ";
  ASSERT_TRUE(c.tip);
  EXPECT_EQ(c.tip->key, "app");
  EXPECT_EQ(c.tip->text, tip + "drag to reorder");
  EXPECT_EQ(c.previousKey, "com.example.alpha");
  EXPECT_EQ(c.recentKeys, (std::vector<std::string>{"com.example.beta", "com.example.alpha"}));
  EXPECT_TRUE(c.unrankedKeys.empty());
  // The star in the logged order stands before beta, the app that the rows below expect to be
  // current.
  EXPECT_EQ(logged("app pie: previous app com.example.alpha, order *com.example.beta "
                   "com.example.alpha"),
            1u);

  // One row per ring item. The number of mini icons equals the number of windows launched, and the
  // delete label names a single window but counts several: "the beta window" against "2 alpha
  // windows".
  struct Row {
    Pid pid;
    std::string key, label, deleteLabel;
    size_t minis;
    bool current;
  };
  const std::vector<Row> rows = {
      {beta.pid, "com.example.beta", "beta", "Close the beta window", 1, true},
      {alpha.pid, "com.example.alpha", "alpha", "Close 2 alpha windows", 2, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    const PieItem& i = item(c, r.key);
    EXPECT_EQ(i.label.string(), r.label);
    // The label is a single run whose mark carries the app's icon, so icon and name travel
    // together; the item's own icon has the same tag.
    ASSERT_EQ(i.label.runs.size(), 1u);
    ASSERT_TRUE(i.label.runs[0].mark);
    EXPECT_EQ(tag(i.label.runs[0].mark->icon), "icon:" + r.key);
    EXPECT_EQ(tag(i.icon), "icon:" + r.key);
    EXPECT_EQ(i.miniIcons.size(), r.minis);
    EXPECT_EQ(i.deleteLabel->string(), r.deleteLabel);
    EXPECT_EQ(i.hideLabel->string(), "Hide " + r.label);
    EXPECT_EQ(i.isCurrent, r.current);
    EXPECT_TRUE(i.closesAppWindows && i.onDelete && i.reorderable && i.isEnabled);
    EXPECT_FALSE(i.dimmed || i.owner || i.notRunning);
    EXPECT_EQ(i.badgeKeys, std::vector<PieKey>{PieKey::hide});
  }
  (void)alpha;
}

// Alpha's window stays behind in W1, so the pie built for W2 has nothing to show, and its context
// carries W2's ID.
TEST_F(AppPieTest, AnEmptyWorkspaceGivesNoItemsAndTheEmptyLabel) {
  app("com.example.alpha", {"A1"});
  wm().switchToWorkspace(named("W2").id, true, std::nullopt);
  advance(1);
  PieContent c = pie();
  EXPECT_TRUE(c.items.empty());
  EXPECT_TRUE(c.gap.empty());
  EXPECT_EQ(c.emptyLabel, "No windows in this workspace");
  EXPECT_EQ(c.context, "app|" + named("W2").id.string());
}

TEST_F(AppPieTest, AnAppWithoutWindowsIsRankedBetweenTheAppsTheHistoryPutsAroundIt) {
  // The window history gives A before B; X owns no window; the application history decides.
  struct Case {
    std::vector<std::string> activations;  // oldest first
    std::string ranked;
  };
  // Activations run oldest first and ranks newest first. In the first case b, x, a gives "a x b",
  // with x between the two. In the second x is activated last and so leads: "x a b".
  const std::vector<Case> cases = {
      {{"b", "x", "a"}, "a x b"},
      {{"b", "a", "x"}, "x a b"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ranked);
    std::map<std::string, Pid> pids;
    pids["a"] = app("com.example.a", {"A"}).pid;
    pids["b"] = app("com.example.b", {"B"}).pid;
    pids["x"] = launchWith(appSpec("com.example.x"), {}).pid;
    for (const std::string& name : k.activations) {
      // X has no window to focus, so the application itself is activated. The others are focused
      // through their windows, which also moves them in the window history.
      if (name == "x")
        desk().activate(pids[name]);
      else
        focus(desk().windowsOf(pids[name]).front());
      advance(0.5);
    }
    // A lower rank means more recent. Putting the rank first in each pair makes the sort go by
    // rank and leaves the name as the tie-breaker.
    std::map<Pid, int> ranks = Pies::appRanks(named("W1"));
    std::vector<std::pair<int, std::string>> order;
    for (const auto& [name, pid] : pids) order.push_back({ranks.at(pid), name});
    std::sort(order.begin(), order.end());
    std::string got;
    for (const auto& [rank, name] : order) got += (got.empty() ? "" : " ") + name;
    EXPECT_EQ(got, k.ranked);
    // The next case launches the same bundle IDs again, so this case's processes must be gone
    // first.
    for (const auto& [name, pid] : pids) desk().quit(pid);
    advance(1);
  }
}

TEST_F(AppPieTest, AnAppIsRankedByItsWindowsHereOnly) {
  Launched docs = app("com.example.docs", {"Here", "There"});
  Launched mail = app("com.example.mail", {"Inbox"});
  wm().moveWindow(docs.windows[1], named("W2").id, false, false);
  advance(0.5);
  focus(docs.windows[0]);
  focus(mail.windows[0]);
  // Focusing its window elsewhere does not lift docs here.
  WindowTracker::shared().noteFocused(docs.windows[1], docs.pid);
  std::map<Pid, int> ranks = Pies::appRanks(named("W1"));
  // Within W1 the last focus went to mail's window, so mail must have the lower rank.
  EXPECT_LT(ranks.at(mail.pid), ranks.at(docs.pid));
}

TEST_F(AppPieTest, TheOwnerMarkShowsOnlyForARuleNamingThisWorkspace) {
  app("com.example.kept", {"K"});
  app("com.example.away", {"A"});
  ASSERT_TRUE(wm().setAppWorkspace("com.example.kept", named("W1").id));
  ASSERT_TRUE(wm().setAppWorkspace("com.example.away", named("W2").id));
  advance(0.5);
  PieContent c = pie();
  const Workspace& w1 = named("W1");
  // The mark repeats W1's number and palette colour, which ties the item to the workspace named in
  // its rule.
  EXPECT_EQ(item(c, "com.example.kept").owner, (OwnerMark{1, Pies::paletteColor(w1.colorIndex)}));
  // The rule for this app names W2, so its item may be absent from W1's pie; the mark is checked
  // when the item is there.
  for (const PieItem& i : c.items)
    if (i.key == "com.example.away") EXPECT_FALSE(i.owner);
}

TEST_F(AppPieTest, ClickingTheFrontAppHidesItWhenTheUserAskedForThat) {
  app("com.example.back", {"B"});
  Launched front = app("com.example.front", {"F"});
  userHides();
  // With this setting on, a plain pick of the front app hides it, and its label says so in
  // advance. The app behind keeps its bare name, because picking it still means switching.
  SettingsManager::shared().defaults().set("clickFrontAppHides", Value(true));
  PieContent c = pie();
  EXPECT_EQ(item(c, "com.example.front").label.string(), "Hide front");
  EXPECT_EQ(item(c, "com.example.back").label.string(), "back");
  item(c, "com.example.front").onSelect(PieAction::plain);
  advance(1);
  EXPECT_TRUE(desk().app(front.pid)->hidden);

  // Built again to see the hidden state: the label returns to the plain name, the hide label turns
  // into "Show front", and a hidden app is not offered as the previous one.
  PieContent after = pie();
  const PieItem& hidden = item(after, "com.example.front");
  EXPECT_EQ(hidden.label.string(), "front");
  EXPECT_TRUE(hidden.dimmed);
  EXPECT_EQ(hidden.hideLabel->string(), "Show front");
  EXPECT_NE(after.previousKey, "com.example.front");
}

TEST_F(AppPieTest, APickRaisesTheAppsMostRecentWindowHere) {
  Launched docs = app("com.example.docs", {"One", "Two"});
  // Makes the first window the most recent of the two, so raising the last launched window would
  // fail the test. The other app then takes the front, which gives the pick something to do.
  focus(docs.windows[0]);
  app("com.example.other", {"O"});
  PieContent c = pie();
  item(c, "com.example.docs").onSelect(PieAction::plain);
  advance(1);
  EXPECT_EQ(desk().frontmostPid(), docs.pid);
  EXPECT_EQ(frontOf(docs.pid), docs.windows[0]);
  // The log names the window that ends on top first, then the remaining window raised along with
  // it.
  EXPECT_EQ(logged("app pick com.example.docs: " + std::to_string(docs.windows[0]) +
                   " on top, raising " + std::to_string(docs.windows[1])),
            1u);
}

TEST_F(AppPieTest, APickOfAnAppWhoseWindowsHereAreMinimisedBringsBackOnlyTheMostRecent) {
  Launched docs = app("com.example.docs", {"One", "Two"});
  // The second window is the last one focused before both are minimised, so it is the one the pick
  // restores. The first must stay minimised.
  focus(docs.windows[1]);
  app("com.example.other", {"O"});
  desk().minimise(docs.windows[0]);
  desk().minimise(docs.windows[1]);
  advance(0.5);
  PieContent c = pie();
  item(c, "com.example.docs").onSelect(PieAction::plain);
  advance(1);
  EXPECT_FALSE(desk().window(docs.windows[1])->minimized);
  EXPECT_TRUE(desk().window(docs.windows[0])->minimized);
}

TEST_F(AppPieTest, AnAppAssignedAsAWholeWithoutWindowsHereHasNothingToClose) {
  Launched mail = launchWith(appSpec("com.example.mail"), {});
  // Lists the application itself in W1 rather than a window of it, which is why it gets an item
  // with no windows open.
  wm().assignApp("com.example.mail", named("W1").id);
  advance(0.5);
  PieContent c = pie();
  const PieItem& i = item(c, "com.example.mail");
  EXPECT_TRUE(i.miniIcons.empty());
  // With no window here there is no label, no callback and no close flag. A pick still works and
  // brings the app to the front.
  EXPECT_FALSE(i.deleteLabel || i.onDelete || i.closesAppWindows);
  i.onSelect(PieAction::plain);
  advance(0.5);
  EXPECT_EQ(desk().frontmostPid(), mail.pid);
}

TEST_F(AppPieTest, QuitClosesOnlyTheWindowsHereWhenTheAppLivesElsewhere) {
  struct Case {
    std::string name;
    bool pinned, windowElsewhere, wholeElsewhere;
    bool stillRunning;
  };
  // Quit ends an app that has nothing elsewhere. A window in W2 or a listing in W3 keeps it
  // running, and then just the windows here close. A pinned app ends completely even with a second
  // window moved away, because pinning is not tied to one workspace.
  const std::vector<Case> cases = {
      {"alone", false, false, false, false},
      {"window elsewhere", false, true, false, true},
      {"listed elsewhere", false, false, true, true},
      {"pinned", true, true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // An application listed as a whole elsewhere shows no window (one would be tracked alone).
    Launched docs = k.wholeElsewhere ? launchWith(appSpec("com.example.docs"), {})
                                     : app("com.example.docs", {"Here", "There"});
    if (k.windowElsewhere) wm().moveWindow(docs.windows[1], named("W2").id, false, false);
    if (k.wholeElsewhere) wm().assignApp("com.example.docs", named("W3").id);
    if (k.pinned) SettingsManager::shared().writePinned({"com.example.docs"});
    advance(0.5);
    std::vector<WindowID> here, elsewhere;
    // Sorts the windows by the workspace that owns them now, after the moves. "Window elsewhere"
    // gives one here and one elsewhere; "listed elsewhere" has no windows at all, so its log line
    // reports 0.
    for (WindowID wid : docs.windows) (owner(wid) == "W1" ? here : elsewhere).push_back(wid);
    // Confirms the setup before the key is pressed; without the listing, this case would be the
    // same as an app living nowhere else.
    if (k.wholeElsewhere) {
      const auto& listed = named("W3").bundleIDs;
      ASSERT_NE(std::find(listed.begin(), listed.end(), "com.example.docs"), listed.end());
    }
    // The key handler is called directly, so the cached applications are dropped first and the
    // moves, listing and pin just made are taken into account.
    Pies::appsCache.reset();
    Pies::appKey(PieKey::quit, info(docs.pid));
    advance(2);
    EXPECT_EQ(running(docs.pid), k.stillRunning);
    if (k.stillRunning) {
      EXPECT_TRUE(alive(here).empty());
      EXPECT_EQ(alive(elsewhere), elsewhere);
      EXPECT_EQ(logged("Q on com.example.docs: open in other workspaces, closing its " +
                       std::to_string(here.size()) + " windows here"),
                1u);
    }
    // Some cases have already ended the process, so it is quit only if still running. The listing,
    // the pin and the log are cleared too, as they would carry over into the next case.
    if (running(docs.pid)) desk().quit(docs.pid);
    wm().assignApp("com.example.docs", std::nullopt);
    SettingsManager::shared().writePinned({});
    world().log().clear();
    advance(1);
  }
}

TEST_F(AppPieTest, KeepTogglesTheRuleAndIsRefusedForAPinnedApp) {
  Launched docs = app("com.example.docs", {"D"});
  const Uuid w1 = named("W1").id;
  Pies::appKey(PieKey::keep, info(docs.pid));
  EXPECT_EQ(SettingsManager::shared().appWorkspace("com.example.docs"), w1);
  EXPECT_EQ(logged("K on com.example.docs: now kept here"), 1u);
  // The same key again removes the rule, because it already names this workspace.
  Pies::appKey(PieKey::keep, info(docs.pid));
  EXPECT_EQ(SettingsManager::shared().appWorkspace("com.example.docs"), std::nullopt);
  EXPECT_EQ(logged("K on com.example.docs: now free"), 1u);

  // A rule naming another workspace moves here.
  ASSERT_TRUE(wm().setAppWorkspace("com.example.docs", named("W2").id));
  // The key is no plain on and off switch: with a rule for W2 it points the rule at W1 instead of
  // clearing it.
  Pies::appKey(PieKey::keep, info(docs.pid));
  EXPECT_EQ(SettingsManager::shared().appWorkspace("com.example.docs"), w1);

  // The rule is cleared before pinning, so finding none after the key press shows that the press
  // added nothing.
  wm().setAppWorkspace("com.example.docs", std::nullopt);
  SettingsManager::shared().writePinned({"com.example.docs"});
  int beeps = world().sounds().beeps();
  Pies::appKey(PieKey::keep, info(docs.pid));
  EXPECT_EQ(world().sounds().beeps(), beeps + 1);
  EXPECT_EQ(SettingsManager::shared().appWorkspace("com.example.docs"), std::nullopt);
  // The refused press is logged as well: one entry comes from the second press above and one from
  // this press, which makes two.
  EXPECT_EQ(logged("K on com.example.docs: now free"), 2u);
}

TEST_F(AppPieTest, PinTogglesThePinnedList) {
  Launched docs = app("com.example.docs", {"D"});
  // Reads the list from the settings at every call, so each check sees the state after the latest
  // key press.
  auto pinned = [] {
    auto list = SettingsManager::shared().pinnedBundleIDs();
    return std::find(list.begin(), list.end(), "com.example.docs") != list.end();
  };
  Pies::appKey(PieKey::pin, info(docs.pid));
  EXPECT_TRUE(pinned());
  Pies::appKey(PieKey::pin, info(docs.pid));
  EXPECT_FALSE(pinned());
}

TEST_F(AppPieTest, CloseTakesTheMostRecentWindowThatIsNotMinimised) {
  Launched docs = app("com.example.docs", {"One", "Two", "Three"});
  focus(docs.windows[0]);
  focus(docs.windows[1]);
  focus(docs.windows[2]);
  // Three is the most recent window but is now minimised, so the close key passes over it and
  // takes Two. One and Three are left.
  desk().minimise(docs.windows[2]);
  advance(0.5);
  Pies::appKey(PieKey::close, info(docs.pid));
  advance(0.5);
  EXPECT_EQ(alive(docs.windows), (std::vector<WindowID>{docs.windows[0], docs.windows[2]}));

  // Closing the app's windows here takes them all.
  Pies::closeWindows(info(docs.pid));
  advance(0.5);
  EXPECT_TRUE(alive(docs.windows).empty());
}

TEST_F(AppPieTest, HideHidesHereAndASecondHideBringsTheAppBack) {
  Launched docs = app("com.example.docs", {"One"});
  app("com.example.other", {"O"});
  userHides();
  Pies::appKey(PieKey::hide, info(docs.pid));
  advance(1);
  EXPECT_TRUE(desk().app(docs.pid)->hidden);
  // info() is looked up afresh for this press, so the handler gets the app as hidden. The second
  // press not only shows the app but also brings it and its window to the front.
  Pies::appKey(PieKey::hide, info(docs.pid));
  advance(1);
  EXPECT_FALSE(desk().app(docs.pid)->hidden);
  EXPECT_EQ(desk().frontmostPid(), docs.pid);
  EXPECT_EQ(frontOf(docs.pid), docs.windows[0]);
}

TEST_F(AppPieTest, ARuleAppThatIsNotRunningIsAFadedItemThatLaunchesIt) {
  plat::sim::AppSpec mail = appSpec("com.example.mail");
  // Without a name the label must come from the bundle path: "/Applications/Mail Client.app" gives
  // "Mail Client".
  mail.name = std::nullopt;
  mail.bundlePath = "/Applications/Mail Client.app";
  desk().installApp(mail);
  // Installed but without a rule, so it must not appear; the list of keys checked below has no
  // place for it.
  desk().installApp(appSpec("com.example.gone"));
  ASSERT_TRUE(wm().setAppWorkspace("com.example.mail", named("W1").id));
  app("com.example.docs", {"D"});
  PieContent c = pie();
  EXPECT_EQ(keys(c), "com.example.docs com.example.mail");
  const PieItem& faded = item(c, "com.example.mail");
  EXPECT_EQ(faded.label.string(), "Open Mail Client");
  EXPECT_TRUE(faded.notRunning && faded.isEnabled);
  EXPECT_FALSE(faded.reorderable);
  EXPECT_EQ(faded.owner, (OwnerMark{1, Pies::paletteColor(named("W1").colorIndex)}));
  // The faded item sits last in the ring, yet it is not reported among the unranked keys.
  EXPECT_EQ(c.unrankedKeys.count("com.example.mail"), 0u);

  int beeps = world().sounds().beeps();
  // There is no process to quit, so the key answers with a beep. A pick is what launches the app.
  faded.onKey(PieKey::quit);
  EXPECT_EQ(world().sounds().beeps(), beeps + 1);
  faded.onSelect(PieAction::plain);
  advance(2);
  EXPECT_EQ(plat::apps().byBundleID("com.example.mail").size(), 1u);
  EXPECT_EQ(logged("open com.example.mail from the app pie"), 1u);
  // Running now: no longer faded.
  for (const PieItem& i : pie().items) EXPECT_FALSE(i.notRunning) << i.key;
}

TEST_F(AppPieTest, PinnedAppsFillTheGapThenFollowTheFadedItems) {
  desk().installApp(appSpec("com.example.rule"));
  ASSERT_TRUE(wm().setAppWorkspace("com.example.rule", named("W1").id));
  app("com.example.docs", {"D"});
  std::vector<std::string> pinned;
  // Launched in turn, so p5 ends up the most recent and docs, launched before them, the oldest.
  for (int i = 1; i <= 5; ++i) {
    std::string id = "com.example.p" + std::to_string(i);
    app(id, {"P"});
    pinned.push_back(id);
  }
  struct Case {
    size_t count;
    std::string gap, ring;
  };
  // With two pinned, both fit in the gap, and the ring runs p5, p4, p3, docs and then the faded
  // rule app. With five pinned, the gap takes the first three in list order, and p4 and p5 follow
  // the faded item.
  const std::vector<Case> cases = {
      {2, "pinned:com.example.p1 pinned:com.example.p2",
       "com.example.p5 com.example.p4 com.example.p3 com.example.docs com.example.rule"},
      {5, "pinned:com.example.p1 pinned:com.example.p2 pinned:com.example.p3",
       "com.example.docs com.example.rule pinned:com.example.p4 pinned:com.example.p5"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.count);
    SettingsManager::shared().writePinned({pinned.begin(), pinned.begin() + k.count});
    PieContent c = pie();
    EXPECT_EQ(gapKeys(c), k.gap);
    EXPECT_EQ(keys(c), k.ring);
  }
}

TEST_F(AppPieTest, APinnedAppsItemCallsItUpAndItsKeysActOnIt) {
  Launched music = app("com.example.music", {"Player"});
  app("com.example.docs", {"D"});
  SettingsManager::shared().writePinned({"com.example.music"});
  // Hidden on the desktop rather than through the pie, so the item starts out dimmed and a pick
  // has to bring it back.
  desk().hide(music.pid);
  advance(1);
  PieContent c = pie();
  ASSERT_EQ(c.gap.size(), 1u);
  const PieItem& i = c.gap[0];
  EXPECT_EQ(i.key, "pinned:com.example.music");
  EXPECT_EQ(i.label.string(), "music");
  EXPECT_TRUE(i.dimmed);
  EXPECT_FALSE(i.isCurrent);
  // A pinned app's label does not count its windows, unlike the label of an app in the ring.
  EXPECT_EQ(i.deleteLabel->string(), "Close music windows");
  EXPECT_EQ(i.hideLabel->string(), "Show music");
  EXPECT_TRUE(i.closesAppWindows && i.reorderable);
  i.onSelect(PieAction::plain);
  advance(1);
  EXPECT_FALSE(desk().app(music.pid)->hidden);
  // Its key in the recency lists is the pinned one.
  PieContent again = pie();
  EXPECT_NE(std::find(again.recentKeys.begin(), again.recentKeys.end(), "pinned:com.example.music"),
            again.recentKeys.end());
}

// Both processes share one bundle ID. The accessory is launched first, so taking the first match
// would give the wrong one.
TEST_F(AppPieTest, APinnedAppPrefersItsRegularInstance) {
  plat::sim::AppSpec helper = appSpec("com.example.music");
  helper.policy = plat::Policy::Accessory;
  Launched menu = launchWith(helper, {windowSpec("Mini", {10, 10, 300, 300})});
  Launched regular = app("com.example.music", {"Player"});
  SettingsManager::shared().writePinned({"com.example.music"});
  // pinnedRunning() is called without building a pie, so the cache is dropped by hand to let it
  // see both processes and the new pin.
  Pies::appsCache.reset();
  std::vector<plat::AppInfo> shown = Pies::pinnedRunning();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].pid, regular.pid);
  (void)menu;
}

TEST_F(AppPieTest, AMenuBarAppShowingAWindowIsPinnedUnlessTheUserUnpinnedIt) {
  SettingsManager& settings = SettingsManager::shared();
  settings.setMenuBarBundleIDs({"com.example.bar", "com.example.tiny", "com.example.unpinned"});
  // Records that the user removed this pin, which must outweigh the window the app shows.
  settings.notePinChange("com.example.unpinned", false);
  menuBarApp("com.example.bar", 200);
  // A window 60 on a side does not earn a pin, while one of 200 does.
  menuBarApp("com.example.tiny", 60);
  menuBarApp("com.example.unpinned", 200);
  advance(0.5);
  PieContent c = pie();
  // Read after the pie is built: of the three menu-bar apps, just the one with a large window and
  // no recorded unpinning is in the list.
  EXPECT_EQ(settings.pinnedBundleIDs(), std::vector<std::string>{"com.example.bar"});
  ASSERT_EQ(gapKeys(c), "pinned:com.example.bar");
  EXPECT_EQ(c.gap[0].label.string(), "bar Settings");
  EXPECT_EQ(c.gap[0].deleteLabel->string(), "Close bar Settings");
}

TEST_F(AppPieTest, AGenuinePromptLeadsTheGapWithItsBadge) {
  app("com.example.docs", {"D"});
  app("com.example.music", {"Player"});
  SettingsManager::shared().writePinned({"com.example.music"});
  Pid agent = prompt();
  // Stops here if the tracker did not recognise the prompt, since the pie would then have no
  // prompt item to examine.
  ASSERT_EQ(WindowTracker::shared().promptsShowing().size(), 1u);
  PieContent c = pie();
  EXPECT_EQ(gapKeys(c), "pinned:com.apple.SecurityAgent pinned:com.example.music");
  const PieItem& p = c.gap[0];
  EXPECT_EQ(p.label.string(), "System Prompt");
  EXPECT_TRUE(p.alertBadge && p.isEnabled);
  EXPECT_TRUE(p.icon);
  // Compared with the actual front process, because the test does not depend on whether the prompt
  // took the front.
  EXPECT_EQ(p.isCurrent, desk().frontmostPid() == agent);
  // The prompt can be picked, but it takes no keys and cannot be closed from the pie.
  EXPECT_FALSE(p.onKey || p.onDelete);
}

// Kept outside the test because the connected lambdas capture nothing; they can therefore outlive
// the test body without pointing at its locals. The counts start at zero with the program.
int settingsShown = 0, settingsClosed = 0;

TEST_F(AppPieTest, TheSettingsItemShowsOnlyWhileTheSettingsWindowIsOpen) {
  PiesCalls::showSettings.connect([] { ++settingsShown; });
  PiesCalls::closeSettings.connect([] { ++settingsClosed; });
  app("com.example.docs", {"D"});
  EXPECT_TRUE(pie().gap.empty());

  // The regular policy of the app's own process is what stands for an open settings window here;
  // before this line the gap is empty.
  plat::apps().self().setPolicy(plat::Policy::Regular);
  PieContent c = pie();
  ASSERT_EQ(c.gap.size(), 1u);
  const PieItem& s = c.gap[0];
  EXPECT_EQ(s.key, "pinned:com.vemble.app");
  EXPECT_EQ(s.label.string(), "Vemble Settings");
  EXPECT_EQ(s.deleteLabel->string(), "Close Vemble Settings");
  EXPECT_TRUE(s.isCurrent && s.isEnabled);
  EXPECT_EQ(s.badgeKeys, std::vector<PieKey>{PieKey::close});
  // Three calls, yet one show and one close are expected: the pick shows, the close key closes,
  // and the hide key, which has no badge on this item, adds to neither count.
  s.onSelect(PieAction::plain);
  s.onKey(PieKey::hide);
  s.onKey(PieKey::close);
  EXPECT_EQ(settingsShown, 1);
  EXPECT_EQ(settingsClosed, 1);
}

}  // namespace
}  // namespace vemble::test
