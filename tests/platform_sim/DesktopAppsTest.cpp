// Applications on the simulated desktop: launch and quit in event order, hides and unhides per
// profile, observation threads, sleep and wake renumbering, the private front-process calls,
// ⌘W to a process and opening applications.

#include <gtest/gtest.h>

#include <array>

#include "platform/Dispatch.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform_sim/DesktopFixture.h"

namespace vemble {
namespace {

using plat::AXElement;
using plat::AXError;
using plat::WsEvent;
using plat::sim::AppProfile;
using plat::sim::AppSpec;
using plat::sim::HideAnswer;
using plat::sim::WindowSpec;
using test::DesktopTest;
using test::inOrder;

class DesktopAppsTest : public DesktopTest {
 protected:
  // Records every workspace event the program receives, as "<event> <pid>" ("-" without one).
  void recordEvents(std::initializer_list<WsEvent> events) {
    // The tokens are kept in the fixture because an observation lasts no longer than its token.
    // Calls from several events land in one list, so their order relative to one another can be
    // checked.
    for (WsEvent e : events)
      tokens_.push_back(
          plat::workspaceEvents().observe(e, [this, e](const std::optional<plat::AppRef>& app) {
            EXPECT_TRUE(plat::mainLoop().isMainThread());
            events_.push_back(std::string(name(e)) + " " + (app ? std::to_string(app->pid) : "-"));
          }));
  }
  // An event without a case of its own reads as "other", so a test that records a new kind needs
  // to add its name here to tell it apart.
  static const char* name(WsEvent e) {
    switch (e) {
      case WsEvent::WillLaunch:
        return "willLaunch";
      case WsEvent::DidLaunch:
        return "didLaunch";
      case WsEvent::DidTerminate:
        return "didTerminate";
      case WsEvent::DidActivate:
        return "didActivate";
      case WsEvent::DidDeactivate:
        return "didDeactivate";
      case WsEvent::DidHide:
        return "didHide";
      case WsEvent::DidUnhide:
        return "didUnhide";
      case WsEvent::WillSleep:
        return "willSleep";
      case WsEvent::DidWake:
        return "didWake";
      default:
        return "other";
    }
  }
  std::string ev(WsEvent e, Pid pid) { return std::string(name(e)) + " " + std::to_string(pid); }

