// The real `vemble` program on a real X desktop (Xvfb and openbox), driven by its URL commands
// over a private session bus, judged by what the X server itself answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QImage>

#include "visibility/core/ParkGeometry.h"
#include "workspaces/SessionRecords.h"
#include "x11/OnXFixtures.h"
#include "x11/WindowMaker.h"

namespace vemble::test {
namespace {

// The program, its own session bus and its own configuration folder on the shared X server.
class VembleOnX : public ProgramOnX {};

TEST_F(VembleOnX, ASwitchTakesWindowsAwayAndBringsThemBackInPlaceAndOrder) {
  WindowMaker& m = maker();
  const auto a1 = open(m, "maker-a1", {60, 80, 360, 240});
  const auto a2 = open(m, "maker-a2", {220, 160, 360, 240});
  const auto a3 = open(m, "maker-a3", {380, 240, 360, 240});
  // An application assigned whole to Main: all of it goes while another workspace is active.
  const auto logo =
      client({"xlogo", "-title", "logo-whole", "-geometry", "200x200+900+100"}, "logo-whole");
  ASSERT_FALSE(HasFailure());
  const std::vector<xcb_window_t> mainWindows{a1, a2, a3, logo};
  const auto before = frames(mainWindows);
  const auto order = truth_->frontToBack({a1, a2, a3});
  ASSERT_EQ(order.size(), 3u);

  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://assign?app=XLogo&name=Main");
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, mainWindows)) << describe(mainWindows);

  // Started while Two is active: a window of a running application, and a new application.
  const auto b1 = open(m, "maker-b1", {500, 300, 300, 200});
  const auto clock =
      client({"xclock", "-title", "clock-late", "-geometry", "160x160+1000+500"}, "clock-late");
  ASSERT_FALSE(HasFailure());
  settle();
  const std::vector<xcb_window_t> twoWindows{b1, clock};
  const auto twoBefore = frames(twoWindows);

  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched(mainWindows, twoWindows)) << describe(mainWindows) << describe(twoWindows);
  EXPECT_EQ(frames(mainWindows), before);
  EXPECT_EQ(truth_->frontToBack({a1, a2, a3}), order);

  command("vemble://switch?name=Two");
  ASSERT_TRUE(switched(twoWindows, mainWindows)) << describe(mainWindows) << describe(twoWindows);
  EXPECT_EQ(frames(twoWindows), twoBefore);

  // Back and forth once more: nothing drifts.
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched(mainWindows, twoWindows)) << describe(mainWindows) << describe(twoWindows);
  EXPECT_EQ(frames(mainWindows), before);
  EXPECT_EQ(truth_->frontToBack({a1, a2, a3}), order);

  quit(vemble);
  // The quit brings every window back.
  EXPECT_TRUE(switched({a1, a2, a3, logo, b1, clock}, {}))
      << describe({a1, a2, a3, logo, b1, clock});
  std::optional<Session> saved = savedSession();
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->workspaces.size(), 2u);
  EXPECT_THAT(saved->workspaces[1].windowIDs, ::testing::Contains(WindowID(b1)));
  EXPECT_THAT(saved->workspaces[1].windowIDs, ::testing::Contains(WindowID(clock)));
}

TEST_F(VembleOnX, WindowsOpenedTogetherAllJoinTheActiveWorkspace) {
  WindowMaker& known = maker();
  const auto a1 = open(known, "burst-a1", {80, 80, 300, 200});
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {a1})) << describe({a1});

  // All at once while Two is active: new applications with two windows each, and more windows
  // of an application already running.
  std::vector<WindowMaker*> fresh;
  for (int i = 0; i < 4; ++i) fresh.push_back(&maker());
  std::vector<std::string> titles;
  auto place = [&](size_t i) {
    return Rect{40.0 + 60 * double(i % 8), 60.0 + 40 * double(i % 8), 280, 180};
  };
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < fresh.size(); ++i) {
      titles.push_back("burst-new" + std::to_string(i) + "-" + std::to_string(round));
      fresh[i]->openNow(titles.back(), place(titles.size()));
    }
  for (int i = 0; i < 4; ++i) {
    titles.push_back("burst-more" + std::to_string(i));
    known.openNow(titles.back(), place(titles.size()));
  }
  std::vector<xcb_window_t> burst;
  ASSERT_TRUE(waitUntil([&] {
    burst.clear();
    for (const auto& t : titles)
      if (auto w = truth_->byTitle(t); w && truth_->shown(*w)) burst.push_back(*w);
    return burst.size() == titles.size();
  })) << burst.size()
      << " of " << titles.size() << " windows showed up";
  settle();

  // Every one of them belongs to Two: it leaves with Two and comes back with it.
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({a1}, burst)) << describe(burst);
  command("vemble://switch?name=Two");
  ASSERT_TRUE(switched(burst, {a1})) << describe(burst);

  quit(vemble);
  std::optional<Session> saved = savedSession();
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->workspaces.size(), 2u);
  for (xcb_window_t w : burst)
    EXPECT_THAT(saved->workspaces[1].windowIDs, ::testing::Contains(WindowID(w)));
}

TEST_F(VembleOnX, AClosedClientIsForgottenAndTheOthersStillSwitch) {
  WindowMaker& m = maker();
  const auto a1 = open(m, "gone-a1", {100, 100, 300, 200});
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {a1})) << describe({a1});
  WindowMaker& other = maker();
  const auto b1 = open(other, "gone-b1", {300, 300, 300, 200});
  const auto b2 = open(other, "gone-b2", {500, 350, 300, 200});
  ASSERT_FALSE(HasFailure());
  settle();
  // One window closes, then its whole client goes.
  other.close("gone-b1");
  ASSERT_TRUE(waitUntil([&] { return !truth_->exists(b1); }));
  settle();
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({a1}, {b2})) << describe({a1, b2});
  other.kill();
  settle();
  command("vemble://switch?name=Two");
  ASSERT_TRUE(switched({}, {a1})) << describe({a1});
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({a1}, {})) << describe({a1});

  quit(vemble);
  std::optional<Session> saved = savedSession();
  ASSERT_TRUE(saved);
  for (const Workspace& w : saved->workspaces) {
    EXPECT_THAT(w.windowIDs, ::testing::Not(::testing::Contains(WindowID(b1)))) << w.name;
    EXPECT_THAT(w.windowIDs, ::testing::Not(::testing::Contains(WindowID(b2)))) << w.name;
  }
}

