// The desktop model as the window server, Accessibility and the screens report it: window
// numbers, frames, owners, levels, on-screen flags, clamping, stacking, displays and Spaces.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/Desktop.h"
#include "platform_sim/DesktopFixture.h"

namespace vemble {
namespace {

using plat::AXError;
using plat::AXValue;
using plat::sim::AppProfile;
using plat::sim::WindowSpec;
using test::DesktopTest;
namespace lvl = plat::sim::level;

// Opens a plain, a floating and a minimised window in one application, then checks that each has
// the same number, frame and owner whether it is read through Accessibility or through the window
// server.
TEST_F(DesktopTest, AccessibilityAndWindowServerDescribeTheSameWindows) {
  Pid editor = launch("com.example.editor");
  WindowSpec doc;
  doc.title = "Report";
  doc.frame = {120, 80, 700, 500};
  WindowID w1 = desk().openWindow(editor, doc);
  WindowSpec panel;
  panel.title = "Inspector";
  panel.frame = {900, 100, 250, 300};
  panel.subrole = "AXFloatingWindow";
  panel.level = lvl::kFloating;
  WindowID w2 = desk().openWindow(editor, panel);
  WindowSpec sheet;
  sheet.title = "Save";
  sheet.subrole = "AXDialog";
  sheet.identifier = "save-panel";
  sheet.frame = {200, 150, 400, 200};
  // A minimised window keeps its place in the Accessibility list, so it still counts among the
  // three elements below, but its description must say it is off screen.
  sheet.minimized = true;
  WindowID w3 = desk().openWindow(editor, sheet);

  auto elements = axList(editor);
  // This must stop the test on a mismatch, because the loop below indexes elements by the
  // positions in expect.
  ASSERT_EQ(elements.size(), 3u);
  struct Expect {
    WindowID id;
    Rect frame;
    int64_t layer;
    std::string subrole;
    bool minimized, onScreen;
  };
  // Front to back: the floating panel is above the level-0 windows, the newest of which is first.
  std::vector<Expect> expect = {{w2, panel.frame, lvl::kFloating, "AXFloatingWindow", false, true},
                                {w3, sheet.frame, lvl::kNormal, "AXDialog", true, false},
                                {w1, doc.frame, lvl::kNormal, "AXStandardWindow", false, true}};
  for (size_t i = 0; i < expect.size(); ++i) {
    SCOPED_TRACE(i);
    auto& e = expect[i];
    auto number = ax().windowNumber(elements[i]);
    ASSERT_TRUE(number.ok());
    EXPECT_EQ(number.value, e.id);
    EXPECT_EQ(axFrame(elements[i]), e.frame);
    EXPECT_EQ(std::get<std::string>(ax().copy(elements[i], plat::ax::kSubrole).value), e.subrole);
    EXPECT_EQ(std::get<bool>(ax().copy(elements[i], plat::ax::kMinimized).value), e.minimized);
    EXPECT_EQ(ax().pid(elements[i]).value, editor);
    auto d = describe(e.id);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->owner, editor);
    // The launch gave just a bundle ID, and the owner name expected is its last part:
    // "com.example.editor" gives "editor".
    EXPECT_EQ(d->ownerName, "editor");
    EXPECT_EQ(d->bounds, e.frame);
    EXPECT_EQ(d->layer, e.layer);
    EXPECT_EQ(d->onScreen, e.onScreen);
  }
  // Element 1 is the sheet, as in expect. Element 2 is the document, opened without an identifier,
  // and the copy must then answer NoValue rather than succeed with an empty string.
  EXPECT_EQ(std::get<std::string>(ax().copy(elements[1], plat::ax::kIdentifier).value),
            "save-panel");
  EXPECT_EQ(ax().copy(elements[2], plat::ax::kIdentifier).err, AXError::NoValue);

