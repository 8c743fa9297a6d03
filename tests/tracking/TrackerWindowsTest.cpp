// Windows coming and going while the tracker runs: where new windows go (rule, home, the
// workspace on screen), dialogs of background applications, late trackability, destroyed elements
// of windows that stay listed, closed and ghost windows, applications that Accessibility cannot
// see, and windows dragged to another display.

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "support/Parking.h"
#include "tracking/TrackerFixture.h"
#include "visibility/WindowVisibility.h"

namespace vemble {
namespace {

using plat::sim::AppProfile;
using plat::sim::WindowSpec;
using test::TrackerTest;

// Tests run on a simulated desktop and clock. A window opened before startTracker() is claimed by
// the start's scan, while one opened afterwards arrives through its creation notice. The order of
// those calls therefore decides which path a test exercises.
class TrackerWindowsTest : public TrackerTest {
 protected:
  // Seconds from t0 to the first tracker line with this format, rounded to the microsecond.
  std::optional<double> firstAt(std::string_view format, double t0) {
    auto found = lines(format);
    // An absent line gives nullopt, so a parameterised case can expect "never logged" with the
    // same comparison it uses for a time.
    if (found.empty()) return std::nullopt;
    // Adding up simulated delays leaves floating-point residue. Rounded, 0.15 s compares equal to
    // the literal 0.15.
    return std::round((found.front().time - t0) * 1e6) / 1e6;
  }
  // The subrole alone makes this a dialog, as no panel identifier is set. It asks for no focus, so
  // that opening it does not disturb which window the test left focused.
  WindowSpec dialogSpec(const std::string& title) {
    WindowSpec spec;
    spec.title = title;
    spec.subrole = "AXDialog";
    spec.frame = {300, 200, 400, 200};
    spec.focus = false;
    return spec;
  }
};

// The format strings are lookup keys for lines() and must match the tracker's own text character
// for character. A changed word there gives an empty result here, not a compile error.
constexpr std::string_view kJoined =
    "new window %{public}u (%{public}@) joined the active workspace";
// Values by position: 0 is the window, 1 the application, 2 the reason. LadderTest reads the
// reason from args[2].
constexpr std::string_view kForgotKept =
    "forgot window %{public}u of %{public}@ (%{public}s): kept for its app's quit";
// Values by position: 0 is the window, 1 the reason, 2 the dialog flag, 3 the tracked flag, 4 the
// owner's pid. The dialog test reads args[2], so reordering the placeholders would break it.
constexpr std::string_view kForgotNotKept =
    "forgot window %{public}u (%{public}s): not kept (dialog %{public}d, tracked %{public}d, owner "
    "%{public}d)";

TEST_F(TrackerWindowsTest, NewWindowJoinsTheWorkspaceOnScreen) {
  Pid editor = launchReady("com.example.editor");
  WindowID before = open(editor, "Before");
  startTracker();
  // Windows that were open at the start are claimed by the scan.
  EXPECT_EQ(workspaceOf(before), mainID());

  WindowID doc = open(editor, "Doc");
  // Advancing by zero runs what is already due without moving the clock, so this also proves that
  // an ordinary window is placed with no delay.
  advance(0);
  EXPECT_EQ(workspaceOf(doc), mainID());
  EXPECT_EQ(tracker().pid(doc), editor);
  EXPECT_EQ(tracker().title(doc), "Doc");
  auto joined = lines(kJoined);
  // Exactly one line: "Before" was claimed by the scan, which does not log a window as joining.
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].text, "new window " + std::to_string(doc) +
                                " (com.example.editor) joined the active workspace");

  // After a switch the workspace on screen is another one.
  Engine::setRunning(true);
  Uuid work = createWorkspace("Work");
  wm().switchToWorkspace(work, false, std::nullopt);
  WindowID later = open(editor, "Later");
  advance(0);
  EXPECT_EQ(workspaceOf(later), work);
  // The switch changes where the next window goes and leaves windows that were placed earlier
  // where they are.
  EXPECT_EQ(workspaceOf(doc), mainID());
}

