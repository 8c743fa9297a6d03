// How X11 client windows read as Accessibility windows and window-server entries, as tables.
#include "platform/x11/core/X11Windows.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vemble::X11Core {
namespace {

// Checks how X11 window properties turn into types, subroles, levels, frames, visibility and a
// stacking order, using tables of plain values instead of a server. Atom names are first read into
// a WinType and WinStates, the same types that the subrole and level rules take as input. The
// stacking tests go from X's bottom-to-top lists to a front-to-back list of client windows,
// matching frames to clients through a map. This helper takes its map by value, so a row can drop
// one client's frame while the shared map stays whole for the other rows.
std::map<WindowID, WindowID> withoutFrame(std::map<WindowID, WindowID> frames, WindowID client) {
  frames.erase(client);
  return frames;
}

// A name counts only with the full EWMH prefix and a known ending; a bare prefix, another vendor's
// prefix or a bare ending gives None.
TEST(X11WindowsTest, TypesAndStatesReadFromTheirAtomNames) {
  EXPECT_EQ(typeNamed("_NET_WM_WINDOW_TYPE_NORMAL"), WinType::Normal);
  EXPECT_EQ(typeNamed("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"), WinType::DropdownMenu);
  EXPECT_EQ(typeNamed("_NET_WM_WINDOW_TYPE_"), WinType::None);
  EXPECT_EQ(typeNamed("_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"), WinType::None);
  EXPECT_EQ(typeNamed("NORMAL"), WinType::None);
  // The list is in order of preference: the first known one counts.
  std::vector<std::string> types = {"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                    "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_NORMAL"};
  // The unknown first entry is skipped and does not end the search, and Dialog then wins over the
  // later Normal.
  EXPECT_EQ(firstKnownType(types), WinType::Dialog);
  EXPECT_EQ(firstKnownType({}), WinType::None);

  // FOCUSED sets none of the compared fields, and the last entry lacks the prefix, so four flags
  // result from six names.
  WinStates s = statesNamed(std::vector<std::string>{
      "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
      "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_FOCUSED", "HIDDEN"});
  WinStates expected;
  expected.hidden = expected.skipTaskbar = expected.above = expected.maximizedVert = true;
  EXPECT_EQ(s, expected);
}

// Transience turns a normal or untyped window into a dialog, but a type that already says more
// keeps its own subrole: the transient toolbar still floats.
TEST(X11WindowsTest, TypeAndTransienceGiveTheSubrole) {
  struct Case {
    const char* what;
    WinType type;
    bool transient;
    std::string subrole;
  };
  const Case cases[] = {
      {"a normal window", WinType::Normal, false, "AXStandardWindow"},
      {"a normal window transient for another", WinType::Normal, true, "AXDialog"},
      {"a dialog", WinType::Dialog, false, "AXDialog"},
      {"no type: EWMH's normal", WinType::None, false, "AXStandardWindow"},
      {"no type, transient: EWMH's dialog", WinType::None, true, "AXDialog"},
      {"a utility window floats", WinType::Utility, false, "AXFloatingWindow"},
      {"a toolbar floats", WinType::Toolbar, true, "AXFloatingWindow"},
      {"a splash screen", WinType::Splash, false, "AXUnknown"},
      {"a panel", WinType::Dock, false, "AXUnknown"},
      {"the desktop", WinType::Desktop, false, "AXUnknown"},
      {"a torn-off menu", WinType::Menu, false, "AXUnknown"},
      {"a notification", WinType::Notification, false, "AXUnknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(subroleFor(c.type, c.transient), c.subrole) << c.what;
}

// The rows fix which input wins. A declared level beats everything, and since it is optional, a
// declared 0 differs from none: the cover panel gets 0 although override-redirect alone would make
// it a pop-up. A dock's type in turn beats its above state.
TEST(X11WindowsTest, TypeStateAndOverrideRedirectGiveTheLevel) {
  WinStates none, above, below;
  above.above = true;
  below.below = true;
  struct Case {
    const char* what;
    WinType type;
    WinStates states;
    bool overrideRedirect;
    std::optional<int64_t> declared;
    int64_t level;
  };
  const Case cases[] = {
      {"normal", WinType::Normal, none, false, {}, kLevelNormal},
      {"untyped", WinType::None, none, false, {}, kLevelNormal},
      {"a dialog", WinType::Dialog, none, false, {}, kLevelNormal},
      {"kept above", WinType::Normal, above, false, {}, kLevelFloating},
      {"kept below stays ordinary", WinType::Normal, below, false, {}, kLevelNormal},
      {"a utility window", WinType::Utility, none, false, {}, kLevelNormal},
      {"a panel", WinType::Dock, none, false, {}, kLevelDock},
      {"a panel kept above is still a panel", WinType::Dock, above, false, {}, kLevelDock},
      {"the desktop", WinType::Desktop, none, false, {}, kLevelDesktopPicture},
      {"a managed pop-up menu", WinType::PopupMenu, none, false, {}, kLevelPopUpMenu},
      {"a tooltip", WinType::Tooltip, none, false, {}, kLevelPopUpMenu},
      {"an override-redirect pop-up", WinType::None, none, true, {}, kLevelPopUpMenu},
      {"an override-redirect menu", WinType::DropdownMenu, none, true, {}, kLevelPopUpMenu},
      {"one of our panels declares its level", WinType::None, none, true, 101, 101},
      {"a cover panel at level 0", WinType::Normal, none, true, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(levelFor(c.type, c.states, c.overrideRedirect, c.declared), c.level) << c.what;
}

TEST(X11WindowsTest, FramesAddTheExtentsAndMovesAskForTheClientSize) {
  // Extents run left, right, top, bottom. The frame's origin moves by left and top, 100 - 1 = 99
  // and 200 - 22 = 178, while its size grows by both sides, 640 + 1 + 1 = 642 and 480 + 22 + 4 =
  // 506.
  const Extents openbox{1, 1, 22, 4};
  EXPECT_EQ(frameAround({100, 200, 640, 480}, openbox), (Rect{99, 178, 642, 506}));
  EXPECT_EQ(frameAround({100, 200, 640, 480}, {}), (Rect{100, 200, 640, 480}));
  EXPECT_EQ(clientSizeFor({642, 506}, openbox), (Size{640, 480}));
  // A frame smaller than its decorations still asks for a window of a pixel.
  EXPECT_EQ(clientSizeFor({1, 1}, openbox), (Size{1, 1}));
}

TEST(X11WindowsTest, AWindowShowsWhenViewableNotHiddenAndOnTheCurrentDesktop) {
  struct Case {
    const char* what;
    bool viewable, hidden;
    std::optional<uint32_t> desktop;
    bool shown;
  };
  // The current desktop is 1 in every row. A missing desktop counts as shown, unlike desktop 0,
  // which is a real and different one.
  const Case cases[] = {
      {"on the current desktop", true, false, 1, true},
      {"on all desktops", true, false, kAllDesktops, true},
      {"no desktop set", true, false, std::nullopt, true},
      {"on another desktop", true, false, 0, false},
      {"iconic", true, true, 1, false},
      {"unmapped", false, false, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(onScreen(c.viewable, c.hidden, c.desktop, 1), c.shown) << c.what;
}

// The root children and the managed list run bottom to top, the result front to back. Frames are
// replaced by their clients, and root children that are neither a managed client, its frame nor a
// listed overlay drop out.
TEST(X11WindowsTest, StackingMergesFramedClientsAndOverlaysFrontToBack) {
  // Clients 11, 12, 13 in frames 101, 102, 103; 50 and 60 are override-redirect pop-ups; 70 is
  // an unrelated root child (openbox's own window).
  const std::map<WindowID, WindowID> frames = {{11, 101}, {12, 102}, {13, 103}};
  struct Case {
    const char* what;
    std::vector<WindowID> rootChildren, managed, overlays, expected;
    std::map<WindowID, WindowID> frameOf;
  };
  // Where client 12 has no known frame, the server's order gives 11 then 13; the managed list puts
  // 12 just above 11, making 11, 12, 13, which reads 13, 12, 11 from the front. Client 11 has no
  // lower neighbour to go by, so it lands at the bottom. In the last row 11 has no frame entry but
  // is found among the root children under its own number.
  const Case cases[] = {
      {"frames in server order", {70, 101, 102, 103}, {11, 12, 13}, {}, {13, 12, 11}, frames},
      {"the server's order wins over the manager's",
       {101, 103, 102},
       {11, 12, 13},
       {},
       {12, 13, 11},
       frames},
      {"a pop-up between frames", {101, 50, 102}, {11, 12}, {50}, {12, 50, 11}, frames},
      {"pop-ups that are not shown are left out",
       {101, 50, 102, 60},
       {11, 12},
       {60},
       {60, 12, 11},
       frames},
      {"a client without a known frame goes above its lower neighbour",
       {101, 103},
       {11, 12, 13},
       {},
       {13, 12, 11},
       withoutFrame(frames, 12)},
      {"a lowest client without a frame goes to the bottom",
       {102, 103},
       {11, 12, 13},
       {},
       {13, 12, 11},
       withoutFrame(frames, 11)},
      {"an unmanaged client's frame is ignored", {101, 102}, {11}, {}, {11}, frames},
      {"a client that is a root child itself", {11, 102}, {11, 12}, {}, {12, 11}, {{12, 102}}},
  };
  // The frame map is the second argument here although it is the last field of a row.
  for (const Case& c : cases)
    EXPECT_EQ(frontToBack(c.rootChildren, c.frameOf, c.managed, c.overlays), c.expected) << c.what;
}

// Any client may write the stacking list: a window it names twice is still one window.
TEST(X11Windows, EachWindowOfAStackingListIsTakenOnce) {
  // The first mention keeps its place and later ones are dropped: 11, 12, 13, 11 leaves 11 at the
  // bottom, where keeping the last mention would have raised it to the top.
  struct Case {
    const char* what;
    std::vector<uint32_t> listed;
    std::vector<WindowID> expected;
  };
  const Case cases[] = {
      {"no repeats", {11, 12, 13}, {11, 12, 13}},
      {"listed twice in a row", {11, 12, 12, 13}, {11, 12, 13}},
      {"listed again higher up", {11, 12, 13, 11}, {11, 12, 13}},
      {"every window twice", {11, 12, 11, 12}, {11, 12}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(eachOnce(c.listed), c.expected) << c.what;
}

}  // namespace
}  // namespace vemble::X11Core
