// What the program relies on from the desktop, shown on the simulated desktop and on a real X
// server under openbox with the X11 backend. The platform interfaces act; the desktop itself
// answers (the simulation's model, or the X server through a connection of the test's own).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/WindowServer.h"
#include "x11/Desks.h"

namespace vemble::test {
namespace {

using plat::AXElement;
using plat::AXError;

// Each test runs once for each desktop named by the parameter, so both backends are held to the
// same answers. A test starts clients through the Desk, acts on them through the plat interfaces,
// and then asks the Desk whether the change really happened, so a backend cannot vouch for itself.
// Changes may land some time after the call that asked for them, so tests poll with waitFor
// instead of checking at once. Watchers and observers are set up before the action whose events
// they count, and the fixture keeps the desk and the event tokens for the length of a test.
class Contract : public ::testing::TestWithParam<std::string> {
 protected:
  // Any parameter other than "sim" takes the X11 way. Without a server the test is skipped:
  // GoogleTest then leaves out the body but still calls TearDown, which therefore has to cope with
  // a null desk_.
  void SetUp() override {
    if (GetParam() == "sim") {
      desk_ = makeSimDesk();
    } else {
      std::string why;
      desk_ = makeX11Desk(&why);
      if (!desk_) GTEST_SKIP() << "no X server here: " << why;
    }
  }
  void TearDown() override {
    // The tokens go before the desk, so the watchers are dropped while the desktop they were
    // registered under still exists.
    tokens_.clear();
    desk_.reset();
  }

  Desk::Client start(const std::string& title, Rect frame) {
    auto c = desk_->start(title, frame);
    // This cannot be an ASSERT, because those return from the function without a value. A failed
    // start is recorded and an empty Client handed back, so callers check
    // ASSERT_FALSE(HasFailure()) before they use the window or pid.
    EXPECT_TRUE(c) << title << " did not show up";
    return c.value_or(Desk::Client{});
  }
  // The window's element as the application lists it.
  std::optional<AXElement> element(const Desk::Client& c) {
    auto& ax = plat::accessibility();
    auto windows = ax.copy(ax.application(c.pid), plat::ax::kWindows);
    if (!windows.ok()) return std::nullopt;
    for (const AXElement& e : std::get<std::vector<AXElement>>(windows.value)) {
      // Elements are matched by window number, not by title or position in the list. One whose
      // number cannot be read is passed over, and the caller gets nothing if no element matches.
      auto n = ax.windowNumber(e);
      if (n.ok() && n.value == c.window) return e;
    }
    return std::nullopt;
  }
  std::optional<Rect> axFrame(const AXElement& e) {
    auto& ax = plat::accessibility();
    // The frame is put together from two separate reads; if either fails there is no frame at all,
    // not a half-filled one.
    auto p = ax.copy(e, plat::ax::kPosition), s = ax.copy(e, plat::ax::kSize);
    if (!p.ok() || !s.ok()) return std::nullopt;
    return Rect::of(std::get<Point>(p.value), std::get<Size>(s.value));
  }
  // Pids the workspace announced `event` for.
  std::shared_ptr<std::vector<Pid>> watch(plat::WsEvent event) {
    // The list is shared between the callback and the test, so it stays valid whichever of them
    // lets go last. An event that carries no application is recorded as pid 0, which lets a test
    // count such events by the size of the list.
    auto seen = std::make_shared<std::vector<Pid>>();
    tokens_.push_back(plat::workspaceEvents().observe(
        event, [seen](const auto& app) { seen->push_back(app ? app->pid : 0); }));
    return seen;
  }
  static bool has(const std::vector<Pid>& v, Pid p) {
    return std::find(v.begin(), v.end(), p) != v.end();
  }
  bool reachable(const Rect& frame) {
    auto displays = plat::screens().activeDisplays();
    if (!displays) return false;
    // Overlapping one display is enough; the frame need not lie wholly inside it.
    return std::any_of(displays->begin(), displays->end(),
                       [&](const plat::DisplayInfo& d) { return d.bounds.intersects(frame); });
  }