struct RuleCase {
  const char* name;
  bool frontmost;
  bool expectJump;
};
class AppRuleTest : public TrackerWindowsTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(AppRuleTest, SendsNewWindowsToItsWorkspace) {
  const RuleCase& c = GetParam();
  // The tests here that expect the desktop to change workspace turn the engine on first. Those
  // that only assign windows leave it alone.
  Engine::setRunning(true);
  Pid editor = launchReady("com.example.editor");
  startTracker();
  Uuid work = createWorkspace("Work");
  // The rule is set while the application has no window, so the one opened below is the first it
  // can act on.
  ASSERT_TRUE(wm().setAppWorkspace("com.example.editor", work));
  if (c.frontmost) desk().activate(editor);
  // Lets the activation settle before the window opens, so the new window is judged with the
  // application already frontmost or still in the background.
  advance(0.5);
  WindowID doc = open(editor, "Doc");
  advance(0.1);
  EXPECT_EQ(workspaceOf(doc), work);
  // This line is expected in both cases, since the rule moves the window either way. Only the jump
  // line below depends on the application being frontmost.
  EXPECT_EQ(world().log().count("WindowTracker", "new window " + std::to_string(doc) +
                                                     " of com.example.editor goes to its app's "
                                                     "workspace"),
            1u);
  EXPECT_EQ(world().log().count("WindowTracker",
                                "activation jump: new window of "
                                "com.example.editor goes to its app's workspace"),
            c.expectJump ? 1u : 0u);
  ASSERT_TRUE(wm().activeWorkspaceID());
  // In the background case the window is in Work while the screen stays on the main workspace, so
  // the user is not pulled away.
  EXPECT_EQ(*wm().activeWorkspaceID(), c.expectJump ? work : mainID());
  if (c.expectJump) {
    ASSERT_FALSE(tracker().windowMRU().empty());
    EXPECT_EQ(tracker().windowMRU().front(), doc);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppRuleTest,
    ::testing::Values(RuleCase{"quietly for a background application", false, false},
                      RuleCase{"the desktop follows a frontmost application", true, true}),
    [](const auto& param) {
      // The test framework accepts no spaces in a test name and the cases' own names have them, so
      // the suffix comes from the flag. Two cases with the same flag would get the same name and
      // be refused.
      return std::string(param.param.frontmost ? "Frontmost" : "Background");
    });

TEST_F(TrackerWindowsTest, PinnedListReadsItsDefaultWhenAbsent) {
  // Spotify is pinned by default: its rule does not apply while "pinnedBundleIDs" is absent, and
  // applies once the user emptied the list.
  Pid spotify = launchReady("com.spotify.client");
  WindowID a = open(spotify, "Player");
  // One window for each state of the setting, so the second claim is made on a window that the
  // first claim has not touched.
  WindowID b = open(spotify, "Mini");
  startTracker();
  Uuid work = createWorkspace("Work");
  seedAppRules({{"com.spotify.client", work}});
  using Kind = AppRuleCore::Placement::Kind;
  // claimNew is called directly, with the main workspace as the one to fall back on. A normal
  // placement means that the rule had no say.
  EXPECT_EQ(tracker().claimNew(a, app(spotify), mainID()).kind, Kind::normal);
  EXPECT_EQ(workspaceOf(a), mainID());
  // An empty list is a stored value and differs from no value: it unpins Spotify, while absence
  // brings the default list back.
  world().defaults().seed("pinnedBundleIDs", Array{});
  auto placed = tracker().claimNew(b, app(spotify), mainID());
  EXPECT_EQ(placed.kind, Kind::quiet);
  EXPECT_EQ(placed.workspace, work);
  EXPECT_EQ(workspaceOf(b), work);
}

struct DialogCase {
  const char* name;
  bool spread;  // the application's windows live in two workspaces
  bool active;  // the application is frontmost
  bool joinsWork;
};
class DialogTest : public TrackerWindowsTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogTest, DialogOfABackgroundApplicationFollowsItsApplication) {
  const DialogCase& c = GetParam();
  Pid editor = launchReady("com.example.editor");
  WindowID a = open(editor, "A");
  WindowID b = open(editor, "B");
  Pid other = launchReady("com.example.other");
  open(other, "Other");
  desk().activate(c.active ? editor : other);
  startTracker();
  Uuid work = createWorkspace("Work");
  wm().assignWindow(a, work);
  // With spread the application has A in Work and B in the main workspace, so it has no single
  // workspace for a dialog to follow. Otherwise both are in Work.
  wm().assignWindow(b, c.spread ? mainID() : work);
  WindowID dialog = open(editor, dialogSpec("Save"));
  advance(0.1);
  // Work was created but never switched to, so the main workspace is still on screen. A dialog
  // found there took the ordinary route for new windows. One found in Work followed its
  // application.
  EXPECT_EQ(workspaceOf(dialog), c.joinsWork ? work : mainID());
  EXPECT_EQ(world().log().count("WindowTracker", "background dialog " + std::to_string(dialog) +
                                                     " of com.example.editor joined"),
            c.joinsWork ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogTest,
                         ::testing::Values(DialogCase{"BackgroundOneWorkspace", false, false, true},
                                           DialogCase{"BackgroundTwoWorkspaces", true, false,
                                                      false},
                                           DialogCase{"ActiveApplication", false, true, false}),
                         [](const auto& param) { return std::string(param.param.name); });

struct LateCase {
  // Seconds from the window's opening until Accessibility can track it.
  double trackableAfter;
  std::optional<double> registeredAt;  // after the creation notice
};
class LateTrackableTest : public TrackerWindowsTest,
                          public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateTrackableTest, WindowIsCaughtByTheRetriesOfItsCreationNotice) {
  const LateCase& c = GetParam();
  AppProfile late;
  late.trackableAfter = c.trackableAfter;
  Pid editor = launchReady("com.example.late", late);
  startTracker();
  double t0 = now();
  WindowID doc = open(editor, "Doc");
  advance(1);
  EXPECT_EQ(firstAt(kJoined, t0), c.registeredAt);
  // Registration and workspace must come together: a window caught by a retry has both, and one
  // that was missed has neither.
  EXPECT_EQ(tracker().pid(doc).has_value(), c.registeredAt.has_value());
  EXPECT_EQ(workspaceOf(doc).has_value(), c.registeredAt.has_value());
}

