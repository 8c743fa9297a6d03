// The X11 desktop's applications and what changed between two reads of it, as tables.
#include "platform/x11/core/DesktopModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vemble::X11Core {

// kNames is indexed by the numeric value of Change::Kind, so its order must follow the enum's. A
// kind inserted in the middle without a name here shifts every later label, and one added at the
// end reads past the array. The operator sits in Change's own namespace so that gtest finds it by
// argument-dependent lookup when it prints a failed comparison.
std::ostream& operator<<(std::ostream& os, const Change& c) {
  static const char* kNames[] = {"Launched",      "WindowCreated",        "WindowMoved",
                                 "WindowResized", "TitleChanged",         "Hidden",
                                 "Unhidden",      "PolicyChanged",        "Deactivated",
                                 "Activated",     "FocusedWindowChanged", "WindowDestroyed",
                                 "Terminated",    "ActiveSpaceChanged"};
  return os << kNames[static_cast<int>(c.kind)] << "(" << c.pid << ", " << c.window << ")";
}

namespace {

using K = Change::Kind;

// The defaults describe a shown, normal window, so a plain win() is enough to make its application
// regular. Tests then alter just the field they are about.
ClientWindow win(WindowID id, Pid pid, std::string title = "w", Rect frame = {0, 0, 100, 100}) {
  ClientWindow c;
  c.id = id;
  c.pid = pid;
  c.title = std::move(title);
  c.frame = frame;
  c.type = WinType::Normal;
  return c;
}
// Iconified by a hide of its whole application.
ClientWindow iconic(ClientWindow c) {
  // Both flags are set here, while minimised() sets only states.hidden. That one difference
  // decides whether an application whose windows are all out of sight counts as hidden.
  c.states.hidden = true;
  c.hiddenWithApp = true;
  return c;
}
// Minimised by the user.
ClientWindow minimised(ClientWindow c) {
  c.states.hidden = true;
  return c;
}
ClientWindow typed(ClientWindow c, WinType t, bool skipTaskbar = false) {
  c.type = t;
  c.states.skipTaskbar = skipTaskbar;
  return c;
}

TEST(DesktopModelTest, WindowsSharingAPidMakeOneApplication) {
  // Pid 10 owns windows 1 and 3, which are not neighbours in the list, so grouping can't rely on
  // adjacency. Window 4 has pid 0 and must yield no application, which leaves the seven pids 10 to
  // 70.
  DesktopModel m;
  m.clients = {win(1, 10),
               win(2, 20),
               win(3, 10),
               win(4, 0),
               iconic(win(5, 30)),
               typed(win(6, 40), WinType::Utility),
               typed(win(7, 50), WinType::Normal, true),
               iconic(win(8, 20)),
               minimised(win(9, 60)),
               minimised(win(10, 70)),
               iconic(win(11, 70))};
  m.active = 3;
  auto apps = applications(m, {});
  ASSERT_EQ(apps.size(), 7u);
  // AppModel's values are, in order: pid, regular, hidden, active and window ids. Window 3 is the
  // active one, which makes its whole application, pid 10, the active application.
  EXPECT_EQ(apps[0], (AppModel{10, true, false, true, {1, 3}}));
  EXPECT_EQ(apps[1], (AppModel{20, true, false, false, {2, 8}})) << "one window shown: not hidden";
  EXPECT_EQ(apps[2], (AppModel{30, true, true, false, {5}})) << "every window iconic: hidden";
  EXPECT_EQ(apps[3], (AppModel{40, false, false, false, {6}})) << "only a utility window";
  EXPECT_EQ(apps[4], (AppModel{50, false, false, false, {7}})) << "kept out of taskbars";
  EXPECT_EQ(apps[5], (AppModel{60, true, false, false, {9}})) << "every window minimised: shown";
  // Window 10 carries only states.hidden, but window 11 also has hiddenWithApp. With no window
  // shown, that one window is enough to count pid 70 as hidden; pid 60 just above has no such
  // window and stays unhidden.
  EXPECT_EQ(apps[6], (AppModel{70, true, true, false, {10, 11}}))
      << "minimised before the application's hide: hidden";

  // The order the program has seen so far stays; newcomers follow.
  auto ordered = applications(m, {30, 99, 10});
  // Pid 99 is in the earlier order but owns no window in the model, so it drops out. Pids 30 and
  // 10 come first in the given order, and the others follow in the order of their first window.
  std::vector<Pid> pids;
  for (const auto& a : ordered) pids.push_back(a.pid);
  EXPECT_EQ(pids, (std::vector<Pid>{30, 10, 20, 40, 50, 60, 70}));

  // An untyped window is normal unless transient for another window.
  DesktopModel untyped;
  // Both windows get type None and differ in the transient flag, so that flag alone must account
  // for one application being regular and the other not.
  ClientWindow plain = win(1, 10), dialog = win(2, 20);
  plain.type = dialog.type = WinType::None;
  dialog.transient = true;
  untyped.clients = {plain, dialog};
  auto u = applications(untyped, {});
  ASSERT_EQ(u.size(), 2u);
  EXPECT_TRUE(u[0].regular);
  EXPECT_FALSE(u[1].regular);
}

TEST(DesktopModelTest, ChangesComeInTheOrderObserversExpect) {
  DesktopModel base;
  // The cases below address these windows by index: clients[0] is the only window of pid 10 and
  // also the active one, clients[1] and clients[2] both belong to pid 20. Reordering this list
  // changes what the cases test.
  base.clients = {win(1, 10, "a"), win(2, 20, "b"), win(3, 20, "c")};
  base.active = 1;

  struct Case {
    const char* what;
    std::function<void(DesktopModel&)> change;
    // The vectors are compared element by element, so the order of the changes is part of what is
    // tested. Changes that concern a whole application carry window 0, and the desktop change
    // carries pid 0 as well.
    std::vector<Change> expected;
  };
  const Case cases[] = {
      {"nothing", [](DesktopModel&) {}, {}},
      {"a new application: launched before its window",
       [](DesktopModel& m) { m.clients.push_back(win(4, 30)); },
       {{K::Launched, 30, 0}, {K::WindowCreated, 30, 4}}},
      {"a second window of a running application",
       [](DesktopModel& m) { m.clients.push_back(win(4, 20)); },
       {{K::WindowCreated, 20, 4}}},
      {"a window without a pid reports nothing",
       [](DesktopModel& m) { m.clients.push_back(win(4, 0)); },
       {}},
      {"moved, resized and retitled",
       [](DesktopModel& m) {
         // Each window differs in one respect: the first only in x (0 to 5), the second only in
         // height (100 to 120), the third only in title. One change per window is therefore
         // expected, in list order.
         m.clients[0].frame = {5, 0, 100, 100};
         m.clients[1].frame = {0, 0, 100, 120};
         m.clients[2].title = "c2";
       },
       {{K::WindowMoved, 10, 1}, {K::WindowResized, 20, 2}, {K::TitleChanged, 20, 3}}},
      {"the last window closes: destroyed before terminated",
       [](DesktopModel& m) { m.clients.erase(m.clients.begin()); },
       {{K::WindowDestroyed, 10, 1}, {K::Terminated, 10, 0}}},
      {"one of two windows closes",
       [](DesktopModel& m) { m.clients.pop_back(); },
       {{K::WindowDestroyed, 20, 3}}},
      {"every window iconic: hidden; one back: unhidden",
       [](DesktopModel& m) {
         // Pid 20 owns two windows and both must be iconic before Hidden is reported; the next
         // case makes only one iconic and expects nothing.
         m.clients[1] = iconic(m.clients[1]);
         m.clients[2] = iconic(m.clients[2]);
       },
       {{K::Hidden, 20, 0}}},
      {"one of two windows iconic: not hidden",
       [](DesktopModel& m) { m.clients[1] = iconic(m.clients[1]); },
       {}},
      {"every window minimised by the user: not hidden",
       [](DesktopModel& m) {
         // No change is expected at all: neither the application nor its single windows report
         // being minimised.
         m.clients[1] = minimised(m.clients[1]);
         m.clients[2] = minimised(m.clients[2]);
       },
       {}},
      {"the only normal window becomes a utility window",
       [](DesktopModel& m) { m.clients[0].type = WinType::Utility; },
       {{K::PolicyChanged, 10, 0}}},
      {"another application's window activated",
       [](DesktopModel& m) { m.active = 3; },
       {{K::Deactivated, 10, 0}, {K::Activated, 20, 0}, {K::FocusedWindowChanged, 20, 3}}},
      {"the active application quits: no deactivation for it",
       [](DesktopModel& m) {
         // Removing window 1 removes pid 10 from the later read altogether. The activation of pid
         // 20 comes first, then the destroyed window, then the termination, and pid 10 gets no
         // Deactivated because it is no longer there to receive one.
         m.clients.erase(m.clients.begin());
         // Without this the model would still name window 1 as active although it has left the
         // list.
         m.active = 2;
       },
       {{K::Activated, 20, 0},
        {K::FocusedWindowChanged, 20, 2},
        {K::WindowDestroyed, 10, 1},
        {K::Terminated, 10, 0}}},
      {"focus goes to no window", [](DesktopModel& m) { m.active = 0; }, {{K::Deactivated, 10, 0}}},
      {"the desktop changes",
       [](DesktopModel& m) { m.currentDesktop = 1; },
       {{K::ActiveSpaceChanged, 0, 0}}},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of base, so one case's edits can't leak into the next.
    DesktopModel after = base;
    c.change(after);
    EXPECT_EQ(changes(base, after), c.expected) << c.what;
  }

  // Within one application: a focus change alone reports the focused window.
  DesktopModel later = base;
  // Windows 2 and 3 both belong to pid 20, so between later and again the active application stays
  // the same and no Deactivated and Activated pair may appear.
  later.active = 2;
  DesktopModel again = later;
  again.active = 3;
  EXPECT_EQ(changes(later, again), (std::vector<Change>{{K::FocusedWindowChanged, 20, 3}}));
  // Unhidden when a window of a hidden application comes back.
  DesktopModel hidden = base;
  // The hidden model keeps window 1 active from base, while later has window 2 active and both
  // windows of pid 20 shown. One comparison thus covers two differences, and Unhidden must come
  // before the activation changes.
  hidden.clients[1] = iconic(hidden.clients[1]);
  hidden.clients[2] = iconic(hidden.clients[2]);
  EXPECT_EQ(changes(hidden, later), (std::vector<Change>{{K::Unhidden, 20, 0},
                                                         {K::Deactivated, 10, 0},
                                                         {K::Activated, 20, 0},
                                                         {K::FocusedWindowChanged, 20, 2}}));
}

}  // namespace
}  // namespace vemble::X11Core