  // The whole desktop's list holds the system's windows too; on-screen lists without desktop
  // elements do not, and never a minimised window.
  auto all = listed(plat::kListAll);
  auto visible = listed(plat::kListOnScreenOnly | plat::kListExcludeDesktop);
  // The minimised sheet tells the two lists apart: it appears exactly once in the full list and
  // not at all in the on-screen one.
  EXPECT_EQ(std::count(all.begin(), all.end(), w3), 1);
  EXPECT_EQ(std::count(visible.begin(), visible.end(), w3), 0);
  for (auto& d : windowList(plat::kListOnScreenOnly | plat::kListExcludeDesktop))
    EXPECT_GT(*d.layer, lvl::kDesktopIcon);
  EXPECT_EQ(ws().levelForKey(plat::LevelKey::Floating), lvl::kFloating);
  EXPECT_EQ(ws().levelForKey(plat::LevelKey::Status), lvl::kStatus);
  EXPECT_EQ(ws().levelForKey(plat::LevelKey::DesktopIcon), lvl::kDesktopIcon);
  // Unknown numbers are simply absent from a description request.
  EXPECT_EQ(ws().describe(std::vector<WindowID>{w1, 99999, w2})->size(), 2u);
  // The record names every number asked for, in the order asked, and how many were described.
  world().journal().clear();
  // The largest number and 0 belong to no window here, so they count as asked for but not as
  // described. The largest also shows that numbers are written unsigned, as 4294967295 and not -1.
  const WindowID largest = std::numeric_limits<WindowID>::max();
  ws().describe(std::vector<WindowID>{w2, largest, 0, w1});
  ws().describe(std::vector<WindowID>{});
  // The switch for failing lists makes descriptions fail too. It must be turned off again before
  // the frame requests below, which need to succeed.
  desk().setListFails(true);
  ws().describe(std::vector<WindowID>{w1, largest});
  desk().setListFails(false);
  std::vector<std::string> said;
  for (const auto& e : world().journal().matching({"ws", "describe", ""})) said.push_back(e.args);
  // One entry per request. The first asks for four numbers and describes two, hence n=2; the empty
  // request is still recorded, with n=0; the failed one ends in "failed" in place of a count.
  EXPECT_EQ(said, (std::vector<std::string>{
                      "ids=" + std::to_string(w2) + ",4294967295,0," + std::to_string(w1) + " n=2",
                      "ids= n=0", "ids=" + std::to_string(w1) + ",4294967295 failed"}));