// The results put the retries at 0.15, 0.3 and 0.45 s. A window trackable at 0.2 s misses the
// first and is caught at 0.3 s. One trackable at 0.5 s comes after the last retry and stays
// unregistered for the rest of the second observed.
INSTANTIATE_TEST_SUITE_P(Delays, LateTrackableTest,
                         ::testing::Values(LateCase{0.1, 0.15}, LateCase{0.2, 0.3},
                                           LateCase{0.4, 0.45}, LateCase{0.5, std::nullopt}));

struct LadderCase {
  // Seconds from the loss of the element to the real close of the window.
  double closedAfter;
  std::optional<double> forgottenAt;  // after the destroy notice
};
class LadderTest : public TrackerWindowsTest, public ::testing::WithParamInterface<LadderCase> {};

TEST_P(LadderTest, DestroyedElementOfAListedWindowIsCheckedAgain) {
  const LadderCase& c = GetParam();
  Pid editor = launchReady("com.example.tabs");
  WindowID tabbed = open(editor, "Tabbed");
  WindowID key = open(editor, "Key");  // keeps the focus, so the close moves none
  startTracker();
  double t0 = now();
  desk().mergeTab(tabbed);  // the element dies, the window stays
  // This close sends no second destroy notice for the element, which is already dead. Only the
  // repeated looks that followed the first notice can discover it.
  world().after(c.closedAfter, [this, tabbed] { desk().closeWindow(tabbed); });
  // Longer than the last look at 4.5 s and the latest close at 5 s, so an empty result means the
  // looks had ended and not that the test stopped early.
  advance(6);
  auto forgotten = lines(kForgotKept);
  std::optional<double> at;
  if (!forgotten.empty()) at = std::round((forgotten[0].time - t0) * 1e6) / 1e6;
  EXPECT_EQ(at, c.forgottenAt);
  if (c.forgottenAt) {
    ASSERT_FALSE(forgotten.empty());
    ASSERT_GE(forgotten[0].args.size(), 3u);
    // The reason is still the original notice, even when the window is only found missing several
    // looks later.
    EXPECT_EQ(std::get<std::string>(forgotten[0].args[2]), "destroyed");
    EXPECT_EQ(workspaceOf(tabbed), std::nullopt);
    EXPECT_EQ(tracker().pid(tabbed), std::nullopt);
  } else {
    EXPECT_EQ(tracker().pid(tabbed), editor);  // left registered after the last look
  }
  EXPECT_EQ(workspaceOf(key), mainID());
}

// The looks fall at 0.3, 0.9, 2.1 and 4.5 s, each wait twice the one before: 0.3, 0.6, 1.2, 2.4. A
// window closed at 0.5 s passes the first look and is forgotten at 0.9 s. One closed at 5 s is
// past them all.
INSTANTIATE_TEST_SUITE_P(CloseTimes, LadderTest,
                         ::testing::Values(LadderCase{0.1, 0.3}, LadderCase{0.5, 0.9},
                                           LadderCase{1.5, 2.1}, LadderCase{3.0, 4.5},
                                           LadderCase{5.0, std::nullopt}));