  std::unique_ptr<Desk> desk_;
  std::vector<plat::Token> tokens_;
};

TEST_P(Contract, TheWindowListHoldsEveryClientFrontToBackWithItsOwnerAndFrame) {
  auto a = start("alpha", {40, 40, 400, 300});
  auto b = start("logo-beta", {300, 120, 300, 250});
  auto c = start("clock-gamma", {560, 200, 200, 200});
  ASSERT_FALSE(HasFailure());
  const std::vector<WindowID> ours = {a.window, b.window, c.window};
  const std::vector<Pid> pids = {a.pid, b.pid, c.pid};

  auto list = plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop);
  ASSERT_TRUE(list);
  std::vector<WindowID> listed;
  for (const plat::WinDesc& d : *list) {
    // The list may hold windows that are not the test's own, and those are skipped. ours and pids
    // run in parallel, so the index found in one gives the expected owner in the other: a match at
    // index 1 is logo-beta and must belong to b.pid.
    auto at = std::find(ours.begin(), ours.end(), d.number.value_or(0));
    if (at == ours.end()) continue;
    listed.push_back(*at);
    EXPECT_EQ(d.owner, pids[at - ours.begin()]);
    EXPECT_EQ(d.bounds, desk_->frame(*at));
    EXPECT_EQ(d.onScreen, true);
    EXPECT_EQ(d.layer, 0);
  }
  // Comparing whole sequences checks the stacking order and also that no client is missing or
  // listed twice.
  EXPECT_EQ(listed, desk_->frontToBack(ours));

  // Descriptions in one request; a number that is no window is left out.
  const WindowID ask[] = {a.window, 0x7FFFFF0, c.window};
  auto described = plat::windowServer().describe(ask);
  ASSERT_TRUE(described);
  // Three numbers were asked for and two answers come back, closed up: c was third in the request
  // and is found at index 1.
  ASSERT_EQ(described->size(), 2u);
  EXPECT_EQ((*described)[0].number, a.window);
  EXPECT_EQ((*described)[1].bounds, desk_->frame(c.window));