  // Frames answer what descriptions tell, minimised windows too, in the order asked; the record
  // counts them, and a failed request answers nothing. A test's edit of the descriptions reaches
  // them: a window whose description loses its frame is left out.
  world().journal().clear();
  // Three numbers are asked for and two frames come back: w3 although it is minimised, and w1. The
  // unknown number is dropped without failing the request, which the journal later shows as
  // asked=3 n=2.
  auto frames = ws().frames(std::vector<WindowID>{w3, largest, w1});
  ASSERT_TRUE(frames);
  EXPECT_EQ(*frames, (std::vector<std::pair<WindowID, Rect>>{{w3, sheet.frame}, {w1, doc.frame}}));
  desk().setListFails(true);
  EXPECT_FALSE(ws().frames(std::vector<WindowID>{w1}));
  desk().setListFails(false);
  said.clear();
  for (const auto& e : world().journal().matching({"ws", "frames", ""})) said.push_back(e.args);
  EXPECT_EQ(said, (std::vector<std::string>{"asked=3 n=2", "asked=1 failed"}));
  // The hook edits descriptions as they are made. Taking the frame from w1 must remove it from the
  // answer, while w2 must come back with the replaced frame and not its real one.
  desk().setDescribeHook([w1, w2](plat::WinDesc& d) {
    if (d.number == w1) d.bounds.reset();
    if (d.number == w2) d.bounds = Rect{1, 2, 3, 4};
  });
  EXPECT_EQ(ws().frames(std::vector<WindowID>{w1, w2}),
            (std::vector<std::pair<WindowID, Rect>>{{w2, {1, 2, 3, 4}}}));
  // An empty hook ends the editing, so later descriptions are the model's own again.
  desk().setDescribeHook({});
}

TEST_F(DesktopTest, OnScreenFlagFollowsMinimiseHideParkAndSpaces) {
  Pid app = launch("com.example.viewer");
  WindowID w = open(app, "Photo");
  // The element is fetched once and used through all the changes below, including while the
  // application is hidden.
  auto e = element(app, w);
  // Describes the window afresh on every call, so each expectation sees the state after the latest
  // change.
  auto onScreen = [&] { return describe(w)->onScreen.value(); };
  // The Accessibility list must keep the window while it is minimised or its application hidden;
  // the on-screen flag alone changes.
  auto stillListed = [&] { return axList(app).size() == 1u; };

  ASSERT_TRUE(onScreen());
  desk().minimise(w);
  EXPECT_FALSE(onScreen());
  EXPECT_TRUE(stillListed());
  desk().unminimise(w);
  EXPECT_TRUE(onScreen());

  desk().hide(app);
  EXPECT_FALSE(onScreen());
  EXPECT_TRUE(stillListed());
  // A hidden application's windows stay movable.
  EXPECT_EQ(ax().set(e, plat::ax::kPosition, Point{300, 200}), AXError::Success);
  EXPECT_EQ(describe(w)->bounds->origin(), (Point{300, 200}));
  desk().unhide(app);
  EXPECT_FALSE(onScreen()) << "the unhide takes the application's on-screen delay";
  // Unhiding takes effect after a delay in simulated time. Straight after the call the window is
  // still off screen, and 0.05 s later it shows.
  advance(0.05);
  EXPECT_TRUE(onScreen());

  // Parked with a 1 × 1 pt sliver the window still counts as on screen.
  ax().set(e, plat::ax::kPosition, Point{1439, 899});
  EXPECT_TRUE(onScreen());

  // The window stays on the Space it was opened on, so switching display 1 to a new Space takes it
  // off screen without moving it.
  auto other = desk().addSpace(1);
  desk().switchSpace(other);
  EXPECT_FALSE(onScreen());
  desk().setWindowOnAllSpaces(w, true);
  EXPECT_TRUE(onScreen());
  // On all Spaces the window reports both of them, the one it was opened on and the one added
  // above.
  EXPECT_EQ(ws().spaces(w, 7).size(), 2u);
}

TEST_F(DesktopTest, WindowFullyOffEveryDisplayIsOffScreen) {
  AppProfile zoomLike;
  // Without this the position set below would be clamped to (1439, 899) and leave a 1 pt sliver,
  // which still counts as on screen.
  zoomLike.noClamp = true;
  Pid app = launch("com.example.meeting", zoomLike);
  WindowID w = open(app, "Call");
  // The display covers x 0 to 1440 and y 0 to 900, so a window with its origin at (1440, 900)
  // overlaps none of it.
  ax().set(element(app, w), plat::ax::kPosition, Point{1440, 900});
  EXPECT_EQ(describe(w)->bounds->origin(), (Point{1440, 900}));
  EXPECT_FALSE(describe(w)->onScreen.value());
}

TEST_F(DesktopTest, PositionSetsFollowTheApplicationsMoveProfile) {
  // One row of the table: the application's move profile, the origin asked for and the whole frame
  // that must result. The frame includes the size because a move may change it.
  struct Case {
    const char* name;
    AppProfile profile;
    Point asked;
    Rect got;
  };
  AppProfile refuses, noClamp, grows;
  refuses.refusesMoves = true;
  noClamp.noClamp = true;
  // Adds 2 pt to the width on a move and nothing to the height, so the 800 pt window ends up 802
  // pt wide.
  grows.resizeOnMove = {2, 0};
  // The clamp leaves at least 1 pt of the window on the display. Far left, an 800 pt wide window
  // stops at x = -799, since -799 + 800 = 1; at the lower right corner the origin stops at 1440 -
  // 1 and 900 - 1.
  std::vector<Case> cases = {
      {"on screen", {}, {200, 150}, {200, 150, 800, 600}},
      {"park point keeps its sliver", {}, {1439, 899}, {1439, 899, 800, 600}},
      {"beyond the corner is clamped", {}, {1440, 900}, {1439, 899, 800, 600}},
      {"far left keeps 1 pt", {}, {-5000, 100}, {-799, 100, 800, 600}},
      {"no clamp lands exactly", noClamp, {1440, 900}, {1440, 900, 800, 600}},
      {"refused", refuses, {1439, 899}, {100, 100, 800, 600}},
      {"resized on move", grows, {300, 300}, {300, 300, 802, 600}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pid app = launch(std::string("com.example.") + c.name, c.profile);
    WindowID w = open(app, "Doc");
    auto e = element(app, w);
    // The set reports success even when the application refuses the move or changes the result.
    // Code that needs to know where a window landed has to read the frame back, as the next two
    // checks do.
    EXPECT_EQ(ax().set(e, plat::ax::kPosition, Point{c.asked}), AXError::Success);
    EXPECT_EQ(axFrame(e), c.got);
    EXPECT_EQ(describe(w)->bounds, c.got);
    // Each case launches its own application and quits it, so that no window of one case is left
    // in the stack for the next.
    desk().quit(app);
  }
}

TEST_F(DesktopTest, ClampUsesTheNearestOfSeveralDisplays) {
  plat::sim::DisplaySpec right;
  right.id = 2;
  right.bounds = {1440, 0, 1920, 1080};
  desk().addDisplay(right);
  Pid app = launch("com.example.editor");
  WindowID w = open(app, "Doc");
  auto e = element(app, w);
  // The right display is nearest and ends at x = 1440 + 1920 = 3360, so x stops at 3359. The y of
  // 500 lies within its height and is kept.
  ax().set(e, plat::ax::kPosition, Point{5000, 500});
  EXPECT_EQ(describe(w)->bounds, (Rect{3359, 500, 800, 600}));
  // Here the first display is nearest. Its left edge gives x = 1 - 800 = -799 and its bottom gives
  // y = 900 - 1 = 899; each axis is clamped on its own.
  ax().set(e, plat::ax::kPosition, Point{-900, 2000});
  EXPECT_EQ(describe(w)->bounds, (Rect{-799, 899, 800, 600}));
  // Wrong value kinds are refused without touching the window.
  EXPECT_EQ(ax().set(e, plat::ax::kPosition, Size{1, 1}), AXError::IllegalArgument);
  // The title can be read but not set, which is a different error from passing the wrong kind of
  // value for a settable attribute.
  EXPECT_EQ(ax().set(e, plat::ax::kTitle, std::string("x")), AXError::AttributeUnsupported);
}

TEST_F(DesktopTest, ActivationRaisesOnlyMainAndKeyWindows) {
  Pid a = launch("com.example.a");
  WindowID a1 = open(a, "a1"), a2 = open(a, "a2"), a3 = open(a, "a3");
  Pid b = launch("com.example.b");
  WindowID b1 = open(b, "b1");
  // Choosing the focused window must not reorder the stack; the assertion after it confirms that
  // a1 is still the rearmost of the three.
  desk().setFocusedWindow(a1);
  ASSERT_EQ(desk().windowsOf(a), (std::vector<WindowID>{a3, a2, a1}));

  desk().activate(a);
  EXPECT_EQ(apps().frontmost()->pid, a);
  // Collects the on-screen windows at level 0, front to back, which leaves the system's windows at
  // other levels out of the comparison.
  auto normal = [&] {
    std::vector<WindowID> out;
    for (auto& d : windowList(plat::kListOnScreenOnly | plat::kListExcludeDesktop))
      if (*d.layer == 0) out.push_back(*d.number);
    return out;
  };
  // Before the activation the order was b1, a3, a2, a1. Only a1, the focused window, comes
  // forward; a3 and a2 stay behind b1 although their application is now active.
  EXPECT_EQ(normal(), (std::vector<WindowID>{a1, b1, a3, a2}));
  auto focused = ax().copy(ax().application(a), plat::ax::kFocusedWindow);
  EXPECT_EQ(ax().windowNumber(std::get<plat::AXElement>(focused.value)).value, a1);

  // AXRaise: top of the level whichever application is active; it also takes the key window of
  // the frontmost application.
  EXPECT_EQ(ax().perform(element(b, b1), plat::ax::kRaise), AXError::Success);
  // Calling front() on an empty vector is undefined, so the test must end here if the list is
  // empty.
  ASSERT_FALSE(normal().empty());
  EXPECT_EQ(normal().front(), b1);
  EXPECT_EQ(apps().frontmost()->pid, a);
  ax().perform(element(a, a2), plat::ax::kRaise);
  // The order was b1, a1, a3, a2 after the first raise. Raising a2 lifts that one window and
  // leaves the rest as they were.
  EXPECT_EQ(normal(), (std::vector<WindowID>{a2, b1, a1, a3}));
  ASSERT_TRUE(desk().app(a));
  EXPECT_EQ(desk().app(a)->key, a2);

  // The alternative rule: an inactive application's window lands right below the active one's
  // front.
  desk().setRaiseRule(plat::sim::RaiseRule::BelowActiveAppsFront);
  ax().perform(element(b, b1), plat::ax::kRaise);
  // The order does not change because b1 already lies directly below a2, the active application's
  // front window. Under the earlier rule it would have gone to the top.
  EXPECT_EQ(normal(), (std::vector<WindowID>{a2, b1, a1, a3}));
  // The click gives a3, a2, b1, a1. Raising b1 now moves it up past a2 but not past a3, which
  // tells the two rules apart.
  desk().clickWindow(a3);
  ax().perform(element(b, b1), plat::ax::kRaise);
  EXPECT_EQ(normal(), (std::vector<WindowID>{a3, b1, a2, a1}));
}

TEST_F(DesktopTest, ScreensDeriveFromDisplaysWithMenuBarAndDock) {
  plat::sim::DisplaySpec above;
  above.id = 7;
  // Display bounds have their origin at the top left with y growing downwards, so a negative y
  // places this display directly above the primary one.
  above.bounds = {0, -1080, 1920, 1080};
  above.uuid.reset();
  above.hasScreenNumber = false;
  above.scale = 1;
  int screenEvents = 0;
  auto token =
      plat::workspaceEvents().observe(plat::WsEvent::ScreenParametersChanged, [&](const auto& app) {
        EXPECT_FALSE(app);
        ++screenEvents;
      });
  desk().addDisplay(above);
  plat::sim::DockSpec dock;
  dock.size = 64;
  desk().setDock(dock);
  // Lets notices that are already due be delivered without moving the clock. Two are expected: one
  // for the added display and one for the Dock.
  advance(0);
  EXPECT_EQ(screenEvents, 2);

  auto displays = plat::screens().activeDisplays().value();
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[1].bounds, (Rect{0, -1080, 1920, 1080}));
  EXPECT_FALSE(displays[1].uuid);
  EXPECT_EQ(displays[0].uuid->size(), 36u);
  EXPECT_EQ(plat::screens().mainDisplay(), 1u);

  auto screens = plat::screens().screens();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].frame, (ScreenRect{0, 0, 1440, 900}));
  // Screen frames count y upwards from the bottom of the primary display. The Dock takes 64 pt at
  // the bottom and the menu bar 24 pt at the top: 900 - 64 - 24 = 812.
  EXPECT_EQ(screens[0].visibleFrame, (ScreenRect{0, 64, 1440, 812}));
  EXPECT_EQ(screens[0].number, 1u);
  // The display's lower edge is at y = -1080 + 1080 = 0 from the top of the primary, which is 900
  // - 0 = 900 measured upwards. Its visible height loses the menu bar's 24 pt but nothing for the
  // Dock.
  EXPECT_EQ(screens[1].frame, (ScreenRect{0, 900, 1920, 1080}));
  EXPECT_EQ(screens[1].visibleFrame, (ScreenRect{0, 900, 1920, 1056}));
  EXPECT_FALSE(screens[1].number);
  EXPECT_EQ(screens[1].backingScale, 1);

  // The main screen holds the frontmost application's key window.
  Pid app = launch("com.example.editor");
  open(app, "Up there", {100, -700, 600, 400});
  desk().activate(app);
  // The result is a position in the screens() list, not a display ID: the screen above has ID 7
  // and is second in the list. The window at y = -700 lies wholly on it.
  EXPECT_EQ(plat::screens().mainScreen(), 1u);

  desk().setPointer({50, -100});
  // The pointer is flipped like the frames: 900 - (-100) = 1000.
  EXPECT_EQ(plat::screens().mouseLocation(), (ScreenPoint{50, 1000}));

  desk().setDisplayListFails(true);
  // A failed query gives no value at all, unlike the successful empty list that a desktop without
  // displays returns.
  EXPECT_FALSE(plat::screens().activeDisplays());
}