TEST_F(TrackerWindowsTest, ClosedWindowIsForgottenEverywhere) {
  Pid editor = launchReady("com.example.editor");
  WindowID doc = open(editor, "Report", {100, 100, 640, 480});
  WindowID other = open(editor, "Other");
  startTracker();
  Uuid work = createWorkspace("Work");
  // A workspace other than the one on screen, so that the remembered entry below can only have
  // taken it from the window's own assignment.
  wm().assignWindow(doc, work);
  desk().clickWindow(doc);
  advance(0.1);
  ASSERT_TRUE(inMRU(doc));
  // Parked by hand so that the test can tell whether forgetting also clears the parking record. A
  // leftover record would keep describing a window that no longer exists.
  test::parkFrom(doc, editor, {100, 100, 640, 480});

  double t0 = now();
  desk().closeWindow(doc);
  // No re-check is waited for here: the window has left the list by the time its destroy notice is
  // handled, unlike a merged tab.
  advance(0);
  EXPECT_EQ(workspaceOf(doc), std::nullopt);
  EXPECT_EQ(tracker().pid(doc), std::nullopt);
  EXPECT_EQ(tracker().element(doc), std::nullopt);
  EXPECT_EQ(tracker().title(doc), std::nullopt);
  EXPECT_FALSE(inMRU(doc));
  EXPECT_FALSE(WindowVisibility::shared().isParked(doc));
  EXPECT_EQ(tracker().windowCount(editor), 1);
  ASSERT_EQ(tracker().recentlyGone().size(), 1u);
  const auto& gone = tracker().recentlyGone().front();
  EXPECT_EQ(gone.id, doc);
  EXPECT_EQ(gone.pid, editor);
  EXPECT_EQ(gone.workspace, work);
  // The entry is stamped with the moment of the close, which is what its one-minute life is
  // counted from.
  EXPECT_EQ(gone.t, t0);
  EXPECT_EQ(gone.print.bundleID, "com.example.editor");
  // The registry above no longer answers for this window, so the title must have been copied into
  // the entry before the registration was dropped.
  EXPECT_EQ(gone.print.title, "Report");
  EXPECT_EQ(world().log().count("WindowTracker", "forgot window " + std::to_string(doc) +
                                                     " of com.example.editor (destroyed): kept"),
            1u);
  EXPECT_EQ(workspaceOf(other), mainID());
}

TEST_F(TrackerWindowsTest, ForgottenWindowsAreKeptForAMinuteOnlyWhenTheyCount) {
  Pid editor = launchReady("com.example.editor");
  WindowID first = open(editor, "First");
  WindowID dialog = open(editor, dialogSpec("Dialog"));
  WindowID loose = open(editor, "Loose");
  WindowID last = open(editor, "Last");
  startTracker();
  // Takes the window out of its workspace but leaves it registered. That is why its line below
  // shows tracked 0 together with a real owner.
  wm().removeWindow(loose);
  // A window known only by its number: assigned after the start, never registered.
  WindowSpec unlisted;
  // Accessibility never lists it, so the tracker gets no element and no pid for it. The assignment
  // below gives it a workspace and nothing more.
  unlisted.axListed = false;
  WindowID stray = open(editor, unlisted);
  wm().assignWindow(stray, mainID());

  desk().closeWindow(first);
  desk().closeWindow(dialog);
  desk().closeWindow(loose);
  desk().closeWindow(stray);
  advance(0.1);
  bool changed = false;
  // The stray window has no element that could announce its end, so it takes this check to notice
  // that it closed. Its reason is therefore "closed" and not "destroyed".
  tracker().pruneGhosts([&](bool c) { changed = c; });
  advance(0.1);
  EXPECT_TRUE(changed);
  std::string p = std::to_string(editor);
  auto notKept = [&](WindowID w, const std::string& why, int d, int t, const std::string& owner) {
    return "forgot window " + std::to_string(w) + " (" + why + "): not kept (dialog " +
           std::to_string(d) + ", tracked " + std::to_string(t) + ", owner " + owner + ")";
  };
  std::vector<std::string> texts;
  for (auto& l : lines(kForgotNotKept)) texts.push_back(l.text);
  // Each window fails a different condition: the dialog for being one, the loose window for having
  // no workspace, the stray one for having no known owner, shown as -1. The order is that of the
  // closes, with the stray window last because it waited for the check.
  EXPECT_EQ(texts, (std::vector<std::string>{notKept(dialog, "destroyed", 1, 1, p),
                                             notKept(loose, "destroyed", 0, 0, p),
                                             notKept(stray, "closed", 0, 1, "-1")}));
  ASSERT_EQ(tracker().recentlyGone().size(), 1u);
  EXPECT_EQ(tracker().recentlyGone()[0].id, first);

  // The next window remembered more than a minute later pushes the first one out.
  advance(61);
  desk().closeWindow(last);
  advance(0.1);
  // The first window closed about 61.2 s before the last one, past the minute. Old entries are
  // cleared when a new one is added, so the size stays at one.
  ASSERT_EQ(tracker().recentlyGone().size(), 1u);
  EXPECT_EQ(tracker().recentlyGone()[0].id, last);
}