  // Accessibility: the application's window with its number, title, subrole and frame.
  auto e = element(b);
  ASSERT_TRUE(e);
  auto& ax = plat::accessibility();
  EXPECT_EQ(std::get<std::string>(ax.copy(*e, plat::ax::kTitle).value), "logo-beta");
  EXPECT_EQ(std::get<std::string>(ax.copy(*e, plat::ax::kSubrole).value), "AXStandardWindow");
  EXPECT_EQ(axFrame(*e), desk_->frame(b.window));
  EXPECT_EQ(ax.pid(*e).value, b.pid);
  // One element per window: reading the list again gives an equal element.
  EXPECT_EQ(element(b), e);
  auto app = plat::apps().byPid(b.pid);
  ASSERT_TRUE(app);
  EXPECT_TRUE(app->bundleID);
  EXPECT_EQ(app->policy, plat::Policy::Regular);
  EXPECT_TRUE(app->finishedLaunching);
}

TEST_P(Contract, FramesAreWhatDescriptionsTellInTheOrderAsked) {
  auto a = start("alpha-frames", {40, 40, 400, 300});
  auto b = start("beta-frames", {300, 120, 300, 250});
  ASSERT_FALSE(HasFailure());
  // The windows are asked for in the reverse of the order they were started in, with the unknown
  // number between them, so an answer sorted by age would fail the checks at the end.
  const WindowID ask[] = {b.window, 0x7FFFFF0, a.window};
  auto frames = plat::windowServer().frames(ask);
  auto described = plat::windowServer().describe(ask);
  ASSERT_TRUE(frames);
  ASSERT_TRUE(described);
  ASSERT_EQ(frames->size(), 2u) << "a number that is no window is left out";
  ASSERT_EQ(described->size(), 2u);
  for (size_t i = 0; i < frames->size(); ++i) {
    EXPECT_EQ((*frames)[i].first, (*described)[i].number);
    EXPECT_EQ((*frames)[i].second, (*described)[i].bounds);
  }
  EXPECT_EQ((*frames)[0].first, b.window);
  EXPECT_EQ((*frames)[1].second, desk_->frame(a.window));
}

TEST_P(Contract, MovesAndResizesLandWhereAsked) {
  auto a = start("logo-move", {60, 60, 300, 250});
  ASSERT_FALSE(HasFailure());
  auto e = element(a);
  ASSERT_TRUE(e);
  auto& ax = plat::accessibility();
  // The observer's callback and the test share this counter. Registering and scheduling both come
  // before the first change, so the move made below is counted.
  auto moved = std::make_shared<int>(0);
  auto observer = ax.createObserver(a.pid, [moved](const AXElement&, std::string_view name) {
    if (name == plat::ax::kWindowMoved) ++*moved;
  });
  ASSERT_TRUE(observer.ok());
  EXPECT_EQ(ax.addNotification(observer.value, *e, plat::ax::kWindowMoved), AXError::Success);
  ax.scheduleOnMain(observer.value);

  // As a window is put back: size first, then position.
  const Rect target{210, 140, 420, 330};
  EXPECT_EQ(ax.set(*e, plat::ax::kSize, Size{target.w, target.h}), AXError::Success);
  EXPECT_EQ(ax.set(*e, plat::ax::kPosition, target.origin()), AXError::Success);
  // Success from set does not show that the window is there yet, so the frame is waited for. The
  // notification is part of the same wait because it may come before or after the frame settles.
  // All four numbers of the target differ from the starting frame, so the old frame cannot pass.
  EXPECT_TRUE(desk_->waitFor([&] { return desk_->frame(a.window) == target && *moved > 0; }, 5))
      << "the frame is " << desk_->frame(a.window).value_or(Rect{}) << ", moves seen " << *moved;
  EXPECT_EQ(axFrame(*e), target);
  const WindowID ids[] = {a.window};
  EXPECT_EQ(plat::windowServer().describe(ids)->front().bounds, target);
  // A value of the wrong kind changes nothing.
  EXPECT_EQ(ax.set(*e, plat::ax::kPosition, Size{1, 1}), AXError::IllegalArgument);
}

// Many windows at once, as a switch moves them: each is read and placed as it would be alone, and
// a window that went away fails on its own without spoiling the others.
TEST_P(Contract, WindowsMovedAndReadTogetherLandAsEachWouldAlone) {
  std::vector<Desk::Client> clients;
  for (int i = 0; i < 3; ++i)
    clients.push_back(start("logo-many-" + std::to_string(i), {60.0 + 80 * i, 60, 260, 200}));
  auto gone = start("logo-many-gone", {500, 300, 260, 200});
  ASSERT_FALSE(HasFailure());
  std::vector<AXElement> elements;
  for (const auto& c : clients) {
    auto e = element(c);
    ASSERT_TRUE(e);
    elements.push_back(*e);
  }
  auto goneElement = element(gone);
  ASSERT_TRUE(goneElement);
  auto& ax = plat::accessibility();
  auto displays = plat::screens().activeDisplays();
  ASSERT_TRUE(displays && !displays->empty());
  const Rect screen = displays->front().bounds;

  // Placed together, a value of the wrong kind and a closed window among them.
  desk_->kill(gone);
  ASSERT_TRUE(desk_->waitFor([&] { return !desk_->frame(gone.window); }, 5));
  std::vector<AXElement> all = elements;
  // The request becomes client 0, the closed window, client 1, client 2, client 0 again. The
  // values follow the same order, so errors[1] belongs to the closed window and errors[4] to the
  // Size given as a position. Since client 0 is also at index 0, its refused second value must not
  // undo the first.
  all.insert(all.begin() + 1, *goneElement);
  all.push_back(elements.front());
  // The second target leaves one column of the window on the display: on a screen 1280 wide
  // starting at 0, its x is 1279.
  const std::vector<Point> targets = {
      {300, 200}, {screen.x + screen.w - 1, screen.y + 40}, {120, 420}};
  std::vector<plat::AXValue> values = {targets[0], Point{10, 10}, targets[1], targets[2],
                                       Size{1, 1}};
  auto errors = ax.setEach(all, plat::ax::kPosition, values);
  ASSERT_EQ(errors.size(), all.size());
  EXPECT_EQ(errors[0], AXError::Success);
  EXPECT_NE(errors[1], AXError::Success);
  EXPECT_EQ(errors[2], AXError::Success);
  EXPECT_EQ(errors[3], AXError::Success);
  EXPECT_EQ(errors[4], AXError::IllegalArgument);
  for (size_t i = 0; i < clients.size(); ++i)
    EXPECT_TRUE(desk_->waitFor(
        [&] {
          // Only the origin is compared, since only positions were set. Each window gets its own
          // wait of up to five seconds.
          auto f = desk_->frame(clients[i].window);
          return f && f->origin() == targets[i];
        },
        5))
        << clients[i].window << " is at " << desk_->frame(clients[i].window).value_or(Rect{});

  // Read together: the same answers as one at a time.
  auto frames = ax.frameEach(all);
  ASSERT_EQ(frames.size(), all.size());
  // The closed window keeps its slot as an empty answer, so later answers stay in step with the
  // request.
  EXPECT_FALSE(frames[1]);
  for (size_t i : {size_t(0), size_t(2), size_t(3)}) EXPECT_EQ(frames[i], axFrame(all[i])) << i;
  EXPECT_EQ(frames[0]->origin(), targets[0]);
  const std::string_view attrs[] = {plat::ax::kTitle, plat::ax::kPosition, plat::ax::kMinimized};
  auto answers = ax.copyManyEach(all, attrs);
  ASSERT_EQ(answers.size(), all.size());
  EXPECT_FALSE(answers[1].ok());
  for (size_t i : {size_t(0), size_t(2), size_t(3)}) {
    auto alone = ax.copyMany(all[i], attrs);
    ASSERT_TRUE(answers[i].ok()) << i;
    EXPECT_EQ(answers[i].value, alone.value) << i;
  }
  // Index 2 of the request is client 1, because the closed window was inserted ahead of it; the
  // title is the first attribute asked for.
  EXPECT_EQ(std::get<std::string>(answers[2].value[0]), "logo-many-1");
}

// A window manager keeps part of a window on screen when its client moves it; a park puts it
// where only a corner is left, and the way back lands exactly, even on the place the window
// manager still believes the window is.
TEST_P(Contract, AWindowParkedAtTheCornerLeavesTheScreenAndComesBackExactly) {
  const Rect home{120, 90, 300, 250};
  auto a = start("logo-park", home);
  ASSERT_FALSE(HasFailure());
  auto e = element(a);
  ASSERT_TRUE(e);
  auto& ax = plat::accessibility();
  ASSERT_TRUE(desk_->waitFor([&] { return desk_->frame(a.window).has_value(); }, 5));
  // The way back is measured from where the desktop really put the window, not from the frame
  // asked for, as a window manager may have adjusted it.
  const Rect before = *desk_->frame(a.window);
  auto displays = plat::screens().activeDisplays();
  ASSERT_TRUE(displays && !displays->empty());
  const Rect screen = displays->front().bounds;
  // Both lower corners are tried, each leaving a single pixel of the window on the display. With a
  // screen of 1280 by 800 at 0,0 and a window 300 wide, the parks are at 1279,799 and -299,799; in
  // the second, the window's last column falls on x = 0.
  for (const Point park : {Point{screen.x + screen.w - 1, screen.y + screen.h - 1},
                           Point{screen.x - before.w + 1, screen.y + screen.h - 1}}) {
    ASSERT_EQ(ax.set(*e, plat::ax::kPosition, park), AXError::Success);
    EXPECT_TRUE(desk_->waitFor(
        [&] {
          auto f = desk_->frame(a.window);
          return f && f->origin() == park;
        },
        5))
        << "parked at " << desk_->frame(a.window).value_or(Rect{});
    // Returning within the loop means the second corner starts from the same place as the first.
    ASSERT_EQ(ax.set(*e, plat::ax::kPosition, before.origin()), AXError::Success);
    EXPECT_TRUE(desk_->waitFor([&] { return desk_->frame(a.window) == before; }, 5))
        << "back at " << desk_->frame(a.window).value_or(Rect{});
  }
}

TEST_P(Contract, AMinimisedWindowLeavesTheScreenAndComesBack) {
  auto a = start("logo-min", {80, 80, 300, 250});
  ASSERT_FALSE(HasFailure());
  auto e = element(a);
  ASSERT_TRUE(e);
  auto before = desk_->frame(a.window);
  auto& ax = plat::accessibility();
  ASSERT_EQ(ax.set(*e, plat::ax::kMinimized, true), AXError::Success);
  EXPECT_TRUE(desk_->waitFor([&] { return !desk_->shown(a.window); }, 5));
  // The attribute is waited for separately, since the window leaving the screen and the minimised
  // state being readable need not happen at the same moment.
  EXPECT_TRUE(
      desk_->waitFor([&] { return std::get<bool>(ax.copy(*e, plat::ax::kMinimized).value); }, 2));
  auto all = plat::windowServer().list(plat::kListAll);
  ASSERT_TRUE(all);
  auto it = std::find_if(all->begin(), all->end(),
                         [&](const plat::WinDesc& d) { return d.number == a.window; });
  ASSERT_NE(it, all->end()) << "a minimised window is still listed";
  EXPECT_EQ(it->onScreen, false);
  auto shownList = plat::windowServer().list(plat::kListOnScreenOnly);
  EXPECT_TRUE(std::none_of(shownList->begin(), shownList->end(),
                           [&](const plat::WinDesc& d) { return d.number == a.window; }));

  ASSERT_EQ(ax.set(*e, plat::ax::kMinimized, false), AXError::Success);
  // Being shown and being in place are tested together, so a window that appears first and moves
  // afterwards does not end the wait early.
  EXPECT_TRUE(
      desk_->waitFor([&] { return desk_->shown(a.window) && desk_->frame(a.window) == before; }, 5))
      << "the frame is " << desk_->frame(a.window).value_or(Rect{}) << ", was " << *before;
}

TEST_P(Contract, AHiddenApplicationLeavesTheScreenAndComesBackWhereItWas) {
  auto a = start("logo-hide", {100, 100, 300, 250});
  auto b = start("clock-stay", {500, 100, 200, 200});
  ASSERT_FALSE(HasFailure());
  auto hid = watch(plat::WsEvent::DidHide);
  auto unhid = watch(plat::WsEvent::DidUnhide);
  auto before = desk_->frame(a.window);

  ASSERT_TRUE(plat::apps().hide(a.pid));
  // The wait needs both the desktop's answer and the announcement; the hidden flag is read only
  // after that. The second client shows that hiding is per application: it stays on screen and no
  // event names it.
  EXPECT_TRUE(desk_->waitFor([&] { return !desk_->shown(a.window) && has(*hid, a.pid); }, 5));
  EXPECT_TRUE(plat::apps().byPid(a.pid)->hidden);
  EXPECT_TRUE(desk_->shown(b.window));
  EXPECT_FALSE(has(*hid, b.pid));

  ASSERT_TRUE(plat::apps().unhide(a.pid));
  // A window manager may animate the way back: the frame ends where it was.
  EXPECT_TRUE(desk_->waitFor(
      [&] {
        return desk_->shown(a.window) && has(*unhid, a.pid) && desk_->frame(a.window) == before;
      },
      5))
      << "the frame is " << desk_->frame(a.window).value_or(Rect{}) << ", was " << *before;
  EXPECT_FALSE(plat::apps().byPid(a.pid)->hidden);
}

TEST_P(Contract, RaisingTheBackWindowBringsItToTheFront) {
  auto a = start("logo-one", {100, 100, 300, 250});
  auto b = start("logo-two", {150, 150, 300, 250});
  auto c = start("logo-three", {200, 200, 300, 250});
  ASSERT_FALSE(HasFailure());
  const std::vector<WindowID> ours = {a.window, b.window, c.window};
  auto order = desk_->frontToBack(ours);
  ASSERT_EQ(order.size(), 3u);
  // The back window is taken from the desktop's real order, so the test does not depend on where
  // new windows are stacked. If the newest is on top, the order is c, b, a and the window raised
  // is a's.
  const WindowID back = order.back();
  const Desk::Client& owner = back == a.window ? a : back == b.window ? b : c;
  auto e = element(owner);
  ASSERT_TRUE(e);
  ASSERT_EQ(plat::accessibility().perform(*e, plat::ax::kRaise), AXError::Success);
  EXPECT_TRUE(desk_->waitFor([&] { return desk_->frontToBack(ours).front() == back; }, 5));

  auto list = plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop);
  ASSERT_TRUE(list);
  std::vector<WindowID> listed;
  for (const plat::WinDesc& d : *list)
    if (std::find(ours.begin(), ours.end(), d.number.value_or(0)) != ours.end())
      listed.push_back(*d.number);
  EXPECT_EQ(listed, desk_->frontToBack(ours));
  // An action the window does not offer is refused with its own error, not quietly accepted.
  EXPECT_EQ(plat::accessibility().perform(*e, "AXShowMenu"), AXError::ActionUnsupported);
}