TEST_F(DesktopTest, RemovedDisplayBringsItsWindowsOntoThePrimary) {
  plat::sim::DisplaySpec right;
  right.id = 2;
  right.bounds = {1440, 0, 1920, 1080};
  desk().addDisplay(right);
  Pid app = launch("com.example.editor");
  WindowID there = open(app, "There", {2000, 200, 600, 400});
  WindowID sliver = open(app, "Parked", {100, 100, 600, 400});
  // Parks the window at the far corner of the second display, which ends at (3360, 1080), so that
  // just 1 × 1 pt of it shows there.
  ax().set(element(app, sliver), plat::ax::kPosition, Point{3359, 1079});
  std::vector<std::string> moved;
  auto obs = ax().createObserver(app, [&](const plat::AXElement& e, std::string_view n) {
    moved.push_back(std::string(n) + " " + std::to_string(ax().windowNumber(e).value));
  });
  // The observer is registered for the first window alone. The parked window is moved as well, yet
  // it must add nothing to the record.
  ax().addNotification(obs.value, element(app, there), plat::ax::kWindowMoved);
  ax().scheduleOnMain(obs.value);

  desk().removeDisplay(2);
  advance(0);
  // Both windows keep their size and land at the primary display's left edge, at y = 24, directly
  // under the menu bar.
  EXPECT_EQ(describe(there)->bounds, (Rect{0, 24, 600, 400}));
  EXPECT_EQ(describe(sliver)->bounds, (Rect{0, 24, 600, 400}));
  EXPECT_EQ(moved, (std::vector<std::string>{"AXWindowMoved " + std::to_string(there)}));
}

