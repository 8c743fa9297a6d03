// Accessibility over the simulated desktop: what calls cost, observers and their delivery,
// element identity, and the per-application quirks.

#include <gtest/gtest.h>

#include "platform/Dispatch.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform_sim/DesktopFixture.h"

namespace vemble {
namespace {

using plat::AXElement;
using plat::AXError;
using plat::AXValue;
using plat::sim::AppProfile;
using plat::sim::WindowSpec;
using test::DesktopTest;

// A notification as the program's observer callback saw it.
struct Seen {
  std::string name;
  AXElement element;
  bool onMain;
  plat::Mode mode;
};

class DesktopAXTest : public DesktopTest {
 protected:
  // An observer of the application, scheduled on the main loop, recording what reaches it.
  plat::ObserverRef observe(Pid pid, std::vector<Seen>& seen) {
    // The callback holds a reference to `seen`, so the vector has to outlive the deliveries.
    // Thread and loop mode are read inside the callback, and so describe the moment of delivery
    // and not that of the change.
    auto o = ax().createObserver(pid, [&seen](const AXElement& e, std::string_view name) {
      seen.push_back(
          {std::string(name), e, plat::mainLoop().isMainThread(), plat::mainLoop().mode()});
    });
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(o.ok());
    ax().scheduleOnMain(o.value);
    return o.value;
  }
  static std::vector<std::string> names(const std::vector<Seen>& seen) {
    std::vector<std::string> out;
    for (auto& s : seen) out.push_back(s.name);
    return out;
  }
  // Virtual seconds one copy of "AXWindows" takes on this thread, with its error.
  std::pair<double, AXError> timedCopy(const AXElement& e) {
    // The clock is virtual, so the difference is the time the call itself used up, free of the
    // real speed of the machine.
    double t0 = now();
    auto r = ax().copy(e, plat::ax::kWindows);
    return {now() - t0, r.err};
  }
};

TEST_F(DesktopAXTest, CallCostsFollowLatencyHangsStopsAndTimeouts) {
  struct Case {
    const char* name;
    AppProfile profile;
    bool stopped;
    std::optional<double> globalTimeout;  // set on the system-wide element first
    double cost;
    AXError err;
  };
  AppProfile slow, hung, slower;
  slow.axLatency = 0.3;
  hung.hung = true;
  slower.axLatency = 2.0;
  // A call costs the smaller of the latency and the time-out. 0.3 s under a limit of 1 s is
  // answered at 0.3; 2 s under the same limit fails at 1. A hung or stopped process uses up the
  // whole limit.
  std::vector<Case> cases = {
      {"answers at once", {}, false, {}, 0.0, AXError::Success},
      {"slow answers after its latency", slow, false, 1.0, 0.3, AXError::Success},
      {"hung costs the default time-out", hung, false, {}, 6.0, AXError::CannotComplete},
      {"hung costs the global time-out", hung, false, 1.0, 1.0, AXError::CannotComplete},
      {"stopped costs the global time-out", {}, true, 1.0, 1.0, AXError::CannotComplete},
      {"slower than the time-out fails at it", slower, false, 1.0, 1.0, AXError::CannotComplete},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Zero puts the default time-out back. The setting is global, so without this the 1 s of the
    // slow case would carry over into the next one, which expects the default of 6 s.
    ax().setMessagingTimeout(ax().systemWide(), c.globalTimeout.value_or(0));
    Pid app = launch("com.example.app", c.profile);
    open(app, "Doc");
    if (c.stopped) stop(app, true);
    auto [cost, err] = timedCopy(ax().application(app));
    // Virtual times are sums of doubles, hence a tolerance and not equality.
    EXPECT_NEAR(cost, c.cost, 1e-9);
    EXPECT_EQ(err, c.err);
    if (c.stopped) stop(app, false);
    desk().quit(app);
  }
}

TEST_F(DesktopAXTest, TimeoutSetOnAnApplicationElementAppliesToThatElementAndWhatItHandsOut) {
  AppProfile hung;
  hung.hung = true;
  Pid app = launch("com.example.settings");
  WindowID w = open(app, "Settings");
  ax().setMessagingTimeout(ax().systemWide(), 1.0);
  auto own = ax().application(app);
  ax().setMessagingTimeout(own, 0.5);
  // Copied while the application still answers; it is made to hang further down. The window
  // element found here takes on the 0.5 s that was set on `own`.
  auto windows = ax().copy(own, plat::ax::kWindows);
  ASSERT_TRUE(windows.ok());
  AXElement window = std::get<std::vector<AXElement>>(windows.value).front();

  desk().setProfile(app, hung);
  // Two elements for the same application wait differently: `own` has its 0.5 s, while a fresh one
  // falls back to the global 1 s. The time-out therefore belongs to the element and not to the
  // process.
  EXPECT_NEAR(timedCopy(own).first, 0.5, 1e-9);
  EXPECT_NEAR(timedCopy(ax().application(app)).first, 1.0, 1e-9);
  double t0 = now();
  EXPECT_EQ(ax().windowNumber(window).err, AXError::CannotComplete);
  EXPECT_NEAR(now() - t0, 0.5, 1e-9) << "copied through an element with 0.5 s";
  (void)w;
}

TEST_F(DesktopAXTest, ProcessStoppingDuringACallLeavesItUnanswered) {
  AppProfile slow;
  slow.axLatency = 0.4;
  Pid app = launch("com.example.app", slow);
  WindowID w = open(app, "Doc");
  ax().setMessagingTimeout(ax().systemWide(), 1.0);
  // Looked up before the stop is scheduled, so that any time the lookup takes does not eat into
  // the 0.2 s.
  auto e = element(app, w);
  // The call below moves virtual time forward, which lets this run in the middle of it. The answer
  // was due at 0.4 s, but the process stops at 0.2 s, so the caller waits out the full 1 s.
  world().after(0.2, [&] { stop(app, true); });
  double t0 = now();
  EXPECT_EQ(ax().set(e, plat::ax::kPosition, Point{5, 5}), AXError::CannotComplete);
  EXPECT_NEAR(now() - t0, 1.0, 1e-9);
  ASSERT_TRUE(desk().window(w));
  EXPECT_EQ(desk().window(w)->frame.origin(), (Point{100, 100}))
      << "an unanswered set applies nothing";
}

TEST_F(DesktopAXTest, ObserversDeliverOnTheMainThreadInTheDefaultModeOnly) {
  Pid app = launch("com.example.app");
  WindowID w = open(app, "Doc");
  std::vector<Seen> seen;
  auto o = observe(app, seen);
  ASSERT_EQ(ax().addNotification(o, element(app, w), plat::ax::kWindowMoved), AXError::Success);

  // A move while a menu tracks the mouse: held until the loop runs in the default mode again.
  world().after(0.25, [&] { desk().moveWindow(w, {300, 300}); });
  // The move falls at 0.25 s, well inside this second of event tracking, so an empty `seen` means
  // the notice was held back and not that nothing had happened yet.
  plat::mainLoop().runFor(1.0, plat::Mode::EventTracking);
  EXPECT_TRUE(seen.empty());
  // The same from a queue: delivered on the main thread, never on the queue's.
  auto queue = plat::dispatch().serial("com.example.mover", plat::Qos::Default);
  queue->async([&] { desk().moveWindow(w, {400, 300}); });
  advance(0.1);
  // The held notice and the one from the queue both arrive during the advance above, the first
  // time the loop runs in the default mode.
  ASSERT_EQ(seen.size(), 2u);
  for (auto& s : seen) {
    EXPECT_EQ(s.name, "AXWindowMoved");
    EXPECT_TRUE(s.onMain);
    EXPECT_EQ(s.mode, plat::Mode::Default);
    EXPECT_EQ(s.element, element(app, w));
  }

  // An observer that is not on the main loop hears nothing.
  ax().unscheduleFromMain(o);
  // The notification is still registered; just the schedule was taken away, and that alone is
  // enough to silence the observer.
  desk().moveWindow(w, {10, 10});
  advance(0.1);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(DesktopAXTest, EveryChangeIsReportedInOrder) {
  Pid app = launch("com.example.app");
  std::vector<Seen> seen;
  auto o = observe(app, seen);
  auto appElement = ax().application(app);
  ASSERT_EQ(ax().addNotification(o, appElement, plat::ax::kWindowCreated), AXError::Success);
  ASSERT_EQ(ax().addNotification(o, appElement, plat::ax::kFocusedWindowChanged), AXError::Success);
  EXPECT_FALSE(ax().application(app) == appElement) << "a fresh element per call";
  EXPECT_EQ(ax().addNotification(o, ax().application(app), plat::ax::kWindowCreated),
            AXError::NotificationAlreadyRegistered)
      << "application elements are fresh, but a notification is registered once per application";

  WindowID first = open(app, "First");
  auto e = element(app, first);
  // Registered on the first window's element alone, which is why closing the second window adds no
  // AXUIElementDestroyed to the list below.
  for (auto n : {plat::ax::kUIElementDestroyed, plat::ax::kWindowMoved, plat::ax::kWindowResized,
                 plat::ax::kTitleChanged})
    ASSERT_EQ(ax().addNotification(o, e, n), AXError::Success);
  desk().moveWindow(first, {10, 20});
  desk().resizeWindow(first, {500, 400});
  // The origin goes from {10, 20} to {0, 30} and the width from 500 to 600, so this one call
  // reports a move and then a resize.
  desk().setWindowFrame(first, {0, 30, 600, 400});
  desk().retitle(first, "Renamed");
  WindowID second = open(app, "Second");
  desk().closeWindow(second);
  desk().closeWindow(first);
  // Lets pending deliveries run without moving the clock.
  advance(0);

  // By cause: a created and a focused notice for the first window; the move, the resize, the pair
  // from the frame change and the title; created and focused for the second window; focus
  // returning as it closes; then the destruction of the first. Closing the last window reports no
  // change of focus.
  EXPECT_EQ(names(seen),
            (std::vector<std::string>{"AXWindowCreated", "AXFocusedWindowChanged", "AXWindowMoved",
                                      "AXWindowResized", "AXWindowMoved", "AXWindowResized",
                                      "AXTitleChanged", "AXWindowCreated", "AXFocusedWindowChanged",
                                      "AXFocusedWindowChanged", "AXUIElementDestroyed"}));
  // Stops the test here on a wrong count, since the checks below index into `seen`.
  ASSERT_EQ(seen.size(), 11u);
  EXPECT_EQ(seen[0].element, e);
  // The destroyed element still equals the handle the program kept, though nothing reads on it.
  EXPECT_EQ(seen.back().element, e);
  EXPECT_EQ(ax().copy(e, plat::ax::kTitle).err, AXError::InvalidUIElement);
  // The process number can still be had from a dead element, unlike its attributes.
  EXPECT_EQ(ax().pid(e).value, app);
  // Focus went back to the first window when the second closed.
  EXPECT_EQ(seen[9].element, e);
}

TEST_F(DesktopAXTest, ObserversOfAnApplicationThatIsNotReadyFailTheirAdds) {
  AppProfile late;
  late.observerNotReadyAttempts = 2;
  Pid app = launch("com.example.late", late);
  // Refusals are counted per attempt and not per add. Both adds of one round fail together, and
  // the third round succeeds; had each add counted, the first round alone would have used up the
  // two refusals.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    auto o = ax().createObserver(app, [](const AXElement&, std::string_view) {});
    ASSERT_TRUE(o.ok());
    AXError created =
        ax().addNotification(o.value, ax().application(app), plat::ax::kWindowCreated);
    AXError focused =
        ax().addNotification(o.value, ax().application(app), plat::ax::kFocusedWindowChanged);
    AXError want = attempt <= 2 ? AXError::CannotComplete : AXError::Success;
    EXPECT_EQ(created, want);
    EXPECT_EQ(focused, want);
  }
}

TEST_F(DesktopAXTest, TabMergeDestroysTheElementWhileTheWindowStaysListed) {
  Pid app = launch("com.example.browser");
  WindowID w = open(app, "Tabs");
  AXElement before = element(app, w);
  // The handle a program would have stored before the merge. It is compared with the destroyed
  // element below, and then with the new one.
  AXElement kept = before;
  std::vector<Seen> seen;
  auto o = observe(app, seen);
  ax().addNotification(o, before, plat::ax::kUIElementDestroyed);

  // The window keeps its number while its element is replaced. Code that tracks elements sees a
  // destruction here, though the window itself is still open.
  desk().mergeTab(w);
  advance(0);
  ASSERT_EQ(names(seen), (std::vector<std::string>{"AXUIElementDestroyed"}));
  EXPECT_EQ(seen[0].element, kept);
  EXPECT_EQ(ax().copy(kept, plat::ax::kTitle).err, AXError::InvalidUIElement);
  EXPECT_EQ(ax().windowNumber(kept).err, AXError::InvalidUIElement);
  auto all = listed(plat::kListAll);
  EXPECT_NE(std::find(all.begin(), all.end(), w), all.end()) << "the window server still lists it";
  // Looking up the same window number again gives a different element with the title unchanged, so
  // a program can pick the window up again by its number.
  AXElement after = element(app, w);
  EXPECT_FALSE(after == kept);
  EXPECT_EQ(std::get<std::string>(ax().copy(after, plat::ax::kTitle).value), "Tabs");
}

TEST_F(DesktopAXTest, ApplicationsQuirksShowInTheirWindowLists) {
  AppProfile blind, childrenOnly, unreadable;
  blind.axBlind = true;
  childrenOnly.windowsOnlyAsChildren = true;
  unreadable.windowNumbersUnreadable = true;

  Pid b = launch("com.example.blind", blind);
  WindowID bw = open(b, "Canvas", {100, 100, 300, 200});
  EXPECT_TRUE(axList(b).empty());
  EXPECT_TRUE(axList(b, plat::ax::kChildren).empty());
  // To the window server this is an ordinary window, on screen in layer 0, so the empty lists
  // above come from the application's accessibility side alone.
  EXPECT_EQ(describe(bw)->layer, 0);
  EXPECT_TRUE(describe(bw)->onScreen.value());

  Pid c = launch("com.example.children", childrenOnly);
  WindowID cw = open(c, "Doc");
  // Copied directly so that the error can be seen too: the call succeeds with an empty list, which
  // a caller could mistake for an application without windows.
  auto windows = ax().copy(ax().application(c), plat::ax::kWindows);
  ASSERT_TRUE(windows.ok());
  EXPECT_TRUE(std::get<std::vector<AXElement>>(windows.value).empty());
  auto children = axList(c, plat::ax::kChildren);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(std::get<std::string>(ax().copy(children[0], plat::ax::kRole).value), "AXWindow");
  EXPECT_EQ(ax().windowNumber(children[0]).value, cw);

  Pid u = launch("com.example.unreadable", unreadable);
  open(u, "Doc");
  ASSERT_EQ(axList(u).size(), 1u);
  // The element is listed and alive, and just its number cannot be read: Failure here, as against
  // InvalidUIElement for a destroyed one.
  EXPECT_EQ(ax().windowNumber(axList(u)[0]).err, AXError::Failure);

  // One window of an ordinary application can also hide its number.
  Pid n = launch("com.example.normal");
  // The same quirk set on one window and not through the profile of the whole application.
  WindowSpec hidden;
  hidden.numberReadable = false;
  desk().openWindow(n, hidden);
  ASSERT_FALSE(axList(n).empty());
  EXPECT_EQ(ax().windowNumber(axList(n)[0]).err, AXError::Failure);
}

TEST_F(DesktopAXTest, LateTrackableWindowReadsAnUnknownSubroleUntilReady) {
  AppProfile late;
  late.trackableAfter = 0.2;
  Pid app = launch("com.example.late", late);
  WindowID w = open(app, "Doc");
  auto e = element(app, w);
  // Reads through the same element each time, so the change shows up on a handle obtained before
  // the window was ready.
  auto subrole = [&] { return std::get<std::string>(ax().copy(e, plat::ax::kSubrole).value); };
  EXPECT_EQ(subrole(), "AXUnknown");
  advance(0.15);
  EXPECT_EQ(subrole(), "AXUnknown");
  // Brings the total to 0.15 + 0.05 = 0.2 s, exactly the delay, at which the window already counts
  // as ready.
  advance(0.05);
  EXPECT_EQ(subrole(), "AXStandardWindow");
}

TEST_F(DesktopAXTest, CopyManyHoldsErrorsInPlace) {
  Pid app = launch("com.example.app");
  WindowID w = open(app, "Doc", {10, 20, 300, 200});
  std::vector<std::string_view> attributes = {
      plat::ax::kPosition, plat::ax::kSize,       plat::ax::kMinimized, plat::ax::kFullScreen,
      plat::ax::kTitle,    plat::ax::kIdentifier, "AXNoSuchAttribute"};
  auto e = element(app, w);
  // The call succeeds as a whole even if single attributes fail. Each result stands at the place
  // of its attribute, with an error as the value where there is none: NoValue for a known
  // attribute that is empty, AttributeUnsupported for an unknown name.
  auto r = ax().copyMany(e, attributes);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value.size(), 7u);
  EXPECT_EQ(r.value[0], AXValue(Point{10, 20}));
  EXPECT_EQ(r.value[1], AXValue(Size{300, 200}));
  EXPECT_EQ(r.value[2], AXValue(false));
  EXPECT_EQ(r.value[3], AXValue(false));
  EXPECT_EQ(r.value[4], AXValue(std::string("Doc")));
  EXPECT_EQ(r.value[5], AXValue(AXError::NoValue));
  EXPECT_EQ(r.value[6], AXValue(AXError::AttributeUnsupported));

