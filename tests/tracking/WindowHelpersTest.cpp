// The free window helpers against the simulated desktop: which windows count as trackable or
// extra, how lists, frames and descriptions are read, and what the actions send.

#include <gtest/gtest.h>

#include "platform/Apps.h"
#include "platform/Screens.h"
#include "platform/WindowServer.h"
#include "tracking/TrackingFixture.h"
#include "windows/WindowHelpers.h"

namespace vemble {
namespace {

namespace lvl = plat::sim::level;
using plat::sim::AppProfile;
using plat::sim::WindowSpec;
using test::TrackingTest;

// Keeps order and duplicates, so comparing the result with a vector checks the order of a list,
// and counting an id in it shows a window listed twice.
std::vector<WindowID> ids(const std::vector<WindowEntry>& entries) {
  std::vector<WindowID> out;
  for (auto& e : entries) out.push_back(e.id);
  return out;
}

// Adds nothing to the fixture. The tests use its elementOf to go from a window number to an
// element, and its count to read how many matching calls the journal holds.
class WindowHelpersTest : public TrackingTest {};

TEST_F(WindowHelpersTest, WindowListFallsBackToWindowChildren) {
  AppProfile childrenOnly;
  childrenOnly.windowsOnlyAsChildren = true;
  Pid app = launch("com.example.children", childrenOnly);
  WindowID doc = open(app, "Doc");
  WindowSpec drawer;
  // The drawer is opened between the two windows, so a missing role filter would give three
  // entries and fail the size check below.
  drawer.role = "AXDrawer";
  drawer.title = "Drawer";
  open(app, drawer);
  WindowID other = open(app, "Other");

  // "AXWindows" is empty, so only the children with the window role are taken, in order.
  auto list = axWindowList(app);
  ASSERT_EQ(list.size(), 2u);
  // The window opened last comes first: Other, then Doc.
  EXPECT_EQ(axWindowNumber(list[0]), other);
  EXPECT_EQ(axWindowNumber(list[1]), doc);

  // An ordinary application answers from "AXWindows" and never asks for its children.
  Pid plain = launch("com.example.plain");
  WindowID w = open(plain, "Plain");
  // The baseline is taken just before the call under test, so reads made while the application
  // launched and opened its window do not count.
  size_t childrenReads = count("ax", "copy", "pid=" + std::to_string(plain) + " app AXChildren");
  auto plainList = axWindowList(plain);
  ASSERT_EQ(plainList.size(), 1u);
  EXPECT_EQ(axWindowNumber(plainList[0]), w);
  EXPECT_EQ(count("ax", "copy", "pid=" + std::to_string(plain) + " app AXChildren"), childrenReads);

  // A process that is gone answers nothing at all.
  EXPECT_TRUE(axWindowList(99999).empty());
}

// Each row opens one window, puts the same question to isTrackableWindow, trackableWindowList and
// splitWindowList, and closes the window again. The two lists must agree on what is trackable, and
// no row expects a window in both halves of the split.
TEST_F(WindowHelpersTest, TrackableAndExtraWindowsByKind) {
  // Owners: a regular and an accessory application with the same kinds of windows.
  Pid regular = launch("com.example.regular");
  // The policy has to be in the spec before the launch, so this application goes through the
  // desktop directly.
  plat::sim::AppSpec accessorySpec = appSpec("com.example.accessory");
  accessorySpec.policy = plat::Policy::Accessory;
  Pid accessory = desk().launch(accessorySpec);

  // The rows below fill this aggregate by position. The last five fields are all bool, so a
  // changed field order still compiles and silently changes what the rows mean.
  struct Case {
    const char* name;
    bool accessoryOwner;
    std::string subrole;
    int64_t level;
    Rect frame;
    bool closeButton;
    // This is what sets trackable and listed apart: a standard window with an unreadable number
    // still counts as trackable, but a list entry needs an id, so it appears in neither list.
    bool numberReadable;
    bool trackable;  // isTrackableWindow
    bool listed;     // in trackableWindowList / split trackable
    // The layer bounds the extras on both sides: the rows at layer 0 and at one below the status
    // level are extras, those at -1 and at the status level itself are not.
    bool extra;      // in the split extras
  };
  // Large enough to pass the size condition, so a row that uses it and is refused is refused for
  // another reason.
  const Rect big{100, 100, 800, 600};
  // The floating rows change one condition at a time. 99 x 99 is refused while 100 x 20 and 20 x
  // 100 pass, so one side of 100 is enough. The same 100 x 20 panel fails when an accessory
  // application owns it, and a big panel fails without a close button.
  std::vector<Case> cases = {
      {"standard window", false, "AXStandardWindow", lvl::kNormal, big, true, true, true, true,
       false},
      {"dialog", false, "AXDialog", lvl::kNormal, big, true, true, true, true, false},
      // At layer 0 nothing further is examined: size, close button, owner.
      {"small standard window without close button of an accessory app",
       true,
       "AXStandardWindow",
       lvl::kNormal,
       {10, 10, 20, 20},
       false,
       true,
       true,
       true,
       false},
      {"standard window whose number cannot be read", false, "AXStandardWindow", lvl::kNormal, big,
       true, false, true, false, false},
      {"floating 99 x 99 panel",
       false,
       "AXStandardWindow",
       lvl::kFloating,
       {10, 10, 99, 99},
       true,
       true,
       false,
       false,
       true},
      {"floating 100 x 20 panel with close button",
       false,
       "AXStandardWindow",
       lvl::kFloating,
       {10, 10, 100, 20},
       true,
       true,
       true,
       true,
       false},
      {"floating 20 x 100 panel with close button",
       false,
       "AXDialog",
       lvl::kFloating,
       {10, 10, 20, 100},
       true,
       true,
       true,
       true,
       false},
      {"floating panel without close button", false, "AXStandardWindow", lvl::kFloating, big, false,
       true, false, false, true},
      {"floating panel of an accessory app",
       true,
       "AXStandardWindow",
       lvl::kFloating,
       {10, 10, 100, 20},
       true,
       true,
       false,
       false,
       true},
      {"standard window at the modal-panel level", false, "AXStandardWindow", lvl::kModalPanel, big,
       true, true, false, false, true},
      {"floating-window subrole at layer 0", false, "AXFloatingWindow", lvl::kNormal, big, true,
       true, false, false, true},
      {"system dialog just below the status level", false, "AXSystemDialog", lvl::kStatus - 1, big,
       true, true, false, false, true},
      {"no subrole", false, "", lvl::kNormal, big, true, true, false, false, true},
      {"other subrole at the status level", false, "AXFloatingWindow", lvl::kStatus, big, true,
       true, false, false, false},
      {"other subrole at layer -1", false, "AXFloatingWindow", -1, big, true, true, false, false,
       false},
      {"other subrole with an unreadable number", false, "AXFloatingWindow", lvl::kNormal, big,
       true, false, false, false, false},
  };
  for (auto& c : cases) {
    // All rows share the same expectations, so the row's name is needed to tell which one failed.
    SCOPED_TRACE(c.name);
    Pid owner = c.accessoryOwner ? accessory : regular;
    WindowSpec spec;
    spec.subrole = c.subrole;
    spec.level = c.level;
    spec.frame = c.frame;
    spec.closeButton = c.closeButton;
    spec.numberReadable = c.numberReadable;
    WindowID id = open(owner, spec);
    // elementOf matches by element identity and not by window number, so it also finds the windows
    // whose number cannot be read.
    EXPECT_EQ(isTrackableWindow(elementOf(owner, id)), c.trackable);
    auto listedIDs = ids(trackableWindowList(owner));
    // Counting, not just searching, makes a window that is listed twice fail as well.
    EXPECT_EQ(std::count(listedIDs.begin(), listedIDs.end(), id), c.listed ? 1 : 0);
    auto split = splitWindowList(owner);
    auto trackable = ids(split.trackable), extras = ids(split.extras);
    EXPECT_EQ(std::count(trackable.begin(), trackable.end(), id), c.listed ? 1 : 0);
    EXPECT_EQ(std::count(extras.begin(), extras.end(), id), c.extra ? 1 : 0);
    // Closed here so that the next row's lists do not still hold this window.
    desk().closeWindow(id);
  }
}

TEST_F(WindowHelpersTest, ListsKeepTheApplicationsOrder) {
  Pid app = launch("com.example.editor");
  WindowID a = open(app, "A");
  WindowSpec panel;
  panel.subrole = "AXFloatingWindow";
  panel.level = lvl::kFloating;
  // Opened between A and B, so taking the panel out must not disturb the order of the other two.
  WindowID p = open(app, panel);
  WindowID b = open(app, "B");
  // Front to back, as the application lists them.
  EXPECT_EQ(ids(trackableWindowList(app)), (std::vector<WindowID>{b, a}));
  auto split = splitWindowList(app);
  EXPECT_EQ(ids(split.trackable), (std::vector<WindowID>{b, a}));
  EXPECT_EQ(ids(split.extras), (std::vector<WindowID>{p}));
  // An application that lists nothing gives two empty lists.
  AppProfile blind;
  // elementOf cannot be used with this application: it reports a failure when no list holds the
  // window.
  blind.axBlind = true;
  Pid hidden = launch("com.example.blind", blind);
  open(hidden, "Unseen");
  EXPECT_TRUE(trackableWindowList(hidden).empty());
  EXPECT_TRUE(splitWindowList(hidden).trackable.empty());
  EXPECT_TRUE(splitWindowList(hidden).extras.empty());
}

// One element is read while its window is open, minimised and closed. The string, frame and number
// readers answer nullopt when there is no usable value; axBool has only false for that.
TEST_F(WindowHelpersTest, AttributeReaders) {
  Pid app = launch("com.example.editor");
  WindowID id = open(app, "Report", {120, 80, 700, 500});
  auto e = elementOf(app, id);
  EXPECT_EQ(axString(e, plat::ax::kTitle), "Report");
  EXPECT_EQ(axString(e, plat::ax::kMinimized), std::nullopt);  // a Boolean, not a string
  EXPECT_EQ(axString(e, plat::ax::kIdentifier), std::nullopt);
  EXPECT_FALSE(axBool(e, plat::ax::kMinimized));
  // False stands for a real false, a missing attribute and a value of another type alike, so a
  // caller cannot tell these apart.
  EXPECT_FALSE(axBool(e, "AXNoSuchAttribute"));
  EXPECT_FALSE(axBool(e, plat::ax::kTitle));
  desk().minimise(id);
  EXPECT_TRUE(axBool(e, plat::ax::kMinimized));
  // Minimising leaves the frame as it was when the window opened.
  EXPECT_EQ(axFrame(e), (Rect{120, 80, 700, 500}));
  EXPECT_EQ(axWindowNumber(e), id);
  // The application element has no position: no frame.
  EXPECT_EQ(axFrame(ax().application(app)), std::nullopt);

  // A closed window's element reads nothing any more.
  desk().closeWindow(id);
  EXPECT_EQ(axString(e, plat::ax::kTitle), std::nullopt);
  EXPECT_EQ(axFrame(e), std::nullopt);
  EXPECT_EQ(axWindowNumber(e), std::nullopt);
}

TEST_F(WindowHelpersTest, WindowServerReaders) {
  Pid app = launch("com.example.editor");
  WindowID a = open(app, "A", {10, 20, 300, 200});
  WindowID b = open(app, "B", {400, 20, 300, 200});
  EXPECT_EQ(windowOwnerPID(a), app);
  EXPECT_EQ(windowBounds(a), (Rect{10, 20, 300, 200}));
  EXPECT_EQ(windowLayer(a), lvl::kNormal);
  EXPECT_TRUE(windowIsOnScreen(a));
  desk().minimise(a);
  EXPECT_FALSE(windowIsOnScreen(a));
  EXPECT_EQ(windowDescription(99999), std::nullopt);
  // An unknown number gives the same answer as the minimised window above, so false does not show
  // that a window exists.
  EXPECT_FALSE(windowIsOnScreen(99999));

  // Many windows in one request; unknown numbers and incomplete descriptions are left out.
  size_t before = count("ws", "describe");
  // The unknown number stands in the middle, so a lookup that stopped there would lose b.
  std::vector<WindowID> asked{a, 99999, b};
  auto map = windowBoundsAndOwners(asked);
  // Three numbers cost one request; asking for each window separately would add three.
  EXPECT_EQ(count("ws", "describe"), before + 1);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map[a].frame, (Rect{10, 20, 300, 200}));
  EXPECT_EQ(map[b].pid, app);
  // Takes the owner out of b's description only. An entry needs both frame and owner, so b must
  // vanish from the map and not appear with a made-up pid.
  desk().setDescribeHook([b](plat::WinDesc& d) {
    if (d.number == b) d.owner.reset();
  });
  EXPECT_EQ(windowBoundsAndOwners(asked).count(b), 0u);
  desk().setDescribeHook({});