TEST_F(DesktopTest, WithoutDisplaysNothingShowsUntilOneReturns) {
  Pid app = launch("com.example.editor");
  WindowID w = open(app, "Doc");
  // The window keeps its frame while there is no display to show it. The checks at the end find it
  // where it was, not moved as it would be when another display remains.
  desk().setDisplays({});
  EXPECT_TRUE(plat::screens().screens().empty());
  EXPECT_TRUE(plat::screens().activeDisplays()->empty());
  // With no display to name, the main display is 0, which is no display's ID.
  EXPECT_EQ(plat::screens().mainDisplay(), 0u);
  EXPECT_FALSE(describe(w)->onScreen.value());
  EXPECT_TRUE(listed(plat::kListOnScreenOnly).empty());

  desk().setDisplays({plat::sim::DisplaySpec{}});
  EXPECT_TRUE(describe(w)->onScreen.value());
  EXPECT_EQ(describe(w)->bounds, (Rect{100, 100, 800, 600}));
}

TEST_F(DesktopTest, FullScreenWindowGetsItsOwnSpace) {
  Pid app = launch("com.example.player");
  WindowID movie = open(app, "Movie", {200, 200, 640, 360});
  WindowID other = open(app, "Library", {100, 100, 500, 500});
  SpaceID desktopSpace = desk().activeSpace(1);
  int spaceEvents = 0;
  auto token = plat::workspaceEvents().observe(plat::WsEvent::ActiveSpaceChanged,
                                               [&](const auto&) { ++spaceEvents; });

  ax().set(element(app, movie), plat::ax::kFullScreen, true);
  EXPECT_EQ(std::get<bool>(ax().copy(element(app, movie), plat::ax::kFullScreen).value), true);
  // Full screen covers the whole display, menu bar area included. The display also switches to the
  // movie's new Space, which is why the other window goes off screen.
  EXPECT_EQ(describe(movie)->bounds, (Rect{0, 0, 1440, 900}));
  EXPECT_NE(desk().activeSpace(1), desktopSpace);
  EXPECT_FALSE(describe(other)->onScreen.value());
  EXPECT_EQ(plat::windowServer().displaySpaces()->front().second, 2);

  desk().setFullScreen(movie, false);
  // Leaving full screen restores the frame from before it and returns to the earlier Space. The
  // two switches account for the two events counted at the end.
  EXPECT_EQ(describe(movie)->bounds, (Rect{200, 200, 640, 360}));
  EXPECT_EQ(desk().activeSpace(1), desktopSpace);
  EXPECT_TRUE(describe(other)->onScreen.value());
  advance(0);
  EXPECT_EQ(spaceEvents, 2);
}