TEST_P(Contract, ADisplayAddedAndRemovedKeepsEveryWindowReachable) {
  auto a = start("logo-reach", {100, 100, 300, 250});
  auto b = start("clock-reach", {900, 300, 200, 200});
  ASSERT_FALSE(HasFailure());
  auto changed = watch(plat::WsEvent::ScreenParametersChanged);
  ASSERT_EQ(plat::screens().activeDisplays()->size(), 1u);
  // This is a copy taken before the change, so the id and UUID can be compared with the later
  // lists.
  const auto first = plat::screens().activeDisplays()->front();

  ASSERT_TRUE(desk_->addDisplay());
  EXPECT_TRUE(desk_->waitFor(
      [&] { return plat::screens().activeDisplays()->size() == 2 && !changed->empty(); }, 5));
  auto two = *plat::screens().activeDisplays();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].id, first.id) << "the primary stays first";
  EXPECT_EQ(two[0].uuid, first.uuid) << "a display keeps its UUID";
  EXPECT_NE(two[1].uuid, two[0].uuid);
  EXPECT_EQ(plat::screens().screens().size(), 2u);
  for (WindowID w : {a.window, b.window}) {
    auto f = desk_->frame(w);
    ASSERT_TRUE(f);
    EXPECT_TRUE(reachable(*f)) << *f;
  }

  // The list of announcements is never emptied, so the removal has to add to the count taken here.
  // However many events the added display caused, they cannot satisfy the second wait.
  size_t seen = changed->size();
  ASSERT_TRUE(desk_->removeDisplay());
  EXPECT_TRUE(desk_->waitFor(
      [&] { return plat::screens().activeDisplays()->size() == 1 && changed->size() > seen; }, 5));
  EXPECT_EQ(plat::screens().activeDisplays()->front().uuid, first.uuid);
  for (WindowID w : {a.window, b.window}) {
    auto f = desk_->frame(w);
    ASSERT_TRUE(f);
    EXPECT_TRUE(reachable(*f)) << *f;
  }
}