TEST_F(TrackerWindowsTest, DialogsAreKnownBySubroleOrPanelIdentifier) {
  Pid editor = launchReady("com.example.editor");
  WindowSpec savePanel;
  // The subrole stays that of an ordinary window, so the identifier is all that can mark this one
  // as a dialog.
  savePanel.identifier = "save-panel";
  WindowID panel = open(editor, savePanel);
  WindowID dialog = open(editor, dialogSpec("Alert"));
  WindowSpec plain;
  plain.identifier = "document";
  WindowID doc = open(editor, plain);
  startTracker();
  // A dialog by subrole never has its identifier read.
  std::string dialogElement = "pid=" + std::to_string(editor) + " win=" + std::to_string(dialog);
  // Each attribute read is a call into another process that may have to wait, so the identifier is
  // asked for only when the subrole has not settled the matter.
  EXPECT_EQ(count("ax", "copy", dialogElement + " AXIdentifier"), 0u);
  for (WindowID w : {panel, dialog, doc}) desk().closeWindow(w);
  advance(0.1);
  std::vector<std::string> flags;
  for (auto& l : lines(kForgotNotKept)) {
    ASSERT_GE(l.args.size(), 3u);
    flags.push_back(std::to_string(std::get<int64_t>(l.args[2])));
  }
  // Two flags for three closed windows: the panel and the alert were not kept, while the document
  // is logged with the other format.
  EXPECT_EQ(flags, (std::vector<std::string>{"1", "1"}));
  ASSERT_EQ(tracker().recentlyGone().size(), 1u);
  EXPECT_EQ(tracker().recentlyGone()[0].id, doc);
}

TEST_F(TrackerWindowsTest, GhostThatLeftItsWorkspaceDuringTheCheckIsKept) {
  Pid editor = launchReady("com.example.editor");
  open(editor, "Real");
  WindowID ghost = open(editor, "Ghost");
  Pid stuck = launchReady("com.example.stuck");
  open(stuck, "Frozen");
  startTracker();
  desk().profile(stuck).hung = true;  // keeps the background check busy for 2 s
  // The window still exists but its application stops listing it, which makes it a ghost. "Real"
  // stays listed, so the application does not look like one that lists nothing.
  desk().setAXListed(ghost, false);
  std::vector<bool> done;
  tracker().pruneGhosts([&](bool changed) { done.push_back(changed); });
  advance(0.5);
  // At 0.5 s the check is still waiting for the hung application, so this happens between the
  // question and the verdict. The verdict must look at the workspace again before it acts.
  wm().removeWindow(ghost);
  advance(2);
  // The callback still comes, once, and says that nothing changed.
  EXPECT_EQ(done, std::vector<bool>{false});
  // Had the old verdict been applied, the registration would be gone as well.
  EXPECT_EQ(tracker().pid(ghost), editor);
  EXPECT_TRUE(lines("dropping ghost window %{public}u (pid %{public}d)").empty());
}

TEST_F(TrackerWindowsTest, ScanFollowsTheRuleForTheLaterJumpWindowOnly) {
  Engine::setRunning(true);
  Pid editor = launchReady("com.example.editor");
  WindowID older = open(editor, "Older");
  WindowID newer = open(editor, "Newer");
  // A scan jumps only for a frontmost application, so without this both windows would move
  // quietly.
  desk().activate(editor);
  Uuid work = createWorkspace("Work");
  ASSERT_TRUE(wm().setAppWorkspace("com.example.editor", work));
  startTracker();
  EXPECT_EQ(workspaceOf(older), work);
  EXPECT_EQ(workspaceOf(newer), work);
  EXPECT_EQ(wm().activeWorkspaceID(), work);
  // The format matches a jump for any reason. One line for two windows shows that the screen moves
  // once and not once per window.
  EXPECT_EQ(lines("activation jump: %{public}@").size(), 1u);
}

TEST_F(TrackerWindowsTest, WindowClosedWithoutANoticeIsDroppedAfterAFocusChange) {
  Pid editor = launchReady("com.example.editor");
  WindowID keep = open(editor, "Keep");
  // Opened last, so it has the focus, and closing it causes the focus change that triggers the
  // check.
  WindowID silent = open(editor, "Silent");
  startTracker();
  ASSERT_EQ(workspaceOf(silent), mainID());
  // Accessibility loses the window, then it closes: no destroy notice reaches the tracker.
  desk().setAXListed(silent, false);
  double t0 = now();
  desk().closeWindow(silent);  // the focus moves to the other window
  advance(0.2);
  // The check runs 0.3 s after the focus change. The looks at 0.2 and 0.4 s stand on either side
  // of it.
  EXPECT_EQ(workspaceOf(silent), mainID());
  advance(0.2);
  EXPECT_EQ(workspaceOf(silent), std::nullopt);
  auto dropped = lines("dropping closed window %{public}u");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(std::round((dropped[0].time - t0) * 1e6) / 1e6, 0.3);
  EXPECT_EQ(workspaceOf(keep), mainID());
}