TEST_F(DesktopTest, WindowListsHonourRelativeOptionsLatencyAndFailure) {
  Pid app = launch("com.example.editor");
  WindowID back = open(app, "Back"), mid = open(app, "Mid"), front = open(app, "Front");
  auto aboveMid = ws().list(plat::kListOnScreenAbove, mid).value();
  // The list may also hold system windows above the stack, so the test asks for at least one entry
  // and then looks for the windows it knows.
  ASSERT_GE(aboveMid.size(), 1u);
  EXPECT_EQ(
      std::count_if(aboveMid.begin(), aboveMid.end(), [&](auto& d) { return *d.number == front; }),
      1);
  EXPECT_EQ(
      std::count_if(aboveMid.begin(), aboveMid.end(), [&](auto& d) { return *d.number == back; }),
      0);
  auto aboveBack = ws().above(back).value();
  EXPECT_NE(std::find(aboveBack.begin(), aboveBack.end(), mid), aboveBack.end());
  desk().setAboveSupported(false);
  // Where the query is not supported the answer is no value, so a caller can tell this from a
  // window with nothing above it.
  EXPECT_FALSE(ws().above(back));

  desk().setListLatency(0.15);
  double t0 = now();
  ASSERT_TRUE(ws().list(plat::kListOnScreenOnly));
  // The latency passes on the simulated clock, so the difference can be checked almost exactly.
  EXPECT_NEAR(now() - t0, 0.15, 1e-9);
  desk().setListFails(true);
  EXPECT_FALSE(ws().list(plat::kListAll));
  EXPECT_FALSE(ws().describe(std::vector<WindowID>{front}));
  // The describe request fails too but is recorded under its own name, so a single list failure is
  // counted.
  EXPECT_EQ(world().journal().countOf({"ws", "list", "failed"}), 1u);
}