TEST_P(Contract, AClientThatEndsIsForgotten) {
  auto a = start("logo-gone", {100, 100, 300, 250});
  auto b = start("logo-left", {450, 100, 300, 250});
  ASSERT_FALSE(HasFailure());
  auto e = element(a);
  ASSERT_TRUE(e);
  // The element is copied while its window is alive. Afterwards it must still compare equal to the
  // one in the notification, though reading an attribute through it gives InvalidUIElement.
  const AXElement kept = *e;
  auto& ax = plat::accessibility();
  auto destroyed = std::make_shared<std::vector<AXElement>>();
  auto observer = ax.createObserver(a.pid, [destroyed](const AXElement& el, std::string_view n) {
    if (n == plat::ax::kUIElementDestroyed) destroyed->push_back(el);
  });
  ASSERT_EQ(ax.addNotification(observer.value, *e, plat::ax::kUIElementDestroyed),
            AXError::Success);
  ax.scheduleOnMain(observer.value);
  auto terminated = watch(plat::WsEvent::DidTerminate);

  desk_->kill(a);
  // The end of the process and the end of the window are announced through different channels, so
  // both are awaited in either order. The check that follows allows exactly one destroyed
  // notification.
  EXPECT_TRUE(desk_->waitFor([&] { return has(*terminated, a.pid) && !destroyed->empty(); }, 5));
  ASSERT_EQ(destroyed->size(), 1u);
  EXPECT_EQ(destroyed->front(), kept) << "the notification names the element the program holds";
  EXPECT_EQ(ax.copy(kept, plat::ax::kTitle).err, AXError::InvalidUIElement);
  EXPECT_EQ(kept, *e);
  EXPECT_FALSE(plat::apps().byPid(a.pid));
  auto running = plat::apps().running();
  EXPECT_TRUE(std::none_of(running.begin(), running.end(),
                           [&](const plat::AppInfo& i) { return i.pid == a.pid; }));
  auto list = plat::windowServer().list(plat::kListAll);
  ASSERT_TRUE(list);
  EXPECT_TRUE(std::none_of(list->begin(), list->end(),
                           [&](const plat::WinDesc& d) { return d.number == a.window; }));
  EXPECT_FALSE(desk_->exists(a.window));
  // The other client is untouched.
  EXPECT_TRUE(plat::apps().byPid(b.pid));
  EXPECT_TRUE(desk_->shown(b.window));
  EXPECT_FALSE(has(*terminated, b.pid));
}