TEST_F(TrackerWindowsTest, CloseChecksPauseForFiveSecondsAfterAWake) {
  Pid editor = launchReady("com.example.editor");
  open(editor, "Keep");
  WindowID silent = open(editor, "Silent");
  startTracker();
  desk().setAXListed(silent, false);
  desk().didWake();
  // Delivers the wake before the window closes, so the quiet period has begun when the focus
  // change asks for its check.
  advance(0);
  desk().closeWindow(silent);
  advance(1.4);
  EXPECT_EQ(workspaceOf(silent), mainID());  // the first check fell within the quiet period
  EXPECT_TRUE(lines("dropping closed window %{public}u").empty());
  // The wake's own look at the windows 1.5 s after it: gone, and nothing to match it with.
  advance(0.2);
  EXPECT_EQ(workspaceOf(silent), std::nullopt);
  auto forgot = lines(kForgotKept);
  // The reason tells the two routes apart: the wake's look forgot the window, and the postponed
  // close check had no part in it.
  ASSERT_EQ(forgot.size(), 1u);
  EXPECT_NE(forgot[0].text.find("(stale after wake)"), std::string::npos) << forgot[0].text;
  EXPECT_TRUE(lines("dropping closed window %{public}u").empty());
}

TEST_F(TrackerWindowsTest, GhostsArePrunedAndAGhostComesHome) {
  Pid editor = launchReady("com.example.editor");
  WindowID real = open(editor, "Real");
  WindowID ghost = open(editor, "Ghost");
  WindowID elsewhere = open(editor, "Elsewhere");
  WindowSpec panel;
  // This window stays listed by Accessibility. Its level alone, above that of ordinary windows,
  // gets it dropped.
  panel.level = plat::sim::level::kModalPanel;
  WindowID oddLayer = open(editor, panel);
  Pid blind = launchReady("com.example.blindish");
  WindowID unlistedAll = open(blind, "Only");
  startTracker();
  Uuid work = createWorkspace("Work");
  for (WindowID w : {ghost, elsewhere, oddLayer, unlistedAll}) wm().assignWindow(w, work);
  desk().setAXListed(ghost, false);
  desk().setAXListed(elsewhere, false);
  // Being unlisted is no evidence for a window on another Space, so it must be spared although it
  // looks just like the ghost.
  desk().setWindowSpaces(elsewhere, {desk().addSpace(1)});
  desk().setAXListed(unlistedAll, false);  // its application lists nothing at all

  std::vector<bool> results;
  tracker().pruneGhosts([&](bool changed) { results.push_back(changed); });
  EXPECT_TRUE(results.empty());  // decided off the main thread
  advance(0.1);
  // Two windows were dropped, yet the callback runs once for the whole check.
  EXPECT_EQ(results, std::vector<bool>{true});
  EXPECT_EQ(workspaceOf(ghost), std::nullopt);
  EXPECT_EQ(workspaceOf(oddLayer), std::nullopt);
  EXPECT_EQ(workspaceOf(elsewhere), work);    // on another Space
  EXPECT_EQ(workspaceOf(unlistedAll), work);  // its application lists no windows
  EXPECT_EQ(workspaceOf(real), mainID());
  std::string p = std::to_string(editor);
  EXPECT_EQ(world().log().count("WindowTracker", "dropping ghost window " + std::to_string(ghost) +
                                                     " (pid " + p + ")"),
            1u);

  // Listed again, the ghost goes back to its workspace.
  desk().setAXListed(ghost, true);
  advance(0.1);
  // It returns to Work and not to the main workspace on screen, so its old place was remembered
  // when it was dropped.
  EXPECT_EQ(workspaceOf(ghost), work);
  EXPECT_EQ(world().log().count("WindowTracker", "window " + std::to_string(ghost) +
                                                     " came back: back in its workspace"),
            1u);
}

TEST_F(TrackerWindowsTest, GhostCheckNeverBlocksTheMainThreadAndRunsOnceAtATime) {
  AppProfile hung;
  hung.hung = true;
  Pid stuck = launchReady("com.example.stuck");
  WindowID frozen = open(stuck, "Frozen");
  Pid editor = launchReady("com.example.editor");
  open(editor, "Doc");
  WindowSpec unlisted;
  unlisted.axListed = false;
  WindowID stray = open(editor, unlisted);
  startTracker();
  ASSERT_EQ(workspaceOf(frozen), mainID());
  // Hung only after the start, so its window was registered and placed normally and is a real
  // candidate for the check.
  desk().profile(stuck).hung = true;

  std::vector<bool> first, second, third;
  double t0 = now();
  tracker().pruneGhosts([&](bool c) { first.push_back(c); });
  // The clock is compared before anything advances. A list read made in this call would have
  // waited out the hung application and moved the time.
  EXPECT_EQ(now(), t0);  // the list reads run elsewhere
  advance(0.5);
  EXPECT_TRUE(first.empty());
  // A second check meanwhile only drops closed windows, and reports only when it dropped one.
  tracker().pruneGhosts([&](bool c) { second.push_back(c); });
  EXPECT_TRUE(second.empty());
  // Assigned while the first check is already running, so the third call finds it. The first still
  // reports false in the end, as its own verdict dropped nothing.
  wm().assignWindow(stray, mainID());
  desk().closeWindow(stray);
  tracker().pruneGhosts([&](bool c) { third.push_back(c); });
  // The answer comes within the call itself, because dropping a closed window needs no list read
  // from any application.
  EXPECT_EQ(third, std::vector<bool>{true});
  // The hung application's list read gives up after two 1 s time-outs ("AXWindows", then
  // "AXChildren"); its windows are then exempt from the test.
  advance(1.4);
  // 0.5 + 1.4 = 1.9 s since the check began, just short of the two time-outs. The next 0.2 s reach
  // 2.1 s and the answer is in.
  EXPECT_TRUE(first.empty());
  advance(0.2);
  EXPECT_EQ(first, std::vector<bool>{false});
  EXPECT_EQ(workspaceOf(frozen), mainID());
  // The second request was not queued behind the first: its callback never runs, so a caller must
  // not wait for it.
  EXPECT_TRUE(second.empty());
}