  // Declared before `tokens_` and so destroyed after it: the observations end while the list they
  // write to still exists.
  std::vector<std::string> events_;
  std::vector<plat::Token> tokens_;
};

TEST_F(DesktopAppsTest, LaunchAnnouncesWillDidAndFinishedInOrder) {
  recordEvents({WsEvent::WillLaunch, WsEvent::DidLaunch, WsEvent::DidActivate});
  AppSpec spec;
  spec.bundleID = "com.example.slowstart";
  spec.name = "SlowStart";
  // The delays follow one another. DidLaunch comes at 0.5 s, launching is finished at 0.5 + 1.0 =
  // 1.5 s, and the windows open 0.25 s after that, at 1.75 s. This is why there is still no window
  // at 1.5 s, although `windowsAfter` is the shortest of the three.
  spec.didLaunchAfter = 0.5;
  spec.finishedLaunchingAfter = 1.0;
  spec.activates = true;
  spec.windows = {WindowSpec{}};
  spec.windowsAfter = 0.25;
  Pid pid = desk().launch(spec);

  auto info = apps().byPid(pid);
  // The application can be looked up before DidLaunch is sent, with its paths built from the name.
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->finishedLaunching);
  EXPECT_EQ(info->bundlePath, "/Applications/SlowStart.app");
  EXPECT_EQ(info->executablePath, "/Applications/SlowStart.app/Contents/MacOS/SlowStart");
  // A new application goes to the end of the running list.
  EXPECT_EQ(apps().running().back().pid, pid);
  advance(0.5);
  EXPECT_EQ(events_,
            (std::vector<std::string>{ev(WsEvent::WillLaunch, pid), ev(WsEvent::DidLaunch, pid),
                                      ev(WsEvent::DidActivate, pid)}));
  EXPECT_FALSE(apps().byPid(pid)->finishedLaunching);
  advance(1.0);
  EXPECT_TRUE(apps().byPid(pid)->finishedLaunching);
  EXPECT_TRUE(desk().windowsOf(pid).empty());
  advance(0.25);
  EXPECT_EQ(desk().windowsOf(pid).size(), 1u);
}

TEST_F(DesktopAppsTest, QuitDestroysWindowsThenTerminatesAndHandsTheFrontOn) {
  Pid other = launch("com.example.other");
  open(other, "Other");
  // Puts `other` in front once before the quitter takes over, so that there is a definite
  // application for the front to return to.
  desk().activate(other);
  Pid app = launch("com.example.quitter");
  WindowID w = open(app, "Doc");
  desk().activate(app);
  advance(0);

  std::vector<std::string> order;
  auto o = ax().createObserver(app, [&](const AXElement&, std::string_view n) {
    order.push_back(std::string(n));
    // The quitting application still runs while its windows' destroy notices are handled.
    auto running = apps().byPid(app);
    ASSERT_TRUE(running);
    EXPECT_FALSE(running->terminated);
    EXPECT_TRUE(plat::processTable().info(app));
  });
  ax().addNotification(o.value, element(app, w), plat::ax::kUIElementDestroyed);
  ax().scheduleOnMain(o.value);
  recordEvents({WsEvent::DidTerminate, WsEvent::DidActivate, WsEvent::DidDeactivate});
  bool exited = false;
  // Watches the process itself, separately from the workspace event, so the test sees both ways in
  // which a quit is announced.
  auto watch = plat::processes().onExit(app, [&] { exited = true; });
  tokens_.push_back(std::move(watch));
  auto terminated = plat::workspaceEvents().observe(WsEvent::DidTerminate, [&](const auto& ref) {
    order.push_back("didTerminate");
    ASSERT_TRUE(ref);
    // The event brings its own snapshot of the application. By the time the quit has been handled
    // a lookup by pid finds nothing, so an observer has to take the bundle identifier from here.
    EXPECT_TRUE(ref->snapshot.terminated);
    EXPECT_EQ(ref->snapshot.bundleID, "com.example.quitter");
  });

  desk().quit(app);
  advance(0);
  EXPECT_EQ(order, (std::vector<std::string>{"AXUIElementDestroyed", "didTerminate"}));
  // The quitter loses the front before it terminates, and `other` receives it afterwards, so in
  // between no application has been announced as active.
  EXPECT_EQ(events_, (std::vector<std::string>{ev(WsEvent::DidDeactivate, app),
                                               ev(WsEvent::DidTerminate, app),
                                               ev(WsEvent::DidActivate, other)}));
  EXPECT_TRUE(exited);
  EXPECT_FALSE(plat::processTable().info(app));
  EXPECT_FALSE(apps().byPid(app));
  EXPECT_EQ(apps().frontmost()->pid, other);
  // The journal adds what the observers cannot show: the process leaves the process table after
  // the terminate event was sent.
  EXPECT_TRUE(
      inOrder(world().journal(), {{"desktop", "quit", "pid=" + std::to_string(app)},
                                  {"ax", "notify", "AXUIElementDestroyed"},
                                  {"desktop", "wsEvent", "didTerminate pid=" + std::to_string(app)},
                                  {"proc", "end", std::to_string(app)}}));
  // The observer was released with its application.
  EXPECT_NE(ax().addNotification(o.value, ax().application(app), plat::ax::kWindowCreated),
            AXError::Success);
}

TEST_F(DesktopAppsTest, ProcessEndingByItselfIsACrash) {
  Pid app = launch("com.example.fragile");
  open(app, "Doc");
  recordEvents({WsEvent::DidTerminate});
  // Ends the process in the process table, past the desktop's own quit. The desktop has to notice
  // by itself, remove the windows and still announce the end.
  world().processTable().end(app);
  advance(0);
  EXPECT_EQ(events_, (std::vector<std::string>{ev(WsEvent::DidTerminate, app)}));
  EXPECT_TRUE(desk().windowsOf(app).empty());
  EXPECT_EQ(world().journal().countOf({"desktop", "crash", "pid=" + std::to_string(app)}), 1u);
}

TEST_F(DesktopAppsTest, HideAndUnhideRequestsFollowTheHideProfile) {
  struct Case {
    const char* name;
    HideAnswer answer;
    bool hiddenAfterHide;
    std::vector<std::pair<double, bool>> hiddenAfterUnhide;  // (seconds after the request, hidden)
  };
  std::vector<Case> cases = {
      {"hides", HideAnswer::Hides, true, {{0, false}}},
      {"refuses", HideAnswer::Refuses, false, {{0, false}}},
      {"never unhides", HideAnswer::NeverUnhides, true, {{0, true}, {5, true}}},
      {"unhides late", HideAnswer::UnhidesLate, true, {{0, true}, {0.39, true}, {0.01, false}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppProfile p;
    p.hide = c.answer;
    // Set in all four cases, though it tells in the last one alone: the application that simply
    // hides is back at once in spite of it.
    p.unhideDelay = 0.4;
    Pid app = launch(std::string("com.example.") + c.name, p);
    WindowID w = open(app, "Doc");
    // True even for the application that refuses, so the result says that the request was passed
    // on and not that the application is hidden.
    EXPECT_TRUE(apps().hide(app));
    EXPECT_EQ(apps().byPid(app)->hidden, c.hiddenAfterHide);
    // The window server has to agree with the application's own flag: the window is on screen
    // exactly when the hide did not take.
    EXPECT_EQ(describe(w)->onScreen, !c.hiddenAfterHide);
    EXPECT_TRUE(apps().unhide(app));
    // The waits add up. The late case looks at 0, 0.39 and 0.40 s after the request, the last
    // being exactly the delay set above.
    for (auto [wait, hidden] : c.hiddenAfterUnhide) {
      advance(wait);
      EXPECT_EQ(apps().byPid(app)->hidden, hidden) << "after " << wait;
    }
    desk().quit(app);
  }
}

// The flags alone answer as the whole snapshot does, at every step of an application's life.
TEST_F(DesktopAppsTest, FlagsByPidAgreeWithTheSnapshot) {
  AppSpec slow;
  slow.bundleID = "com.example.slowflags";
  slow.name = "SlowFlags";
  slow.policy = plat::Policy::Accessory;
  slow.finishedLaunchingAfter = 1.0;
  Pid other = launch("com.example.otherflags");
  Pid app = desk().launch(slow);
  // Both applications are compared at each step, so a change of front is checked on the side that
  // gains it and on the side that loses it.
  auto agree = [&](const char* step) {
    SCOPED_TRACE(step);
    for (Pid pid : {app, other}) {
      std::optional<plat::AppInfo> info = apps().byPid(pid);
      std::optional<plat::AppFlags> flags = apps().flagsByPid(pid);
      // Both answers must be present or both missing before their fields are compared. After the
      // quit both are missing for `app`, and the loop goes on to the other.
      ASSERT_EQ(flags.has_value(), info.has_value());
      if (!info) continue;
      EXPECT_EQ(flags->policy, info->policy);
      EXPECT_EQ(flags->finishedLaunching, info->finishedLaunching);
      EXPECT_EQ(flags->terminated, info->terminated);
      EXPECT_EQ(flags->hidden, info->hidden);
      EXPECT_EQ(flags->active, info->active);
    }
  };
  agree("launching");
  // Goes past the 1 s that launching takes, so this step sees `finishedLaunching` after it has
  // changed.
  advance(1.5);
  agree("launched");
  open(app, "Doc");
  desk().activate(app);
  agree("active");
  apps().hide(app);
  advance(0.5);
  agree("hidden");
  apps().unhide(app);
  desk().activate(other);
  advance(0.5);
  agree("unhidden, the other in front");
  desk().quit(app);
  advance(1);
  agree("quit");
  EXPECT_FALSE(apps().flagsByPid(app));
}

// A list written over an earlier one, longer or shorter, with other texts in its strings, reads
// as the list made afresh.
TEST_F(DesktopAppsTest, RunningWrittenOverAnEarlierListReadsAsAFreshList) {
  // Compares by position, so the order has to match as well as the fields. The list made afresh is
  // taken inside, in the same state of the desktop as the reused one.
  auto same = [&](const std::vector<plat::AppInfo>& reused, const char* step) {
    SCOPED_TRACE(step);
    const std::vector<plat::AppInfo> fresh = apps().running();
    ASSERT_EQ(reused.size(), fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i) {
      const plat::AppInfo &r = reused[i], &f = fresh[i];
      EXPECT_EQ(r.pid, f.pid);
      EXPECT_EQ(r.bundleID, f.bundleID);
      EXPECT_EQ(r.name, f.name);
      EXPECT_EQ(r.bundlePath, f.bundlePath);
      EXPECT_EQ(r.executablePath, f.executablePath);
      EXPECT_EQ(r.policy, f.policy);
      EXPECT_EQ(r.finishedLaunching, f.finishedLaunching);
      EXPECT_EQ(r.terminated, f.terminated);
      EXPECT_EQ(r.hidden, f.hidden);
      EXPECT_EQ(r.active, f.active);
      EXPECT_EQ(r.launchDateWall, f.launchDateWall);
    }
  };
  std::vector<plat::AppInfo> list;
  apps().runningInto(list);
  same(list, "the first list");
  Pid longNamed = launch("com.example.an-application-with-a-long-bundle-identifier");
  AppSpec unnamed;
  // An application without a bundle identifier or name. Written over an entry that had them, it
  // must not keep the old texts.
  unnamed.bundleID.reset();
  unnamed.name.reset();
  unnamed.policy = plat::Policy::Accessory;
  Pid bare = desk().launch(unnamed);
  advance(0.5);
  apps().runningInto(list);
  same(list, "two more");
  // With this application gone, the unnamed one behind it moves up into its place in the list. The
  // entry that held the long identifier is then overwritten by one that has none, and the list
  // gets shorter at the same time.
  desk().quit(longNamed);
  advance(1);
  apps().hide(bare);
  advance(0.5);
  apps().runningInto(list);
  same(list, "one quit, one hidden");
}

TEST_F(DesktopAppsTest, UnhiddenWindowsComeOnScreenAfterTheApplicationsDelay) {
  AppProfile p;
  p.onScreenDelay = 0.1;
  Pid app = launch("com.example.lagging", p);
  WindowID w = open(app, "Doc");
  recordEvents({WsEvent::DidHide, WsEvent::DidUnhide});
  apps().hide(app);
  apps().unhide(app);
  EXPECT_FALSE(apps().byPid(app)->hidden);
  // The hidden flag and the DidUnhide event run ahead of the window server by the 0.1 s of the
  // profile. Code that reads the window list as soon as the event arrives still finds the window
  // off screen.
  EXPECT_FALSE(describe(w)->onScreen.value());
  advance(0.09);
  EXPECT_FALSE(describe(w)->onScreen.value());
  advance(0.01);
  EXPECT_TRUE(describe(w)->onScreen.value());
  EXPECT_EQ(events_,
            (std::vector<std::string>{ev(WsEvent::DidHide, app), ev(WsEvent::DidUnhide, app)}));
}

TEST_F(DesktopAppsTest, StoppedApplicationHandlesRequestsWhenItContinues) {
  Pid app = launch("com.example.frozen");
  open(app, "Doc");
  stop(app, true);
  // Both requests are accepted while the process is stopped and wait for it. After a second the
  // application is neither hidden nor gone.
  EXPECT_TRUE(apps().hide(app));
  EXPECT_TRUE(apps().terminate(app));
  advance(1.0);
  EXPECT_FALSE(apps().byPid(app)->hidden);
  EXPECT_TRUE(apps().byPid(app));
  stop(app, false);
  advance(0);
  EXPECT_FALSE(apps().byPid(app)) << "hidden, then quit, in the order asked";
  EXPECT_TRUE(inOrder(world().journal(), {{"desktop", "hidden", "pid=" + std::to_string(app)},
                                          {"desktop", "quit", "pid=" + std::to_string(app)}}));
}

TEST_F(DesktopAppsTest, ListAndApplicationObserversRunOffTheMainThread) {
  std::vector<std::pair<std::string, bool>> calls;
  // The last argument asks for a call right away, which comes on the caller's thread. Later calls
  // come from another thread, so one and the same callback has to cope with both.
  auto list = apps().observeList(
      [&] {
        calls.push_back({"list", plat::mainLoop().isMainThread()});
      },
      true);
  ASSERT_EQ(calls.size(), 1u) << "the initial call comes at once";
  EXPECT_TRUE(calls[0].second);

  Pid app = launch("com.example.menubar", {});
  desk().setPolicy(app, plat::Policy::Accessory);
  // Registered after the first change of policy, so just the change back to Regular is reported to
  // it.
  auto one = apps().observeApp(app, [&] {
    calls.push_back({"app", plat::mainLoop().isMainThread()});
  });
  desk().setPolicy(app, plat::Policy::Regular);
  advance(0);
  // The launch and the two policy changes together add one list call to the initial one; the
  // remaining entry is the application observer's.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], (std::pair<std::string, bool>{"list", false}));
  EXPECT_EQ(calls[2], (std::pair<std::string, bool>{"app", false}));

  // Dropping the token ends the list observation, so the quit adds no call. The application
  // observer is still held, and the quit does not call it either.
  list.reset();
  desk().quit(app);
  advance(0);
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(DesktopAppsTest, InjectedEventsMayLackTheirApplication) {
  recordEvents({WsEvent::DidActivate, WsEvent::DidHide});
  desk().injectWorkspaceEvent(WsEvent::DidActivate, std::nullopt);
  // A pid with an empty snapshot, for an application this test never launched: the event is passed
  // on as it is, without a lookup.
  desk().injectWorkspaceEvent(WsEvent::DidHide, plat::AppRef{4242, {}});
  advance(0);
  EXPECT_EQ(events_, (std::vector<std::string>{"didActivate -", "didHide 4242"}));
}

TEST_F(DesktopAppsTest, WakeRenumbersEveryOtherApplicationsWindow) {
  Pid app = launch("com.example.app");
  WindowID a = open(app, "A"), b = open(app, "B");
  AXElement ea = element(app, a);
  // The default renumbers the windows and keeps their elements. The variant with `true` further
  // down replaces the elements as well.
  desk().setRenumberOnWake(plat::sim::WakeRenumber{});
  recordEvents({WsEvent::WillSleep, WsEvent::DidWake});
  world().systemSleep(600);
  advance(0);
  EXPECT_EQ(events_, (std::vector<std::string>{"willSleep -", "didWake -"}));

  auto now = desk().windowsOf(app);
  ASSERT_EQ(now.size(), 2u);
  // The two counts add up to 0 when neither of the old numbers is left in the list.
  EXPECT_EQ(std::count(now.begin(), now.end(), a) + std::count(now.begin(), now.end(), b), 0);
  // Asking about numbers that no longer exist gives an empty answer and not a failed call.
  EXPECT_TRUE(ws().describe(std::vector<WindowID>{a, b})->empty());
  auto all = listed(plat::kListAll);
  for (WindowID n : now) EXPECT_NE(std::find(all.begin(), all.end(), n), all.end());
  // The kept element reads the new number.
  auto renumbered = ax().windowNumber(ea);
  ASSERT_TRUE(renumbered.ok());
  // The window opened last is listed first, so A, opened before B, stands at index 1. The title
  // check below confirms the match.
  EXPECT_EQ(renumbered.value, now[1]);
  ASSERT_TRUE(desk().window(now[1]));
  EXPECT_EQ(desk().window(now[1])->title, "A");

  // With new elements, the old ones are gone.
  desk().setRenumberOnWake(plat::sim::WakeRenumber{true});
  world().systemSleep(600);
  EXPECT_EQ(ax().windowNumber(ea).err, AXError::InvalidUIElement);
}

// Builds the 248-byte record that `postRecord` accepts. Byte 0x04 holds the length, 0xF8 = 248;
// byte 0x08 the sequence, 1 or 2; and the four bytes from 0x3C the window number, lowest first, so
// window 0x1234 is stored as 34 12 00 00. What is not set here has to stay zero, as the test below
// shows for the first and the last byte.
std::array<uint8_t, 248> focusRecord(WindowID window, uint8_t seq) {
  std::array<uint8_t, 248> r{};
  r[0x04] = 0xF8;
  r[0x08] = seq;
  for (size_t i = 0x20; i <= 0x2F; ++i) r[i] = 0xFF;
  r[0x3A] = 0x10;
  for (size_t i = 0; i < 4; ++i) r[0x3C + i] = static_cast<uint8_t>(window >> (8 * i));
  return r;
}

TEST_F(DesktopAppsTest, FocusRecordsAreValidatedByteForByte) {
  auto& front = plat::frontProcess();
  Pid finder = desk().finderPid();
  WindowID desktop = 0;
  // The Finder's desktop is told from its other windows by its level. Zero stands for not found,
  // which the assertion below rules out.
  for (auto& d : windowList(plat::kListOnScreenOnly))
    if (d.owner == finder && d.layer == ws().levelForKey(plat::LevelKey::DesktopIcon))
      desktop = *d.number;
  ASSERT_NE(desktop, 0u);
  plat::Psn psn;
  ASSERT_EQ(front.psnForPid(finder, &psn), 0);
  EXPECT_EQ(front.postRecord(psn, focusRecord(desktop, 1)), 0);
  EXPECT_EQ(front.postRecord(psn, focusRecord(desktop, 2)), 0);
  EXPECT_TRUE(inOrder(world().journal(),
                      {{"front", "postRecord", "win=" + std::to_string(desktop) + " seq=1"},
                       {"front", "postRecord", "win=" + std::to_string(desktop) + " seq=2"}}));

  struct Corrupt {
    const char* name;
    size_t at;
    uint8_t value;
  };
  // Each row spoils one byte of a fresh, valid record, so a refusal can have no other cause. 0xF7
  // is the last index of the 248 bytes.
  for (auto c : std::vector<Corrupt>{{"length byte", 0x04, 0xF7},
                                     {"sequence 3", 0x08, 3},
                                     {"sequence 0", 0x08, 0},
                                     {"mask byte", 0x2F, 0xFE},
                                     {"flag byte", 0x3A, 0x11},
                                     {"stray leading byte", 0x00, 1},
                                     {"stray trailing byte", 0xF7, 1}}) {
    SCOPED_TRACE(c.name);
    auto r = focusRecord(desktop, 1);
    r[c.at] = c.value;
    EXPECT_EQ(front.postRecord(psn, r), plat::sim::kFrontParamErr);
  }
  // One entry for each of the seven rows: a refused record is still written to the journal, marked
  // as invalid.
  EXPECT_EQ(world().journal().countOf({"front", "postRecord", "invalid"}), 7u);
}

TEST_F(DesktopAppsTest, SetFrontFocusesTheDesktopOrActivatesWithoutRaising) {
  auto& front = plat::frontProcess();
  Pid a = launch("com.example.a");
  WindowID a1 = open(a, "a1");
  Pid b = launch("com.example.b");
  WindowID b1 = open(b, "b1"), b2 = open(b, "b2");
  // b2 was opened last, so making b1 the focused window sets the two apart. If b1 is key later on,
  // the front call followed the application's main window and not its topmost one.
  desk().setFocusedWindow(b1);
  desk().activate(a);
  auto before = desk().zOrder();
  recordEvents({WsEvent::DidActivate});

  plat::Psn psn;
  ASSERT_EQ(front.psnForPid(b, &psn), 0);
  // Window 0 names no window: the application comes to the front, its main window becomes key and
  // the stacking order stays as it was.
  ASSERT_EQ(front.setFront(psn, 0, 0x400), 0);
  EXPECT_EQ(apps().frontmost()->pid, b);
  EXPECT_EQ(desk().zOrder(), before) << "nothing reordered";
  ASSERT_TRUE(desk().app(b));
  EXPECT_EQ(desk().app(b)->key, b1) << "its main window is key";
  ASSERT_FALSE(desk().activationOrder().empty());
  EXPECT_EQ(desk().activationOrder().front(), b);
  advance(0);
  EXPECT_EQ(events_, (std::vector<std::string>{ev(WsEvent::DidActivate, b)}));

  Pid finder = desk().finderPid();
  ASSERT_FALSE(desk().windowsOf(finder).empty());
  WindowID desktop = desk().windowsOf(finder).front();
  ASSERT_EQ(front.psnForPid(finder, &psn), 0);
  // Naming a window makes that very one key, here the desktop, again without any reordering.
  EXPECT_EQ(front.setFront(psn, desktop, 0x200), 0);
  EXPECT_EQ(apps().frontmost()->pid, finder);
  ASSERT_TRUE(desk().app(finder));
  EXPECT_EQ(desk().app(finder)->key, desktop);
  // The desktop is key, yet accessibility reports no focused window for the Finder, so the two
  // sources can disagree.
  EXPECT_EQ(ax().copy(ax().application(finder), plat::ax::kFocusedWindow).err, AXError::NoValue);
  EXPECT_EQ(desk().zOrder(), before);
  EXPECT_EQ(front.setFront(psn, a1, 0x200), plat::sim::kFrontParamErr) << "not its window";

  // Makes the set-front call unavailable. A caller can ask with `hasSetFront`, and a call made
  // regardless returns an error.
  desk().setFrontProcessSymbols(true, false, true);
  EXPECT_FALSE(front.hasSetFront());
  EXPECT_NE(front.setFront(psn, 0, 0x400), 0);
  (void)b2;
}

TEST_F(DesktopAppsTest, CommandWClosesTheKeyWindowWhenTheCloseButtonIsDisabled) {
  Pid app = launch("com.example.stuck");
  WindowSpec locked;
  locked.title = "Locked";
  locked.closeEnabled = false;
  WindowID target = desk().openWindow(app, locked);
  WindowID other = open(app, "Other");
  auto button = std::get<AXElement>(ax().copy(element(app, target), plat::ax::kCloseButton).value);
  EXPECT_EQ(std::get<bool>(ax().copy(button, plat::ax::kEnabled).value), false);
  // Success means that the press was delivered. Since the window may stay open, a caller has to
  // look at the window itself to know the outcome.
  EXPECT_EQ(ax().perform(button, plat::ax::kPress), AXError::Success);
  EXPECT_TRUE(desk().window(target)) << "a disabled button does nothing";

  // Anything but exactly ⌘ does nothing.
  ws().postKeyToPid(app, 13, 0x100000 | 0x20000, true);
  // The last argument tells key-down from key-up. The full pair is sent here, so the extra
  // modifier alone is what prevents the close.
  ws().postKeyToPid(app, 13, 0x100000 | 0x20000, false);
  EXPECT_TRUE(desk().window(other));

  // The key window closes, which need not be the window the caller meant.
  ax().set(element(app, target), plat::ax::kMain, true);
  // Setting the main attribute on the locked window is what makes it key, and so the one that ⌘W
  // closes although its button is disabled.
  ws().postKeyToPid(app, 13, 0x100000, true);
  EXPECT_TRUE(desk().window(target)) << "only on the key-up";
  ws().postKeyToPid(app, 13, 0x100000, false);
  EXPECT_FALSE(desk().window(target));
  EXPECT_TRUE(desk().window(other));
  // The down and the up of the exact ⌘W. The earlier pair carries different flags and is not
  // counted.
  EXPECT_EQ(world().journal().countOf({"ws", "postKey", "key=13 flags=0x100000"}), 2u);
}

TEST_F(DesktopAppsTest, OpenLaunchesOrFindsTheApplicationLater) {
  AppSpec mail;
  mail.bundleID = "com.example.mail";
  mail.name = "Mail";
  mail.infoPlist.set("LSUIElement", "1");
  mail.iconTag = "mail-icon";
  desk().installApp(mail);
  EXPECT_EQ(apps().locate("com.example.mail"), "/Applications/Mail.app");
  EXPECT_EQ(apps().infoPlist("/Applications/Mail.app", "LSUIElement"), Value("1"));
  EXPECT_EQ(apps().displayName("/Applications/Mail.app"), "Mail");
  // This application was not installed, so the name comes from the path, without the trailing
  // slash and the extension.
  EXPECT_EQ(apps().displayName("/Applications/Other Thing.app/"), "Other Thing");
  EXPECT_EQ(apps().iconForFile("/Applications/Mail.app")->tag, "mail-icon");

  std::vector<std::pair<std::optional<Pid>, std::optional<std::string>>> answers;
  // Starts as true so that the false checked below can have come from the callback alone.
  bool onMain = true;
  auto done = [&](std::optional<Pid> pid, std::optional<std::string> error) {
    onMain = plat::mainLoop().isMainThread();
    answers.push_back({pid, error});
  };
  desk().setOpenLatency(0.3);
  plat::OpenConfig config;
  config.activates = false;
  apps().open("/Applications/Mail.app", config, done);
  // Together with the next 0.01 s this reaches the latency of 0.3 s exactly: the answer is still
  // missing just before and there on time.
  advance(0.29);
  EXPECT_TRUE(answers.empty());
  advance(0.01);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(onMain);
  ASSERT_TRUE(answers[0].first);
  Pid mailPid = *answers[0].first;
  EXPECT_EQ(apps().byBundleID("com.example.mail").size(), 1u);
  EXPECT_EQ(apps().icon(mailPid)->tag, "mail-icon");

  apps().open("/Applications/Mail.app", config, done);
  // The configuration is reused, so `newInstance` stays set for the two opens that fail further
  // down.
  config.newInstance = true;
  apps().open("/Applications/Mail.app", config, done);
  advance(0.3);
  // Set after the two opens before it have been answered, so it can affect just the later ones.
  desk().setOpenFails("/Applications/Mail.app", "Launch refused");
  apps().open("/Applications/Mail.app", config, done);
  apps().open("/Applications/Nowhere.app", config, done);
  advance(0.3);
  // In the order asked: the first launch, the running instance found again, a second instance, the
  // refusal and the missing application.
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[1].first, mailPid) << "already running";
  EXPECT_NE(answers[2].first, mailPid) << "a new instance";
  // A missing pid would differ from `mailPid` as well, so the count of two is what proves that
  // another instance runs.
  EXPECT_EQ(apps().byBundleID("com.example.mail").size(), 2u);
  EXPECT_EQ(answers[3].second, "Launch refused");
  EXPECT_FALSE(answers[4].first);
  EXPECT_TRUE(answers[4].second);
}

TEST_F(DesktopAppsTest, OwnApplicationTracksActivationAndWindowCloses) {
  auto& self = apps().self();
  EXPECT_EQ(self.pid(), plat::processTable().selfPid());
  EXPECT_EQ(self.bundleID(), "com.vemble.app");
  EXPECT_EQ(self.version(), "1");
  EXPECT_EQ(self.policy(), plat::Policy::Accessory);
  std::vector<std::string> seen;
  // The three tokens are held to the end of the test, and `seen` is declared before them so that
  // it outlives the observations.
  auto t1 =
      plat::appEvents().observe(plat::AppEvent::BecameActive, [&] { seen.push_back("became"); });
  auto t2 = plat::appEvents().observe(plat::AppEvent::ResignedActive,
                                      [&] { seen.push_back("resigned"); });
  auto t3 = plat::appEvents().observe(plat::AppEvent::AnyWindowWillClose,
                                      [&] { seen.push_back("close"); });

  self.activate(true);
  EXPECT_TRUE(self.isActive());
  WindowID settings = open(self.pid(), "Settings");
  desk().closeWindow(settings);
  // Putting the Finder in front is what makes the program resign, which gives the last entry
  // expected below.
  desk().activate(desk().finderPid());
  advance(0);
  EXPECT_EQ(seen, (std::vector<std::string>{"became", "close", "resigned"}));
  // The change goes through the program's own object and is read back through the list of
  // applications, so both have to show the same state.
  self.setPolicy(plat::Policy::Regular);
  EXPECT_EQ(apps().byPid(self.pid())->policy, plat::Policy::Regular);
}

}  // namespace
}  // namespace vemble