  // No windows asked for: no request at all.
  before = count("ws", "describe");
  // The baseline was read again just above because the request made under the hook raised the
  // count.
  EXPECT_TRUE(windowBoundsAndOwners({}).empty());
  EXPECT_EQ(count("ws", "describe"), before);

  // A failed request looks the same to the caller as windows that do not exist: an empty map or
  // nullopt.
  desk().setListFails(true);
  EXPECT_TRUE(windowBoundsAndOwners(asked).empty());
  EXPECT_EQ(windowBounds(a), std::nullopt);
}

TEST_F(WindowHelpersTest, DisplaysSpacesAndTheLockedScreen) {
  plat::sim::DisplaySpec right;
  right.id = 2;
  right.bounds = {1440, 0, 1920, 1080};
  desk().addDisplay(right);
  EXPECT_EQ(displayBounds(), (std::vector<Rect>{{0, 0, 1440, 900}, {1440, 0, 1920, 1080}}));
  desk().setDisplayListFails(true);
  // A failed display query gives an empty list, with no default frame in its place.
  EXPECT_TRUE(displayBounds().empty());
  desk().setDisplayListFails(false);

  Pid app = launch("com.example.editor");
  WindowID w = open(app, "W");
  SpaceID first = desk().activeSpace(1);
  EXPECT_EQ(windowSpaces(w), (std::vector<SpaceID>{first}));
  EXPECT_EQ(activeSpace(), first);
  // The new space is on the same display, and activeSpace changes only with the switch on the next
  // line.
  SpaceID second = desk().addSpace(1);
  desk().switchSpace(second);
  EXPECT_EQ(activeSpace(), second);
  desk().setWindowSpaces(w, {});
  EXPECT_TRUE(windowSpaces(w).empty());

  EXPECT_FALSE(screenIsLocked());
  desk().lockScreen();
  EXPECT_TRUE(screenIsLocked());
  desk().unlockScreen();
  EXPECT_FALSE(screenIsLocked());
  desk().lockScreen();
  // The screen is still locked at this point, so the false below comes from the missing
  // dictionary: an unreadable state counts as unlocked.
  desk().setSessionDictionaryMissing(true);
  EXPECT_FALSE(screenIsLocked());
}

// The y axis runs down from the top of the primary display. Its frame starts at 24 below the menu
// bar, and its height is 900 - 24 - 64 = 812.
TEST_F(WindowHelpersTest, MainVisibleFrameIsInWindowServerSpace) {
  // The primary with its menu bar and 64 pt Dock; nothing is key, so the first screen counts.
  EXPECT_EQ(mainVisibleFrameQuartz(), (Rect{0, 24, 1440, 812}));

  // A key window on a display above the primary gives a negative y.
  plat::sim::DisplaySpec above;
  above.id = 2;
  above.bounds = {0, -1080, 1920, 1080};
  desk().addDisplay(above);
  Pid app = launch("com.example.editor");
  // From y -700 to -300 the window lies wholly on the upper display, which spans -1080 to 0.
  // Activating its application then makes that display the one that counts.
  open(app, "Up there", {100, -700, 600, 400});
  desk().activate(app);
  // The menu bar takes 24 points here too: -1080 + 24 = -1056, and 1080 - 24 = 1056 in height. No
  // Dock is subtracted on this display.
  EXPECT_EQ(mainVisibleFrameQuartz(), (Rect{0, -1056, 1920, 1056}));

  // No screens at all.
  desk().setDisplays({});
  // The fallback is a full 1440 x 900 frame at the origin, with nothing taken off for a menu bar
  // or Dock.
  EXPECT_EQ(mainVisibleFrameQuartz(), (Rect{0, 0, 1440, 900}));
}

TEST_F(WindowHelpersTest, CloseThroughTheButtonOrCommandW) {
  Pid app = launch("com.example.editor");
  WindowID enabled = open(app, "Closable");
  EXPECT_TRUE(axClose(elementOf(app, enabled)));
  // The button closes the window at once, without the clock moving on.
  EXPECT_EQ(desk().window(enabled), nullptr);

  // A disabled close button: the window is made main and ⌘W goes to its application.
  WindowID other = open(app, "Other");
  WindowID stuck = open(app, "Stuck");
  desk().setCloseButton(stuck, true, false);
  // Other has the focus, so a keystroke sent without first making Stuck main would close the wrong
  // window.
  desk().setFocusedWindow(other);
  EXPECT_TRUE(axClose(elementOf(app, stuck)));
  std::string to = "pid=" + std::to_string(app) + " key=13 flags=0x100000";
  // The order is the point: AXMain has to be set before the key goes down, since the keystroke
  // names only the process and not a window.
  EXPECT_TRUE(test::inOrder(world().journal(), {{"ax", "set", "AXMain=true"},
                                                {"ws", "postKey", to + " down"},
                                                {"ws", "postKey", to + " up"}}));
  // The keystroke takes effect only once simulated time moves on, so true from axClose means the
  // request was sent, not that the window has gone.
  advance(0.1);
  EXPECT_EQ(desk().window(stuck), nullptr);
  EXPECT_NE(desk().window(other), nullptr);

  // Without a close button nothing is sent.
  WindowSpec bare;
  bare.closeButton = false;
  WindowID noButton = open(app, bare);
  size_t keys = count("ws", "postKey");
  EXPECT_FALSE(axClose(elementOf(app, noButton)));
  EXPECT_EQ(count("ws", "postKey"), keys);
  EXPECT_NE(desk().window(noButton), nullptr);

  // A window of this program with a disabled close button: false, and no keystroke.
  Pid self = desk().selfPid();
  WindowID own = open(self, "Settings");
  desk().setCloseButton(own, true, false);
  EXPECT_FALSE(axClose(elementOf(self, own)));
  // The earlier baseline still holds, because neither of the last two closes may send a key.
  EXPECT_EQ(count("ws", "postKey"), keys);
}

TEST_F(WindowHelpersTest, ActivateWithoutRaisingNeedsBothPrivateCalls) {
  Pid app = launch("com.example.editor");
  open(app, "Doc");
  EXPECT_TRUE(activateWithoutRaising(app));
  EXPECT_EQ(count("front", "setFront", "pid=" + std::to_string(app) + " win=0 opts=0x400"), 1u);
  EXPECT_EQ(desk().frontmostPid(), app);
  // An unknown process: the lookup refuses.
  EXPECT_FALSE(activateWithoutRaising(99999));
}

TEST_F(WindowHelpersTest, MissingPrivateCallsStayMissingForTheRun) {
  Pid app = launch("com.example.editor");
  // Set before the first helper call, since the result of the lookup is kept from then on. One
  // missing symbol is enough to turn off both helpers.
  desk().setFrontProcessSymbols(true, false, true);
  EXPECT_FALSE(activateWithoutRaising(app));
  EXPECT_FALSE(focusDesktop(desk().finderPid()));
  // Found later, they still count as missing: nothing looks them up again.
  desk().setFrontProcessSymbols(true, true, true);
  EXPECT_FALSE(activateWithoutRaising(app));
  EXPECT_FALSE(focusDesktop(desk().finderPid()));
  // Both helpers refuse before sending anything, so no application is left half activated.
  EXPECT_EQ(count("front", "setFront"), 0u);
  EXPECT_EQ(count("front", "postRecord"), 0u);
}

TEST_F(WindowHelpersTest, FocusDesktopPostsTwoRecordsForTheDesktopIconWindow) {
  Pid finder = desk().finderPid();
  plat::sim::DisplaySpec right;
  right.id = 2;
  right.bounds = {1440, 0, 1920, 1080};
  desk().addDisplay(right);
  // The desktop-icon window on the main display is chosen.
  WindowID icons = 0;
  // The expected window is worked out here from the window server's own list, independently of
  // focusDesktop. With two displays, the bounds test keeps only an icon window that touches the
  // primary.
  auto onScreen = plat::windowServer().list(plat::kListOnScreenOnly).value();
  for (auto& d : onScreen)
    if (d.owner == finder && d.layer == lvl::kDesktopIcon && d.bounds && d.number &&
        d.bounds->intersects({0, 0, 1440, 900}))
      icons = *d.number;
  // 0 means that none was found; going on would search the journal for a window that does not
  // exist.
  ASSERT_NE(icons, 0u);
  EXPECT_TRUE(focusDesktop(finder));
  std::string win = "win=" + std::to_string(icons);
  // The process is brought to the front before the records are posted, and all three calls must
  // name the same window.
  EXPECT_TRUE(test::inOrder(world().journal(), {{"front", "setFront", win + " opts=0x200"},
                                                {"front", "postRecord", win + " seq=1"},
                                                {"front", "postRecord", win + " seq=2"}}));

  // An application without a desktop-icon window: false, nothing posted.
  Pid app = launch("com.example.editor");
  open(app, "Doc");
  size_t fronts = count("front", "setFront"), posts = count("front", "postRecord");
  EXPECT_FALSE(focusDesktop(app));
  EXPECT_EQ(count("front", "setFront"), fronts);
  EXPECT_EQ(count("front", "postRecord"), posts);
}

TEST_F(WindowHelpersTest, FocusEventRecordLayout) {
  // The four bytes of the number all differ, so a wrong byte order cannot go unnoticed.
  auto r = focusEventRecord(0x11223344, 2);
  for (size_t i = 0; i < r.size(); ++i) {
    SCOPED_TRACE(i);
    // Bytes not named below must be zero, so a stray write elsewhere in the record fails too.
    uint8_t want = 0;
    if (i == 0x04) want = 0xF8;
    if (i == 0x08) want = 2;
    if (i >= 0x20 && i <= 0x2F) want = 0xFF;
    if (i == 0x3A) want = 0x10;
    // The window number is stored low byte first: 0x11223344 becomes 44 33 22 11 from offset 0x3C
    // to 0x3F.
    if (i == 0x3C) want = 0x44;
    if (i == 0x3D) want = 0x33;
    if (i == 0x3E) want = 0x22;
    if (i == 0x3F) want = 0x11;
    EXPECT_EQ(r[i], want);
  }
}

}  // namespace
}  // namespace vemble