TEST_F(VembleOnX, WindowsStayReachableWhenAMonitorComesAndGoes) {
  WindowMaker& m = maker();
  // One window on what becomes the second monitor's side.
  const auto a1 = open(m, "randr-a1", {100, 120, 300, 200});
  const auto a2 = open(m, "randr-a2", {900, 200, 300, 200});
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {a1, a2})) << describe({a1, a2});
  const auto b1 = open(m, "randr-b1", {400, 300, 300, 200});
  ASSERT_FALSE(HasFailure());
  settle();

  auto xrandr = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), "xrandr");
    pid_t pid = server_->spawn(argv);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(xrandr({"--setmonitor", "VEMBLE-SIDE", "720/190x900/240+720+0", "none"}));
  truth_->announceMonitors();
  settle();
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({a1, a2}, {b1})) << describe({a1, a2, b1});
  ASSERT_TRUE(xrandr({"--delmonitor", "VEMBLE-SIDE"}));
  truth_->announceMonitors();
  settle();
  command("vemble://switch?name=Two");
  ASSERT_TRUE(switched({b1}, {a1, a2})) << describe({a1, a2, b1});
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({a1, a2}, {b1})) << describe({a1, a2, b1});
  for (auto w : {a1, a2}) {
    auto f = truth_->frame(w);
    ASSERT_TRUE(f);
    EXPECT_TRUE(ParkGeometry::isReachable(*f, displays())) << describe({w});
  }
  quit(vemble);
  EXPECT_TRUE(switched({a1, a2, b1}, {})) << describe({a1, a2, b1});
}

TEST_F(VembleOnX, AKilledProgramRelaunchedBringsEveryWindowBack) {
  WindowMaker& m = maker();
  std::vector<xcb_window_t> mainWindows, twoWindows;
  for (int i = 0; i < 4; ++i)
    mainWindows.push_back(
        open(m, "crash-a" + std::to_string(i), {80.0 + 120 * i, 80.0 + 60 * i, 320, 220}));
  const auto logo =
      client({"xlogo", "-title", "crash-logo", "-geometry", "200x200+1000+100"}, "crash-logo");
  mainWindows.push_back(logo);
  ASSERT_FALSE(HasFailure());
  const auto before = frames(mainWindows);
  pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, mainWindows)) << describe(mainWindows);
  for (int i = 0; i < 3; ++i)
    twoWindows.push_back(
        open(m, "crash-b" + std::to_string(i), {600.0 + 40 * i, 300.0 + 40 * i, 300, 200}));
  ASSERT_FALSE(HasFailure());
  settle();

  // Killed while the switch back is under way: some windows moved, some not yet.
  pid_t handOff = spawnWith({vembleBinary(), "vemble://switch?name=Main"}, env(), -1);
  ASSERT_GT(handOff, 0);
  std::vector<xcb_window_t> all = mainWindows;
  all.insert(all.end(), twoWindows.begin(), twoWindows.end());
  waitUntil(
      [&] {
        for (auto w : all)
          if (onScreen(w) !=
              (std::find(twoWindows.begin(), twoWindows.end(), w) != twoWindows.end()))
            return true;
        return false;
      },
      10);
  crash(vemble);
  exitOf(handOff, 20);

  vemble = launch();
  ASSERT_GT(vemble, 0);
  // The relaunch's recovery leaves nothing stranded: the active workspace's windows are on
  // screen, and a switch brings the others.
  auto reachableSomewhere = [&] {
    std::set<xcb_window_t> seen;
    for (const char* name : {"Main", "Two", "Main"}) {
      command(std::string("vemble://switch?name=") + name);
      const auto& expect = std::string(name) == "Main" ? mainWindows : twoWindows;
      if (switched(expect, {}, 10)) seen.insert(expect.begin(), expect.end());
    }
    return seen.size() == all.size();
  };
  EXPECT_TRUE(reachableSomewhere()) << describe(all);
  EXPECT_EQ(frames(mainWindows), before) << describe(mainWindows);
  quit(vemble);
  EXPECT_TRUE(switched(all, {})) << describe(all);
}

// X key codes of the server's keyboard.
constexpr uint8_t kTypedA = 38, kTypedB = 56, kTypedReturn = 36;

TEST_F(VembleOnX, KeysTypedAfterASwitchToAnEmptyWorkspaceReachNoParkedWindow) {
  // A terminal whose shell writes every line typed into it to a file.
  const std::string typed = folder_ + "/typed.txt";
  const auto term = client({"xterm", "-T", "keys-term", "-geometry", "80x20+100+100", "-e", "sh",
                            "-c", "cat > '" + typed + "'"},
                           "keys-term");
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(waitUntil([&] {
    truth_->activate(term);
    return truth_->inputFocus() == term;
  }));
  truth_->type({kTypedB, kTypedReturn});
  ASSERT_TRUE(waitUntil([&] { return contentsOf(typed) == "b\n"; })) << contentsOf(typed);

  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {term})) << describe({term});
  settle();
  EXPECT_NE(truth_->inputFocus(), term);
  truth_->type({kTypedA, kTypedReturn});
  settle();
  EXPECT_EQ(contentsOf(typed), "b\n");
  // Nothing brought the terminal back either.
  EXPECT_TRUE(allOff({term})) << describe({term});
  quit(vemble);
}