  AppProfile hung;
  hung.hung = true;
  // An application that does not answer fails the call as a whole, and not as seven errors in
  // place.
  desk().setProfile(app, hung);
  ax().setMessagingTimeout(ax().systemWide(), 1.0);
  EXPECT_EQ(ax().copyMany(e, attributes).err, AXError::CannotComplete);
}

TEST_F(DesktopAXTest, ButtonsCloseAndMinimiseAndAnUntrustedProcessIsRefused) {
  Pid app = launch("com.example.app");
  WindowID a = open(app, "A"), b = open(app, "B");
  auto close = ax().copy(element(app, a), plat::ax::kCloseButton);
  ASSERT_TRUE(close.ok());
  AXElement closeA = std::get<AXElement>(close.value);
  EXPECT_EQ(std::get<bool>(ax().copy(closeA, plat::ax::kEnabled).value), true);
  auto minimise = std::get<AXElement>(ax().copy(element(app, b), plat::ax::kMinimizeButton).value);
  EXPECT_EQ(ax().perform(minimise, plat::ax::kPress), AXError::Success);
  // A minimised window still exists, whereas the closed one below can no longer be found.
  ASSERT_TRUE(desk().window(b));
  EXPECT_TRUE(desk().window(b)->minimized);
  EXPECT_EQ(ax().perform(closeA, plat::ax::kPress), AXError::Success);
  EXPECT_FALSE(desk().window(a));
  // The button's element outlives its window as a handle, and a press on it reports the loss
  // instead of reaching another window.
  EXPECT_EQ(ax().perform(closeA, plat::ax::kPress), AXError::InvalidUIElement);

  // Without trust even creating an observer is refused, and the error differs from that of an
  // application that does not answer.
  desk().setTrusted(false);
  EXPECT_FALSE(ax().processTrusted());
  EXPECT_EQ(ax().copy(ax().application(app), plat::ax::kWindows).err, AXError::APIDisabled);
  EXPECT_EQ(ax().createObserver(app, [](const AXElement&, std::string_view) {}).err,
            AXError::APIDisabled);
  // 1.9 s and then 0.1 s stop just short of the moment trust arrives and exactly on it.
  desk().grantTrustAfter(2.0);
  advance(1.9);
  EXPECT_FALSE(ax().processTrusted());
  advance(0.1);
  EXPECT_TRUE(ax().processTrusted());
}

TEST_F(DesktopAXTest, ElementAtAPointNamesTheWindowOrTheApplication) {
  Pid app = launch("com.example.app");
  WindowID w = open(app, "Doc", {100, 100, 400, 300});
  auto hit = ax().elementAt(150, 150);
  ASSERT_TRUE(hit.ok());
  EXPECT_EQ(*hit.value, element(app, w));
  // The Dock's window answers as the Dock application.
  ASSERT_FALSE(desk().windowsOf(desk().dockPid()).empty());
  ASSERT_TRUE(desk().window(desk().windowsOf(desk().dockPid()).front()));
  // The middle of the Dock's frame is taken from the simulation, so the test does not depend on
  // where the Dock is placed.
  Rect dock = desk().window(desk().windowsOf(desk().dockPid()).front())->frame;
  auto onDock = ax().elementAt(static_cast<float>(dock.midX()), static_cast<float>(dock.midY()));
  ASSERT_TRUE(onDock.ok());
  EXPECT_EQ(ax().pid(*onDock.value).value, desk().dockPid());
  EXPECT_EQ(ax().elementAt(-500, -500).err, AXError::NoValue);
}

TEST_F(DesktopAXTest, PulledBackWindowReturnsAfterTheDelayAndReportsTheMove) {
  AppProfile stubborn;
  stubborn.pullsBackAfter = 0.5;
  Pid app = launch("com.example.stubborn", stubborn);
  WindowID w = open(app, "Doc");
  auto e = element(app, w);
  std::vector<Seen> seen;
  auto o = observe(app, seen);
  ax().addNotification(o, e, plat::ax::kWindowMoved);

  // Applied at once and undone 0.5 s later by the application. A check right after the set would
  // take the move for a lasting one; the advances of 0.4 and 0.1 s look on both sides of the
  // return.
  ax().set(e, plat::ax::kPosition, Point{1439, 899});
  advance(0.4);
  ASSERT_TRUE(desk().window(w));
  EXPECT_EQ(desk().window(w)->frame.origin(), (Point{1439, 899}));
  advance(0.1);
  EXPECT_EQ(desk().window(w)->frame.origin(), (Point{100, 100}));
  // The second notice is the application's own move back. It carries the same name as the first,
  // so a listener has to read the frame to tell them apart.
  EXPECT_EQ(names(seen), (std::vector<std::string>{"AXWindowMoved", "AXWindowMoved"}));

  // A stopped process moves nothing until it continues.
  ax().set(e, plat::ax::kPosition, Point{1439, 899});
  stop(app, true);
  advance(2.0);
  EXPECT_EQ(desk().window(w)->frame.origin(), (Point{1439, 899}));
  // The return was due long ago, at 0.5 s of the 2 s spent stopped, and happens as the process
  // continues, with no further advance.
  stop(app, false);
  EXPECT_EQ(desk().window(w)->frame.origin(), (Point{100, 100}));
}

}  // namespace
}  // namespace vemble