TEST_P(Contract, ActivatingAnApplicationMakesItFrontmostWithItsWindowFocused) {
  auto a = start("logo-first", {100, 100, 300, 250});
  auto b = start("logo-second", {450, 100, 300, 250});
  ASSERT_FALSE(HasFailure());
  auto activated = watch(plat::WsEvent::DidActivate);
  ASSERT_TRUE(plat::apps().activate(a.pid, true));
  EXPECT_TRUE(desk_->waitFor(
      [&] {
        // The frontmost application and the activation event are required together, so the focus
        // is read only once both agree.
        auto front = plat::apps().frontmost();
        return front && front->pid == a.pid && has(*activated, a.pid);
      },
      5));
  auto& ax = plat::accessibility();
  auto focused = ax.copy(ax.application(a.pid), plat::ax::kFocusedWindow);
  ASSERT_TRUE(focused.ok());
  // The focused window is returned as an element, so it is turned into a window number before it
  // is compared with the client's.
  EXPECT_EQ(ax.windowNumber(std::get<AXElement>(focused.value)).value, a.window);
  EXPECT_FALSE(plat::apps().byPid(b.pid)->active);
}

// The parameter doubles as the suffix of the test's name, so a new value may hold only letters,
// digits and underscores, and it needs its own branch in SetUp unless it is meant to run on X11.
INSTANTIATE_TEST_SUITE_P(Desktops, Contract, ::testing::Values("sim", "x11"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace vemble::test