// Lists walk the stack itself while descriptions and the on-screen query find windows by number:
// through every change of the stack both must tell the same windows, in the stack's order.
TEST_F(DesktopTest, WholeDesktopListsFollowTheStackThroughEveryChange) {
  Pid editor = launch("com.example.editor"), viewer = launch("com.example.viewer");
  advance(1);
  WindowID e1 = open(editor, "E1");
  open(viewer, "V1");
  WindowID e2 = open(editor, "E2");
  WindowID v2 = open(viewer, "V2", {300, 300, 400, 300});
  // Run after each step. It takes the stack order from the model, picks out the on-screen windows
  // in that order, and holds both lists, single descriptions and the query for windows above
  // against them.
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    const std::vector<WindowID> z = desk().zOrder();
    std::vector<WindowID> shown;
    for (WindowID id : z)
      if (desk().isOnScreen(id)) shown.push_back(id);
    EXPECT_EQ(listed(plat::kListAll), z);
    EXPECT_EQ(listed(plat::kListOnScreenOnly), shown);
    for (const plat::WinDesc& d : windowList(plat::kListAll)) {
      SCOPED_TRACE(*d.number);
      const plat::sim::SimWindow* w = desk().window(*d.number);
      ASSERT_TRUE(w);
      std::optional<plat::WinDesc> one = describe(*d.number);
      ASSERT_TRUE(one);
      EXPECT_EQ(d.owner, w->owner);
      EXPECT_EQ(d.ownerName, one->ownerName);
      EXPECT_EQ(d.layer, w->level);
      EXPECT_EQ(d.bounds, w->frame);
      EXPECT_EQ(d.onScreen, one->onScreen);
    }
    // What is above a window: the on-screen windows in front of it.
    for (size_t i = 0; i < z.size(); ++i) {
      std::vector<WindowID> expected;
      // The stack runs from front to back, so the windows above number i are those at smaller
      // indexes. The frontmost one must get an empty list.
      for (size_t j = 0; j < i; ++j)
        if (desk().isOnScreen(z[j])) expected.push_back(z[j]);
      EXPECT_EQ(ws().above(z[i]), expected) << z[i];
    }
  };
  // The steps build on each other and their order matters: each starts from the stack the one
  // before it left.
  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {{"opened, the two applications' windows interleaved", [] {}},
               {"a click raises a back window", [&] { desk().clickWindow(e1); }},
               {"a window parked off every display",
                [&] {
                  desk().moveWindow(v2, {5000, 5000});
                }},
               {"a window minimised", [&] { desk().minimise(e2); }},
               {"an application hidden", [&] { desk().hide(viewer); }},
               {"a window closed", [&] { desk().closeWindow(e1); }},
               {"every window renumbered", [&] { desk().renumberAll(); }},
               {"an application unhidden and activated",
                [&] {
                  desk().unhide(viewer);
                  advance(0.05);
                  desk().activate(viewer);
                }},
               {"an application quits", [&] {
                  desk().quit(editor);
                  // Gives the quit time to finish, so that the editor's windows are gone before
                  // the check.
                  advance(1);
                }}};
  for (const Step& step : steps) {
    step.change();
    check(step.what);
  }
  EXPECT_EQ(ws().above(999999), std::vector<WindowID>{}) << "an unknown window has none above";
  EXPECT_TRUE(desk().windowsOf(editor).empty());
  EXPECT_EQ(desk().windowsOf(viewer).size(), 2u);
}