// The window manager hands the focus on by its own focus order when the focused window goes,
// which can be a window parked away.
TEST_F(VembleOnX, KeysTypedAfterTheFocusedWindowHereGoesReachNoParkedWindow) {
  const std::string typed = folder_ + "/typed.txt";
  const auto term = client({"xterm", "-T", "handed-term", "-geometry", "80x20+100+100", "-e", "sh",
                            "-c", "cat > '" + typed + "'"},
                           "handed-term");
  ASSERT_FALSE(HasFailure());
  // The closing program keeps a window elsewhere, so that it does not quit with the one here.
  WindowMaker& m = maker();
  const auto kept = open(m, "kept-elsewhere", {300, 500, 300, 200});
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  struct Case {
    const char* title;
    bool minimise;  // else closed
    // The program is held still while the window opens, takes the focus and goes, as when its
    // main thread is busy: it reads all of that at once afterwards.
    bool unseen;
  };
  for (const Case& c : {Case{"closed-here", false, false}, Case{"minimised-here", true, false},
                        Case{"closed-unseen", false, true}, Case{"minimised-unseen", true, true}}) {
    SCOPED_TRACE(c.title);
    command("vemble://switch?name=Main");
    ASSERT_TRUE(switched({term, kept}, {})) << describe({term, kept});
    settle();
    // The terminal is the last window focused before the one here.
    ASSERT_TRUE(waitUntil([&] {
      truth_->activate(term);
      return truth_->inputFocus() == term;
    }));
    command(std::string("vemble://new?name=") + c.title);
    ASSERT_TRUE(switched({}, {term, kept})) << describe({term, kept});
    if (c.unseen) {
      settle();
      ::kill(vemble, SIGSTOP);
    }
    const auto here = open(m, c.title, {600, 300, 300, 200});
    ASSERT_NE(here, 0u);
    ASSERT_TRUE(waitUntil([&] {
      truth_->activate(here);
      return truth_->inputFocus() == here;
    }));
    if (!c.unseen) settle();

    if (c.minimise)
      truth_->minimise(here);
    else
      m.close(c.title);
    if (c.unseen) {
      // The window manager has handed the focus on before the program looks again.
      EXPECT_TRUE(waitUntil([&] { return truth_->inputFocus() == term; }));
      ::kill(vemble, SIGCONT);
    }
    settle();
    EXPECT_NE(truth_->inputFocus(), term);
    truth_->type({kTypedA, kTypedReturn});
    settle();
    EXPECT_EQ(contentsOf(typed), "");
    EXPECT_TRUE(allOff({term, kept})) << describe({term, kept});
  }
  quit(vemble);
}

TEST_F(VembleOnX, AFullScreenWindowLeavesAndReturnsWithItsWorkspaceAndStaysFullScreen) {
  const auto term = client({"xterm", "-T", "full-term", "-geometry", "80x20+200+150"}, "full-term");
  ASSERT_FALSE(HasFailure());
  truth_->setFullScreen(term, true);
  const Rect whole{0, 0, 1440, 900};
  ASSERT_TRUE(waitUntil([&] { return truth_->fullScreen(term) && truth_->frame(term) == whole; }))
      << describe({term});
  ASSERT_TRUE(waitUntil([&] {
    truth_->activate(term);
    return truth_->inputFocus() == term;
  }));

  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {term})) << describe({term});
  // No activation of the window left behind brings the user back.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(allOff({term})) << describe({term});

  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({term}, {})) << describe({term});
  EXPECT_TRUE(waitUntil([&] { return truth_->frame(term) == whole; })) << describe({term});
  EXPECT_TRUE(truth_->fullScreen(term));

  command("vemble://switch?name=Two");
  ASSERT_TRUE(switched({}, {term})) << describe({term});
  quit(vemble);
  EXPECT_TRUE(switched({term}, {})) << describe({term});
  EXPECT_TRUE(waitUntil([&] { return truth_->frame(term) == whole; })) << describe({term});
  EXPECT_TRUE(truth_->fullScreen(term));
}

TEST_F(VembleOnX, ActivatingAParkedWindowSwitchesToItsWorkspace) {
  const auto term = client({"xterm", "-T", "jump-term", "-geometry", "80x20+100+100"}, "jump-term");
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {term})) << describe({term});
  WindowMaker& m = maker();
  const auto here = open(m, "jump-here", {600, 300, 300, 200});
  ASSERT_FALSE(HasFailure());
  settle();

  // From a window of the workspace on screen, as wmctrl -a does.
  truth_->activate(term);
  EXPECT_TRUE(switched({term}, {here})) << describe({term, here});

  // From an empty workspace, where the program holds the focus.
  command("vemble://new?name=Three");
  ASSERT_TRUE(switched({}, {term, here})) << describe({term, here});
  settle();
  truth_->activate(term);
  EXPECT_TRUE(switched({term}, {here})) << describe({term, here});
  quit(vemble);
}

TEST_F(VembleOnX, AMinimisedWindowStaysMinimisedAtItsFrameOverSwitchesQuitsAndARelaunch) {
  const auto term = client({"xterm", "-T", "min-term", "-geometry", "60x20+240+160"}, "min-term");
  WindowMaker& m = maker();
  const auto other = open(m, "min-other", {700, 300, 300, 200});
  ASSERT_FALSE(HasFailure());
  const auto before = truth_->frame(term);
  ASSERT_TRUE(before);
  truth_->minimise(term);
  ASSERT_TRUE(waitUntil([&] { return truth_->iconic(term); }));

  auto roundTrip = [&](const std::string& when) {
    command("vemble://switch?name=Two");
    ASSERT_TRUE(switched({}, {other})) << when << ": " << describe({other});
    settle();
    EXPECT_TRUE(truth_->iconic(term)) << when << ", in Two";
    command("vemble://switch?name=Main");
    ASSERT_TRUE(switched({other}, {})) << when << ": " << describe({other});
    settle();
    EXPECT_TRUE(truth_->iconic(term)) << when << ", back in Main";
  };
  pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({other}, {})) << describe({other});
  roundTrip("first run");
  roundTrip("first run, again");
  quit(vemble);
  settle();
  EXPECT_TRUE(truth_->iconic(term)) << "after the quit";

  vemble = launch();
  ASSERT_GT(vemble, 0);
  roundTrip("relaunched");
  // Brought back by the user and minimised again while the program runs: still where it was.
  for (int i = 0; i < 3; ++i) {
    truth_->restore(term);
    // The window manager animates the way back from the taskbar: wait for its end.
    EXPECT_TRUE(waitUntil([&] { return onScreen(term) && truth_->frame(term) == before; }, 3))
        << "restored, round " << i << ": " << describe({term});
    truth_->minimise(term);
    ASSERT_TRUE(waitUntil([&] { return truth_->iconic(term); }));
    roundTrip("minimised again, round " + std::to_string(i));
  }
  quit(vemble);
  settle();
  EXPECT_TRUE(truth_->iconic(term)) << "after the second quit";
  truth_->restore(term);
  EXPECT_TRUE(waitUntil([&] { return onScreen(term) && truth_->frame(term) == before; }, 3))
      << describe({term});
}