TEST_F(TrackerWindowsTest, AccessibilityBlindApplicationIsTrackedWholeThenHealed) {
  AppProfile blindProfile;
  blindProfile.axBlind = true;
  Pid blind = launchReady("com.example.blind", blindProfile);
  WindowID w = open(blind, "Canvas", {100, 100, 200, 200});
  startTracker();
  // Looked up by bundle ID: with no windows to assign, the application as a whole belongs to a
  // workspace.
  EXPECT_EQ(wm().owner(std::string_view("com.example.blind")), mainID());
  EXPECT_TRUE(tracker().isAXBlind(app(blind)));
  EXPECT_EQ(
      world().log().count("WindowTracker", "AX-blind app, tracking per app: com.example.blind"),
      1u);

  // The user moved it whole; then it lists its windows again and goes back to per-window
  // tracking in that workspace.
  Uuid work = createWorkspace("Work");
  wm().assignApp("com.example.blind", work);
  desk().profile(blind).axBlind = false;
  // The list is read after the application stops being blind, so it can hold the window that
  // healing is to place.
  tracker().healAXBlind(app(blind), trackableWindowList(blind));
  // The entry for the whole application must go when its windows get their own, or both would
  // claim the same windows.
  EXPECT_EQ(wm().owner(std::string_view("com.example.blind")), std::nullopt);
  // The window takes over the workspace the application had been moved to, not the main one on
  // screen.
  EXPECT_EQ(workspaceOf(w), work);
  EXPECT_EQ(world().log().count("WindowTracker", "per-window tracking again: com.example.blind"),
            1u);
  EXPECT_FALSE(tracker().isAXBlind(app(blind)));
}

// Once its last tracked window has closed, an application counts as owning none: when it then
// shows a window it does not list, it is taken for blind.
TEST_F(TrackerWindowsTest, AnApplicationWhoseTrackedWindowsClosedCanBeTakenForBlind) {
  Pid pid = launchReady("com.example.blind", AppProfile{});
  WindowID first = open(pid, "Canvas", {100, 100, 200, 200});
  startTracker();
  ASSERT_EQ(workspaceOf(first), mainID());
  EXPECT_FALSE(tracker().isAXBlind(app(pid)));
  desk().closeWindow(first);
  // Outlasts the last re-check of a destroyed element, at 4.5 s, so no late look can still be
  // holding the window.
  advance(6);
  ASSERT_FALSE(wm().isWindowTracked(first));
  // Switched only now, so the first window was tracked in the ordinary way and the second is never
  // listed.
  desk().profile(pid).axBlind = true;
  open(pid, "Canvas 2", {120, 120, 200, 200});
  advance(1);
  EXPECT_TRUE(tracker().isAXBlind(app(pid)));
}

struct BlindCase {
  const char* name;
  Rect frame;
  bool hidden, locked, woke;
  bool blind;
};
class BlindTest : public TrackerWindowsTest, public ::testing::WithParamInterface<BlindCase> {};

TEST_P(BlindTest, OnlyAnApplicationShowingARealWindowIsTakenForBlind) {
  const BlindCase& c = GetParam();
  startTracker();
  AppProfile blindProfile;
  blindProfile.axBlind = true;
  Pid blind = launchReady("com.example.blind", blindProfile);
  open(blind, "Canvas", c.frame);
  // Nothing advances between the opening of the window and these changes, so the first look
  // already finds them in place.
  if (c.hidden) desk().hide(blind);
  if (c.locked) desk().lockScreen();
  if (c.woke) desk().didWake();
  advance(0.3);
  EXPECT_EQ(tracker().isAXBlind(app(blind)), c.blind);
  // A wake only postpones the verdict: not blind at 0.3 s, blind at 5.3 s, with no new window or
  // activation in between.
  if (c.woke) {
    advance(5);  // the quiet period after a wake is over
    EXPECT_TRUE(tracker().isAXBlind(app(blind)));
  }
}