namespace vemble {
namespace {

class DesktopItemsTest : public test::DesktopTest {
 protected:
  std::vector<AXElement> children(const AXElement& e) {
    auto r = ax().copy(e, plat::ax::kChildren);
    EXPECT_TRUE(r.ok());
    // Null if the value has another type, for instance after a failed copy. The caller then gets
    // an empty list next to the failure already recorded.
    auto* list = std::get_if<std::vector<AXElement>>(&r.value);
    return list ? *list : std::vector<AXElement>{};
  }
  // Reads plain strings and URLs alike as text. An error and a value of any other type both come
  // back as nothing, so a comparison with the expected text fails in either case.
  std::optional<std::string> text(const AXElement& e, std::string_view attr) {
    auto r = ax().copy(e, attr);
    if (!r.ok()) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&r.value)) return *s;
    if (auto* u = std::get_if<plat::Url>(&r.value)) return u->text;
    return std::nullopt;
  }
};

TEST_F(DesktopItemsTest, TheDockListsATilePerRegularApplicationAndAnswersAtItsPoints) {
  Pid editor = launch("com.example.editor");
  plat::sim::AppSpec helper = appSpec("com.example.helper");
  helper.policy = plat::Policy::Accessory;
  desk().launch(helper);
  advance(0);
  // The Dock application has a list as its first child, and the tiles are the children of that
  // list.
  auto dock = children(ax().application(desk().dockPid()));
  ASSERT_FALSE(dock.empty());
  EXPECT_EQ(text(dock[0], plat::ax::kRole), "AXList");
  auto tiles = children(dock[0]);
  ASSERT_EQ(tiles.size(), 2u) << "the Finder and the editor; not the accessory helper";
  EXPECT_EQ(text(tiles[1], plat::ax::kTitle), "editor");
  EXPECT_EQ(text(tiles[1], plat::ax::kURL), "file:///Applications/editor.app/");

  // The simulation's own view of the Dock, used to learn where the editor's tile is before asking
  // accessibility what lies at that point.
  auto listed = desk().dockTiles();
  ASSERT_TRUE(listed && listed->tiles.size() == 2u);
  EXPECT_EQ(listed->tiles[1].pid, editor);
  Rect t = listed->tiles[1].frame;
  EXPECT_TRUE(listed->frame.contains(t.center()));
  auto hit = ax().elementAt(static_cast<float>(t.midX()), static_cast<float>(t.midY()));
  ASSERT_TRUE(hit.ok() && hit.value);
  EXPECT_EQ(hit.value->pid(), desk().dockPid());
  EXPECT_EQ(text(*hit.value, plat::ax::kURL), "file:///Applications/editor.app/");
  // Past the last tile, still on the list.
  auto past = ax().elementAt(static_cast<float>(t.maxX() + 10), static_cast<float>(t.midY()));
  // The point lies 10 past the right edge of the last tile, where the answer is the surrounding
  // list and not the nearest tile.
  ASSERT_TRUE(past.ok() && past.value);
  EXPECT_EQ(text(*past.value, plat::ax::kRole), "AXList");
}

TEST_F(DesktopItemsTest, AWindowListsItsTextsAfterItsButtonsUntilItCloses) {
  Pid app = launch("com.example.app");
  WindowSpec spec;
  plat::sim::AXItemSpec group;
  group.role = "AXGroup";
  plat::sim::AXItemSpec line;
  // No role is set on this item, and it reads as AXStaticText below, so that is the default.
  line.value = "Hello";
  group.children.push_back(line);
  spec.content = {group};
  WindowID w = open(app, spec);
  auto kids = children(element(app, w));
  // Two buttons come first, which puts the group at index 2.
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(text(kids[2], plat::ax::kRole), "AXGroup");
  auto inner = children(kids[2]);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(text(inner[0], plat::ax::kRole), "AXStaticText");
  EXPECT_EQ(text(inner[0], plat::ax::kValue), "Hello");
  desk().closeWindow(w);
  // The text sits two levels below the window, and its element ends with the window all the same.
  EXPECT_EQ(ax().copy(inner[0], plat::ax::kValue).err, AXError::InvalidUIElement);
}

}  // namespace
}  // namespace vemble