TEST_F(VembleOnX, ADialogOfAParkedWindowOpensInReachAndUnmanagedWindowsAreLeftAlone) {
  WindowMaker& m = maker();
  const auto parent = open(m, "dlg-parent", {700, 300, 500, 400});
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {parent})) << describe({parent});
  const auto mine = open(m, "dlg-two", {100, 100, 400, 300});
  ASSERT_FALSE(HasFailure());
  settle();

  // The window manager centres the dialog on its parent, which lies parked in the corner.
  m.dialogNow("dlg-parent", "dlg-open", {300, 150});
  std::optional<xcb_window_t> dialog;
  ASSERT_TRUE(waitUntil([&] { return (dialog = truth_->byTitle("dlg-open")).has_value(); }));
  EXPECT_TRUE(waitUntil([&] {
    auto f = truth_->frame(*dialog);
    return onScreen(*dialog) && f && ParkGeometry::isReachable(*f, displays());
  })) << describe({*dialog, parent});
  EXPECT_TRUE(allOff({parent})) << describe({parent});

  // A window the window manager leaves unmanaged (a popup) is nobody's to park: it stays put.
  const Rect popupAt{200, 500, 200, 100};
  m.popupNow("dlg-popup", popupAt);
  std::optional<xcb_window_t> popup;
  ASSERT_TRUE(
      waitUntil([&] { return (popup = truth_->rootChildByTitle("dlg-popup")).has_value(); }));
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({parent}, {mine})) << describe({parent, mine});
  EXPECT_EQ(truth_->frame(*popup), popupAt);
  command("vemble://switch?name=Two");
  ASSERT_TRUE(switched({mine}, {parent})) << describe({parent, mine});
  EXPECT_EQ(truth_->frame(*popup), popupAt);
  quit(vemble);
  EXPECT_TRUE(switched({parent, mine}, {})) << describe({parent, mine});
}

// X key codes of the keys the settings test types.
constexpr uint8_t kKeyControl = 37, kXF = 41, kXC = 54, kKeyA = 38, kKeyP = 33, kXS = 39, kXJ = 44,
                  kXReturn = 36;

TEST_F(VembleOnX, ASecondStartOpensTheSettingsWhereKeysAreFoundRecordedAndThenWork) {
  const auto term =
      client({"xterm", "-T", "settings-term", "-geometry", "80x20+100+100"}, "settings-term");
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {term})) << describe({term});

  // A second start with nothing to hand over opens the settings window on its first page.
  pid_t again = spawnWith({vembleBinary()}, env(), -1);
  ASSERT_GT(again, 0);
  auto status = exitOf(again, 20);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  std::optional<xcb_window_t> window;
  // Under load the window takes about as long to come up as a launch.
  ASSERT_TRUE(waitUntil(
      [&] { return (window = truth_->byTitle("General")) && truth_->shown(*window); }, 30))
      << "no settings window";
  auto inside = truth_->client(*window);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->w, 740);
  EXPECT_EQ(inside->h, 600);
  ASSERT_TRUE(waitUntil([&] {
    truth_->activate(*window);
    return truth_->inputFocus() == *window;
  }));

  // Ctrl+F, then "caps" typed into the search field, and Return goes to the first match's page.
  truth_->key(kKeyControl, true);
  truth_->type({kXF});
  truth_->key(kKeyControl, false);
  settle();
  truth_->type({kXC, kKeyA, kKeyP, kXS});
  settle();
  truth_->type({kXReturn});
  ASSERT_TRUE(waitUntil([&] { return truth_->byTitle("Keyboard").has_value(); }, 30))
      << "the search did not find the Keyboard page";
  settle();

  // A click on the chip of "Previous workspace" records the next chord: Ctrl+J. The program takes
  // the keyboard while it records; keys typed before that reach the window instead.
  ASSERT_FALSE(truth_->keyboardTaken()) << "the keyboard is held before the recording";
  ASSERT_FALSE(truth_->keyTaken(kXJ, XCB_MOD_MASK_CONTROL)) << "Ctrl+J is held before it is set";
  truth_->click(inside->x + 650, inside->y + 379);
  ASSERT_TRUE(waitUntil([&] { return truth_->keyboardTaken(); }))
      << "the program never took the keyboard to record";
  truth_->key(kKeyControl, true);
  truth_->type({kXJ});
  truth_->key(kKeyControl, false);
  ASSERT_TRUE(waitUntil([&] {
    return contentsOf(folder_ + "/config/vemble/com.vemble.app.json").find("38,524288") !=
           std::string::npos;
  })) << contentsOf(folder_ + "/config/vemble/com.vemble.app.json");

  // The key works afterwards: Ctrl+J goes back to the first workspace and its terminal, once the
  // recording has let the keyboard go and the program holds the new key.
  ASSERT_TRUE(waitUntil([&] { return !truth_->keyboardTaken(); }))
      << "the keyboard stayed held after the recording";
  ASSERT_TRUE(waitUntil([&] { return truth_->keyTaken(kXJ, XCB_MOD_MASK_CONTROL); }))
      << "the program never grabbed Ctrl+J";
  truth_->key(kKeyControl, true);
  truth_->type({kXJ});
  truth_->key(kKeyControl, false);
  EXPECT_TRUE(switched({term}, {})) << describe({term});
  quit(vemble);
}

// X key codes of the name typed into a workspace row.
constexpr uint8_t kXY = 29, kXK = 45;