// One side of 99 is enough to disqualify a window even when the other is 400, so width and height
// are tested separately and not as an area.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlindTest,
    ::testing::Values(BlindCase{"Window200x200", {100, 100, 200, 200}, false, false, false, true},
                      BlindCase{"Window99Wide", {100, 100, 99, 400}, false, false, false, false},
                      BlindCase{"Window99High", {100, 100, 400, 99}, false, false, false, false},
                      BlindCase{"Hidden", {100, 100, 200, 200}, true, false, false, false},
                      BlindCase{"ScreenLocked", {100, 100, 200, 200}, false, true, false, false},
                      BlindCase{"JustAfterAWake", {100, 100, 200, 200}, false, false, true, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(TrackerWindowsTest, TitleChangesReachTheRegistryAndTheSession) {
  Pid editor = launchReady("com.example.editor");
  WindowID doc = open(editor, "Draft");
  startTracker();
  // Lets the save caused by the start finish first, so that it is not counted as the title's.
  advance(1);
  size_t saves = count("defaults", "set", "sessionV1");
  desk().retitle(doc, "Final");
  advance(0);
  // The registry has the new title at once, while the session is written later.
  EXPECT_EQ(tracker().title(doc), "Final");
  auto prints = tracker().windowPrints({doc});
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].second.title, "Final");
  advance(4);
  EXPECT_EQ(count("defaults", "set", "sessionV1"), saves + 1);
  // The same title again changes nothing.
  tracker().titleChanged(elementOf(editor, doc), editor);
  advance(4);
  EXPECT_EQ(count("defaults", "set", "sessionV1"), saves + 1);
}

TEST_F(TrackerWindowsTest, WindowPrintsUseTheSavedFrameOfAParkedWindow) {
  Pid editor = launchReady("com.example.editor");
  WindowID a = open(editor, "A", {10, 20, 300, 200});
  WindowID b = open(editor, "B", {400, 20, 300, 200});
  Pid gone = launchReady("com.example.gone");
  WindowID c = open(gone, "C");
  startTracker();
  // The saved frame differs from the one the window was opened with, so the print shows which of
  // the two was used.
  test::parkFrom(b, editor, {5, 5, 300, 200});
  desk().quit(gone);
  advance(1);
  auto prints = tracker().windowPrints({b, c, a});
  // The window of the application that quit is left out rather than returned empty. The others
  // keep the order they were asked in, b before a, so callers must match by id and not by
  // position.
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_EQ(prints[0].first, b);
  EXPECT_EQ(prints[0].second, (WindowPrint{"com.example.editor", "B", {5, 5, 300, 200}}));
  EXPECT_EQ(prints[1].first, a);
  EXPECT_EQ(prints[1].second, (WindowPrint{"com.example.editor", "A", {10, 20, 300, 200}}));
}

// With a workspace per display, a window the user drags onto another display joins the workspace
// shown there; one that lands where parking puts windows has not been dragged anywhere.
class DisplayDragTest : public TrackerWindowsTest {
 protected:
  DisplayDragTest() {
    // Seeded in the constructor, before any test body starts the tracker, so the start already
    // sees one workspace per display.
    world().defaults().seed("perDisplaySwitching", true);
    // The displays stand side by side: the left covers x from 0 to 1440, the right from 1440 to
    // 2880.
    desk().setDisplays({{1, {0, 0, 1440, 900}, kLeft}, {2, {1440, 0, 1440, 900}, kRight}});
  }
  static constexpr const char* kLeft = "D1000000-0000-4000-8000-000000000001";
  static constexpr const char* kRight = "D2000000-0000-4000-8000-000000000002";
};

TEST_F(DisplayDragTest, DraggedWindowJoinsTheOtherDisplaysWorkspaceUnlessItLandsInTheParkZone) {
  Engine::setRunning(true);
  Pid editor = launchReady("com.example.editor");
  WindowID doc = open(editor, "Doc", {100, 100, 400, 300});
  startTracker();
  Uuid other = createWorkspace("Other");
  wm().syncDisplays();
  wm().switchToWorkspace(other, false, std::string(kRight));
  advance(6);  // windows moved by a display change just before are not the user's drags
  ASSERT_EQ(workspaceOf(doc), mainID());

  // Its corner 1 pt on the right display, at that display's right edge.
  desk().moveWindow(doc, {2879, 899});
  advance(0);
  EXPECT_EQ(workspaceOf(doc), mainID());

  // Now 400 pt wide from x 1800 to 2200, wholly on the right display and clear of its edge, so
  // this counts as a drag.
  desk().moveWindow(doc, {1800, 200});
  advance(0);
  EXPECT_EQ(workspaceOf(doc), other);
}

}  // namespace
}  // namespace vemble