// A request looks each application up once. With more applications than process numbers keep
// apart and their windows interleaved in the stack, every window still carries its own
// application's name and screen, in lists and descriptions alike.
TEST_F(DesktopTest, ListsTellEveryWindowsOwnApplicationAmongManyInterleaved) {
  constexpr int kApps = 70;
  std::vector<Pid> pids;
  for (int i = 0; i < kApps; ++i) {
    plat::sim::AppSpec spec;
    spec.bundleID = "com.example.app" + std::to_string(i);
    spec.name = "App " + std::to_string(i);
    pids.push_back(launchReady(spec));
  }
  std::map<WindowID, int> appOf;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kApps; ++i) appOf[open(pids[i], "W")] = i;
  // Hides applications 0, 3, 6 and so on up to 69, which is 24 of the 70. The other 46 leave 92 of
  // the 140 windows on screen.
  for (int i = 0; i < kApps; i += 3) desk().hide(pids[i]);
  advance(1);

  std::vector<WindowID> ids, shown;
  for (WindowID id : desk().zOrder()) {
    // Skips the system's windows. The test uses count() because indexing the map with an unknown
    // number would insert it as belonging to application 0.
    if (!appOf.count(id)) continue;
    ids.push_back(id);
    if (appOf[id] % 3 != 0) shown.push_back(id);
  }
  ASSERT_EQ(ids.size(), 2u * kApps);
  auto check = [&](const std::vector<plat::WinDesc>& descs, bool all) {
    std::vector<WindowID> got;
    for (const plat::WinDesc& d : descs) {
      if (!appOf.count(*d.number)) continue;
      SCOPED_TRACE(*d.number);
      const int app = appOf[*d.number];
      got.push_back(*d.number);
      EXPECT_EQ(d.owner, pids[app]);
      EXPECT_EQ(d.ownerName, "App " + std::to_string(app));
      EXPECT_EQ(d.onScreen, app % 3 != 0);
    }
    // Comparing whole vectors checks the order too, and shows that no window is missing or listed
    // twice.
    EXPECT_EQ(got, all ? ids : shown);
  };
  check(windowList(plat::kListAll), true);
  check(windowList(plat::kListOnScreenOnly), false);
  // The numbers are requested in stack order and descriptions follow the order asked, so the same
  // expectation serves, hidden windows included.
  check(ws().describe(ids).value(), true);
}

TEST_F(DesktopTest, SessionDictionaryFollowsLockConsoleAndUnlockNotice) {
  auto session = [&] {
    auto dict = ws().sessionDictionary();
    // The lambda returns a value, and a fatal assertion can only be used in a function returning
    // void, so a failure is recorded and an empty dictionary returned.
    EXPECT_TRUE(dict);
    return dict ? *dict : Dict();
  };
  // While the screen is unlocked the key is missing altogether rather than present and false, so
  // the check is for its presence.
  EXPECT_FALSE(session().contains("CGSSessionScreenIsLocked"));
  EXPECT_EQ(asBool(*session().find("kCGSSessionOnConsoleKey")), true);
  EXPECT_TRUE(asString(*session().find("CGSSessionUniqueSessionUUID")));

  int unlocked = 0;
  auto token =
      plat::distributed().observe("com.apple.screenIsUnlocked", [&](auto&, auto&) { ++unlocked; });
  desk().lockScreen();
  EXPECT_EQ(asBool(*session().find("CGSSessionScreenIsLocked")), true);
  desk().unlockScreen();
  advance(0);
  EXPECT_FALSE(session().contains("CGSSessionScreenIsLocked"));
  EXPECT_EQ(unlocked, 1);

  // Both observers write to one list, so the final comparison checks the order in which the
  // notices arrive as well as their number.
  std::vector<plat::WsEvent> events;
  auto t1 = plat::workspaceEvents().observe(plat::WsEvent::SessionResignedActive, [&](const auto&) {
    events.push_back(plat::WsEvent::SessionResignedActive);
  });
  auto t2 = plat::workspaceEvents().observe(plat::WsEvent::SessionBecameActive, [&](const auto&) {
    events.push_back(plat::WsEvent::SessionBecameActive);
  });
  desk().setOnConsole(false);
  EXPECT_EQ(asBool(*session().find("kCGSSessionOnConsoleKey")), false);
  desk().setOnConsole(true);
  advance(0);
  EXPECT_EQ(events, (std::vector<plat::WsEvent>{plat::WsEvent::SessionResignedActive,
                                                plat::WsEvent::SessionBecameActive}));
}

}  // namespace
}  // namespace vemble