TEST_F(VembleOnX, TheSettingsPagesRenameARealWorkspaceAndWriteTheLoginEntry) {
  // An installed copy: a login entry never names a program inside a build folder.
  const std::filesystem::path built = vembleBinary();
  const std::filesystem::path installed = folder_ + "/installed";
  std::filesystem::create_directories(installed);
  for (const char* file : {"vemble", "libvemble-program.so"})
    std::filesystem::copy_file(built.parent_path() / file, installed / file);
  ::setenv("VEMBLE_BINARY", (installed / "vemble").c_str(), 1);
  struct Unset {
    ~Unset() { ::unsetenv("VEMBLE_BINARY"); }
  } unset;

  const auto term =
      client({"xterm", "-T", "pages-term", "-geometry", "80x20+100+100"}, "pages-term");
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launchTourSeen();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {term})) << describe({term});

  pid_t again = spawnWith({vembleBinary()}, env(), -1);
  ASSERT_GT(again, 0);
  auto status = exitOf(again, 20);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  std::optional<xcb_window_t> window;
  // Under load the window takes about as long to come up as a launch.
  ASSERT_TRUE(waitUntil(
      [&] { return (window = truth_->byTitle("General")) && truth_->shown(*window); }, 30))
      << "no settings window";
  auto inside = truth_->client(*window);
  ASSERT_TRUE(inside);
  ASSERT_TRUE(waitUntil([&] {
    truth_->activate(*window);
    return truth_->inputFocus() == *window;
  }));
  settle();

  // The General page's first switch, "Launch at login", writes the autostart entry and removes it.
  const std::string entry = folder_ + "/config/autostart/vemble.desktop";
  truth_->click(inside->x + 713, inside->y + 67);
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(entry); })) << "no autostart entry";
  EXPECT_NE(contentsOf(entry).find((installed / "vemble").string()), std::string::npos)
      << contentsOf(entry);
  settle();
  truth_->click(inside->x + 713, inside->y + 67);
  EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(entry); })) << "entry stays";

  // The Workspaces page lists the desktop's workspaces: the second row's name field holds "Two";
  // typing a new name and Return renames it, and the new name is the one a switch finds.
  truth_->click(inside->x + 100, inside->y + 178);
  ASSERT_TRUE(waitUntil([&] { return truth_->byTitle("Workspaces").has_value(); }))
      << "no Workspaces page";
  settle();
  truth_->click(inside->x + 320, inside->y + 106);
  settle();
  truth_->key(kKeyControl, true);
  truth_->type({kKeyA});
  truth_->key(kKeyControl, false);
  truth_->type({kXY, kKeyA, kXK, kXReturn});
  settle();
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({term}, {})) << describe({term});
  command("vemble://switch?name=yak");
  EXPECT_TRUE(switched({}, {term})) << "no workspace named yak: " << describe({term});
  quit(vemble);
}

// The covers on a real desktop: a wallpaper set as the root's pixmap (as hsetroot, feh and most
// desktops do) hides the slivers of parked windows.
class CoversOnX : public VembleOnX {
 protected:
  // The pixel the screen shows (no compositing manager: the root's contents are the screen).
  std::optional<uint32_t> pixel(int x, int y) {
    auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(x),
                                static_cast<int16_t>(y), 1, 1, ~0u);
    xcb_get_image_reply_t* r = xcb_get_image_reply(c_, cookie, nullptr);
    if (!r) return std::nullopt;
    uint32_t v = 0;
    if (xcb_get_image_data_length(r) >= 4) std::memcpy(&v, xcb_get_image_data(r), 4);
    free(r);
    return v & 0xffffff;
  }
  // The root's children, bottom to top.
  std::vector<xcb_window_t> stacking() {
    std::vector<xcb_window_t> out;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
    if (!r) return out;
    xcb_window_t* kids = xcb_query_tree_children(r);
    out.assign(kids, kids + xcb_query_tree_children_length(r));
    free(r);
    return out;
  }
  xcb_window_t frameOf(xcb_window_t w) {
    while (true) {
      xcb_query_tree_reply_t* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
      if (!r) return 0;
      xcb_window_t parent = r->parent;
      free(r);
      if (parent == root_ || parent == 0) return w;
      w = parent;
    }
  }
  // A mapped override-redirect window over the point: a cover.
  bool coverAt(xcb_window_t w, int x, int y) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
    bool candidate = a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    if (!candidate) return false;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
    bool over = g && x >= g->x && y >= g->y && x < g->x + g->width && y < g->y + g->height;
    free(g);
    return over;
  }
  bool anyCoverAt(int x, int y) {
    for (xcb_window_t w : stacking())
      if (coverAt(w, x, y)) return true;
    return false;
  }

  struct Geometry {
    xcb_window_t window = 0;
    int x = 0, y = 0, w = 0, h = 0;
  };
  // The mapped override-redirect windows and their places in the stacking order, bottom to top.
  std::vector<std::pair<Geometry, size_t>> overrideRedirect() {
    std::vector<std::pair<Geometry, size_t>> out;
    const std::vector<xcb_window_t> order = stacking();
    for (size_t i = 0; i < order.size(); ++i) {
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, order[i]), nullptr);
      const bool candidate = a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE;
      free(a);
      if (!candidate) continue;
      xcb_get_geometry_reply_t* g =
          xcb_get_geometry_reply(c_, xcb_get_geometry(c_, order[i]), nullptr);
      if (!g) continue;
      out.emplace_back(Geometry{order[i], g->x, g->y, g->width, g->height}, i);
      free(g);
    }
    return out;
  }
};

TEST_F(CoversOnX, AParkedWindowsCornerShowsTheWallpaperDirectlyAboveTheWindow) {
  pid_t set = server_->spawn({"hsetroot", "-solid", "#a05020"});
  ASSERT_GT(set, 0) << "hsetroot is missing (scripts/deps installs it)";
  auto status = exitOf(set, 10);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) GTEST_SKIP() << "no hsetroot";
  const uint32_t wallpaper = 0xa05020;

  const auto logo =
      client({"xlogo", "-title", "cover-logo", "-geometry", "300x300+500+200"}, "cover-logo");
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {logo})) << describe({logo});

  auto parked = truth_->frame(logo);
  ASSERT_TRUE(parked);
  const int cx = 1439, cy = 899;
  ASSERT_GE(parked->x, 1437) << "parked at the bottom-right corner: " << describe({logo});
  EXPECT_TRUE(waitUntil([&] { return pixel(cx, cy) == wallpaper; }))
      << "the corner shows " << std::hex << pixel(cx, cy).value_or(0);

  // The cover stands directly above the parked window's frame.
  auto order = stacking();
  auto frame = std::find(order.begin(), order.end(), frameOf(logo));
  ASSERT_NE(frame, order.end());
  ASSERT_NE(frame + 1, order.end());
  EXPECT_TRUE(coverAt(*(frame + 1), cx, cy)) << "the window above the parked one is no cover";

  quit(vemble);
  EXPECT_FALSE(anyCoverAt(cx, cy)) << "a cover window was left after quit";
}

// The pie on a real desktop: it opens at the pointer above every window and closes on its command;
// with a compositing manager its windows blend, without one they are cut to what they draw, and
// either way the corners around the ring show the desktop behind, never black. The screenshots
// are written beside the test's temporary files.
class PieOnX : public VembleOnX {
 protected:
  void TearDown() override {
    if (compositor_ > 0) {
      ::kill(compositor_, SIGTERM);
      ::waitpid(compositor_, nullptr, 0);
    }
    VembleOnX::TearDown();
  }
  // Pixels of the box `half` around the pointer that differ from `base` by more than `tolerance`;
  // `a` is the whole screen or a part holding the box.
  static int changed(const QImage& a, const QImage& base, int tolerance = 0, int half = 200) {
    int n = 0;
    for (int y = kY - half; y < kY + half; ++y)
      for (int x = kX - half; x < kX + half; ++x)
        if (!near(pixelAt(a, x, y), base.pixel(x, y), tolerance)) ++n;
    return n;
  }
  // The box `changed` looks at by default.
  QImage box() { return shot(QRect(kX - 200, kY - 200, 400, 400)); }
  static bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
  }
  struct Win {
    xcb_window_t id = 0;
    bool overrideRedirect = false;
    Rect frame;
  };
  // The root's viewable children over the pointer, top first.
  std::vector<Win> over() {
    std::vector<Win> out;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
    if (!r) return out;
    xcb_window_t* kids = xcb_query_tree_children(r);
    std::vector<xcb_window_t> order(kids, kids + xcb_query_tree_children_length(r));
    free(r);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, *it), nullptr);
      const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      const bool redirect = a && a->override_redirect;
      free(a);
      if (!viewable) continue;
      xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, *it), nullptr);
      if (!g) continue;
      Win w{*it, redirect, Rect{double(g->x), double(g->y), double(g->width), double(g->height)}};
      free(g);
      if (kX >= w.frame.x && kY >= w.frame.y && kX < w.frame.x + w.frame.w &&
          kY < w.frame.y + w.frame.h)
        out.push_back(w);
    }
    return out;
  }
  bool compositing() {
    auto* a = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 13, "_NET_WM_CM_S0"), nullptr);
    if (!a) return false;
    auto* o = xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, a->atom), nullptr);
    const bool owned = o && o->owner != 0;
    free(a);
    free(o);
    return owned;
  }
  // A plain desktop colour, a window under the pointer (the pie must stand above it) and the
  // pointer in the middle of the screen.
  bool startDesktop() {
    auto set = exitOf(server_->spawn({"xsetroot", "-solid", "#3060a0"}), 10);
    if (!set) return false;
    client({"xlogo", "-title", "pie-logo", "-geometry", "360x300+560+330"}, "pie-logo");
    auto moved = exitOf(
        server_->spawn({"xdotool", "mousemove", std::to_string(kX), std::to_string(kY)}), 10);
    return moved.has_value() && !HasFailure();
  }
  // Opens the pie at the pointer and judges it; `tolerance` allows a manager's rounding.
  void openJudgeAndClose(const std::string& name, int tolerance) {
    const QImage before = still();
    command("vemble://pie?open=workspace");
    ASSERT_TRUE(waitUntil([&] { return changed(box(), before) > 4000; }))
        << "the pie never showed at the pointer";
    const QImage open = still();
    save(before, "pie-" + name + "-before");
    save(open, "pie-" + name + "-open");
    EXPECT_GT(changed(open, before, tolerance), 4000) << "the open pie shows its ring";
    // The ring itself, not only the tip below it.
    EXPECT_GT(changed(open, before, tolerance, 130), 4000) << "the ring around the pointer shows";
    std::vector<Win> top = over();
    ASSERT_FALSE(top.empty());
    EXPECT_TRUE(top.front().overrideRedirect) << "the pie is above every window";
    int panels = 0;
    for (const Win& w : top) {
      if (!w.overrideRedirect) break;
      ++panels;
      // Just inside each corner of each of its windows: the desktop behind, unchanged.
      const int x0 = int(w.frame.x) + 2, y0 = int(w.frame.y) + 2;
      const int x1 = int(w.frame.x + w.frame.w) - 3, y1 = int(w.frame.y + w.frame.h) - 3;
      for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
        if (x < 0 || y < 0 || x >= 1440 || y >= 900) continue;
        EXPECT_TRUE(near(open.pixel(x, y), before.pixel(x, y), tolerance))
            << name << ": the corner at " << x << "," << y << " shows " << std::hex
            << open.pixel(x, y) << " over " << before.pixel(x, y);
      }
    }
    EXPECT_GE(panels, 1);
    command("vemble://pie?close");
    EXPECT_TRUE(waitUntil([&] { return changed(box(), before, tolerance) == 0; }))
        << "the pie did not go away";
    save(shot(), "pie-" + name + "-closed");
  }

  pid_t compositor_ = 0;
};

TEST_F(PieOnX, WithACompositorTheOpenPieBlendsAndShowsTheDesktopAroundItsRing) {
  if (access("/usr/bin/xcompmgr", X_OK) != 0)
    GTEST_SKIP() << "no compositing manager is installed here (the choice between the two ways "
                    "is tested by PanelsOnXScreens)";
  ASSERT_TRUE(startDesktop());
  compositor_ = server_->spawn({"xcompmgr"});
  ASSERT_TRUE(waitUntil([&] { return compositing(); }));
  const pid_t vemble = launchTourSeen();
  ASSERT_GT(vemble, 0);
  openJudgeAndClose("composited", 6);
  quit(vemble);
}

// Without a compositing manager each of the pie's stacked windows (ring, top layer, hint, tip) is
// cut to what it draws as its opening runs: the top layer draws nothing and shows nothing. A first
// run's welcome card stands in the middle of the screen meanwhile, as it does for a user trying
// the pie: its soft shadow, which shows nothing here, must not hold up the drawing.
TEST_F(PieOnX, WithoutACompositorThePieIsCutToItsRing) {
  ASSERT_TRUE(startDesktop());
  ASSERT_FALSE(compositing());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  // The card drawn in its fill (under its faint rings), risen into place: its top edge 40 points
  // above the middle of the screen less half its 442 points, the desktop just above it.
  QRgb fill = 0, above = 0;
  auto near = [](QRgb got, QRgb want) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) > 8) return false;
    return true;
  };
  EXPECT_TRUE(waitUntil(
      [&] {
        const QImage now = shot(QRect(kX, 183, 1, 13));
        fill = pixelAt(now, kX, 195) & 0xffffff;
        above = pixelAt(now, kX, 183) & 0xffffff;
        return (near(fill, 0xfbfbfa) || near(fill, 0x262628)) && above == 0x3060a0;
      },
      20))
      << "the welcome card is not drawn in place: " << std::hex << fill << " under " << above;
  // Its rise and fade over: the screen the same a second apart.
  QImage last = shot();
  EXPECT_TRUE(waitUntil(
      [&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        QImage now = shot();
        return std::exchange(last, now) == now;
      },
      20))
      << "the welcome card never came to rest";
  openJudgeAndClose("plain", 0);
  quit(vemble);
}

// A user's first move may be the pie while the welcome card is still coming up in the middle of
// the screen: the ring shows at once, drawn over the card, never left undrawn.
TEST_F(PieOnX, ThePieOpenedAsTheFirstCardComesUpShowsItsRing) {
  ASSERT_TRUE(startDesktop());
  ASSERT_FALSE(compositing());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const Win& w : over())
          if (w.overrideRedirect && w.frame.w == 440) return true;
        return false;
      },
      20))
      << "no welcome card";
  command("vemble://pie?open=workspace");
  // A point of the ring left of the pointer: neither the card's fill, nor the desktop, nor the
  // window under it.
  QRgb at = 0;
  EXPECT_TRUE(waitUntil(
      [&] {
        at = shot(QRect(kX - 130, kY, 1, 1)).pixel(0, 0) & 0xffffff;
        for (QRgb other : {0xfbfbfau, 0x262628u, 0x3060a0u, 0xffffffu, 0x000000u})
          if (at == other) return false;
        return true;
      },
      10))
      << "the ring is not drawn: " << std::hex << at;
  command("vemble://pie?close");
  quit(vemble);
}

// The tour on a real desktop with the real practice programs: started at its keys step on launch,
// it builds its stage (the practice windows up, the user's windows away), and quitting the
// program mid-tour brings every window of the user's back where it was.
TEST_F(VembleOnX, TheTourSetsItsStageAndAQuitMidTourPutsTheUsersWindowsBack) {
  WindowMaker& m = maker();
  const auto a1 = open(m, "maker-tour-1", {60, 80, 360, 240});
  const auto a2 = open(m, "maker-tour-2", {420, 200, 360, 240});
  ASSERT_FALSE(HasFailure());
  const std::vector<xcb_window_t> mine{a1, a2};
  const auto before = frames(mine);

  const pid_t vemble = launch({"-onboardingStep", "2"});
  ASSERT_GT(vemble, 0);
  std::optional<xcb_window_t> code, shop;
  ASSERT_TRUE(waitUntil(
      [&] {
        code = truth_->byTitle("saas-dashboard");
        shop = truth_->byTitle("Shopping");
        return code && shop && onScreen(*code) && onScreen(*shop);
      },
      30))
      << "the practice windows never showed";
  ASSERT_TRUE(switched({}, mine)) << describe(mine);

  const std::string shot = ::testing::TempDir() + "vemble-tour-stage.xwd";
  pid_t xwd = spawnWith({"xwd", "-root", "-silent", "-out", shot}, env(), -1);
  if (xwd > 0) (void)exitOf(xwd, 20);

  quit(vemble);
  EXPECT_TRUE(switched(mine, {})) << describe(mine);
  EXPECT_EQ(frames(mine), before);
  EXPECT_TRUE(waitUntil([&] { return !truth_->exists(*code) && !truth_->exists(*shop); }, 10))
      << "the practice programs outlived the tour";
}

}  // namespace
}  // namespace vemble::test

namespace vemble::test {
namespace {

// The switch display's card on a real desktop: an override-redirect window near the bottom of
// the screen, drawn where there was only the desktop before, gone once its time is up.
class HUDOnX : public CoversOnX {
 protected:
  // A mapped override-redirect window centred on the screen's width, in its bottom 120 points.
  std::optional<Geometry> card() {
    for (const auto& found : overrideRedirect()) {
      const Geometry& geo = found.first;
      if (geo.h >= 20 && geo.h <= 80 && geo.y + geo.h >= 900 - 120 &&
          std::abs(geo.x + geo.w / 2 - 720) <= 2)
        return geo;
    }
    return std::nullopt;
  }
  // The screen's pixels of a rectangle (no compositing manager: the root shows what is drawn).
  std::vector<uint32_t> shot(int x, int y, int w, int h) {
    std::vector<uint32_t> out;
    auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(x),
                                static_cast<int16_t>(y), static_cast<uint16_t>(w),
                                static_cast<uint16_t>(h), ~0u);
    xcb_get_image_reply_t* r = xcb_get_image_reply(c_, cookie, nullptr);
    if (!r) return out;
    const int n = xcb_get_image_data_length(r) / 4;
    out.resize(static_cast<size_t>(n));
    std::memcpy(out.data(), xcb_get_image_data(r), static_cast<size_t>(n) * 4);
    free(r);
    for (uint32_t& p : out) p &= 0xffffff;
    return out;
  }
  // Kept for people to look at, beside the test program.
  static void save(const std::vector<uint32_t>& px, int w, int h, const std::string& name) {
    std::ofstream f(name, std::ios::binary);
    f << "P6\n" << w << " " << h << "\n255\n";
    for (uint32_t p : px)
      f.put(static_cast<char>(p >> 16)).put(static_cast<char>(p >> 8)).put(static_cast<char>(p));
  }
};

TEST_F(HUDOnX, ASwitchByUrlShowsTheCardAndItIsGoneTwoSecondsLater) {
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  // Past the card of that switch.
  EXPECT_TRUE(waitUntil([&] { return card().has_value(); }, 3));
  ASSERT_TRUE(waitUntil([&] { return !card(); }, 5));
  const std::vector<uint32_t> before = shot(420, 760, 600, 140);

  command("vemble://switch?name=Main");
  std::optional<Geometry> shown;
  ASSERT_TRUE(waitUntil([&] { return (shown = card()).has_value(); }, 3))
      << "no card near the bottom of the screen";
  // It rises into place, 40 points above the bottom, and is drawn there: much of its rectangle
  // differs from the desktop. (A loaded machine may hold the program's main thread for a while
  // after a switch, so these waits are generous.)
  EXPECT_TRUE(waitUntil([&] { return (shown = card()) && shown->y + shown->h == 900 - 40; }, 4))
      << "the card's bottom is at " << (shown ? shown->y + shown->h : -1);
  std::vector<uint32_t> after;
  size_t changed = 0;
  const bool drawn = waitUntil(
      [&] {
        after = shot(420, 760, 600, 140);
        changed = 0;
        for (size_t i = 0; i < after.size() && i < before.size(); ++i)
          changed += after[i] != before[i];
        return changed > static_cast<size_t>(shown->w * shown->h) / 3;
      },
      4);
  EXPECT_TRUE(drawn) << changed << " pixels of the card's place changed";
  save(after, 600, 140, "hud-on-x.ppm");
  const auto seen = Clock::now();

  // Gone once its 1.5 s and its fade are over.
  EXPECT_TRUE(waitUntil([&] { return !card(); }, 4));
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - seen).count(), 0.5)
      << "it stayed up a moment";
  quit(vemble);
}

}  // namespace
}  // namespace vemble::test

namespace vemble::test {
namespace {

// The tour's card on a real desktop: an override-redirect window above the clients that takes
// no activation, with buttons that answer a real click.
class TourCardOnX : public CoversOnX {
 protected:
  // The mapped override-redirect window `width` points wide, and where it is in the stacking
  // order (bottom to top).
  std::optional<std::pair<Geometry, size_t>> card(int width) {
    for (const auto& found : overrideRedirect())
      if (found.first.w == width) return found;
    return std::nullopt;
  }
  size_t indexOf(xcb_window_t w) {
    const std::vector<xcb_window_t> order = stacking();
    return static_cast<size_t>(std::find(order.begin(), order.end(), w) - order.begin());
  }
  void clickAt(int x, int y) {
    ASSERT_TRUE(exitOf(server_->spawn({"xdotool", "mousemove", std::to_string(x), std::to_string(y),
                                       "click", "1"}),
                       10));
  }
};

TEST_F(TourCardOnX, TheFirstCardShowsCentredAboveEveryWindowAndSkipTourEndsTheTour) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool here";
  WindowMaker& m = maker();
  const auto mine = open(m, "maker-under-card", {420, 250, 600, 400});
  ASSERT_FALSE(HasFailure());
  const auto before = frames({mine});

  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  std::optional<std::pair<Geometry, size_t>> shown;
  ASSERT_TRUE(waitUntil([&] { return (shown = card(440)).has_value(); }, 10)) << "no welcome card";
  // Settled: centred across, 40 points above the middle of the screen (y up), whole points.
  ASSERT_TRUE(waitUntil(
      [&] {
        shown = card(440);
        if (!shown) return false;
        const Geometry& g = shown->first;
        const double bottom = std::round(450 - g.h / 2.0 + 40);
        return g.x == 500 && g.y == 900 - static_cast<int>(bottom) - g.h;
      },
      10))
      << "the card is at " << (shown ? shown->first.x : -1) << "," << (shown ? shown->first.y : -1)
      << ", " << (shown ? shown->first.h : -1) << " high";
  EXPECT_GT(shown->second, indexOf(frameOf(mine))) << "the card is under the user's window";
  // Drawn: its left margin shows the card's fill, light or dark.
  const Geometry at = shown->first;
  std::optional<uint32_t> fill;
  const bool drawn = waitUntil(
      [&] {
        fill = pixel(at.x + 12, at.y + at.h / 2);
        // The welcome card's faint rings reach its margins: near the fill, not on it.
        auto near = [&](uint32_t want) {
          for (int shift : {0, 8, 16})
            if (std::abs(int((*fill >> shift) & 0xff) - int((want >> shift) & 0xff)) > 8)
              return false;
          return true;
        };
        return fill && (near(0xfbfbfa) || near(0x262628));
      },
      5);
  EXPECT_TRUE(drawn) << "the card's margin shows " << std::hex << fill.value_or(0);
  // The program's icon has grown in on the stage at the top of the card: its blue tile across
  // the stage's middle, where the rings alone show only greys.
  int blue = 0;
  EXPECT_TRUE(waitUntil(
      [&] {
        blue = 0;
        for (int y = at.y + 76; y < at.y + 160; y += 3) {
          const uint32_t p = pixel(at.x + at.w / 2, y).value_or(0);
          const int r = (p >> 16) & 0xff, gr = (p >> 8) & 0xff, b = p & 0xff;
          if (b > 190 && b > r + 60 && b > gr + 40) ++blue;
        }
        return blue >= 15;
      },
      5))
      << "the welcome card's stage shows " << blue << " blue points of its icon";

  // "Skip tour" is the card's last line, 22 points above its bottom edge.
  const Geometry g = shown->first;
  clickAt(g.x + g.w / 2, g.y + g.h - 22 - 9);
  // (A loaded machine may hold the program's main thread for a while: the waits are generous.)
  EXPECT_TRUE(waitUntil([&] { return !card(440); }, 10)) << "the card stayed";
  EXPECT_EQ(frames({mine}), before);
  EXPECT_TRUE(onScreen(mine));
  // The tour counts as seen.
  EXPECT_TRUE(waitUntil(
      [&] { return contentsOf(settingsFile()).find("hasSeenWelcome") != std::string::npos; }, 5));
  quit(vemble);
}

}  // namespace
}  // namespace vemble::test
