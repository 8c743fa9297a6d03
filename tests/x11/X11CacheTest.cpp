// What the X11 backend keeps from the server's events agrees with the server: another client
// moves, resizes, retitles, minimises, restores, withdraws, maps again and restacks windows, and
// once the desktop is quiet and the backend has taken in every event, its answers equal fresh
// reads of the server. Reads of what nothing changed cost no round trip.

#include <gtest/gtest.h>

#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "platform/x11/X11Desktop.h"
#include "x11/X11Desk.h"
#include "x11/XServer.h"

namespace vemble::test {
namespace {

using plat::x11::kAll;
using plat::x11::kAttributes;
using plat::x11::kFrame;
using plat::x11::kState;
using plat::x11::kTitle;
using plat::x11::RootFacts;
using plat::x11::WindowFacts;

// The fields of a window that events keep; the strut and the X-Resource pid are read as they are.
constexpr unsigned kKept = kAll;

std::string describe(const WindowFacts& f) {
  std::string s =
      "window " + std::to_string(f.id) + (f.exists ? "" : " (gone)") + ": \"" + f.title +
      "\" pid " + std::to_string(f.pid) + " class " + f.wmInstance + "/" + f.wmClass + " client " +
      std::to_string(int(f.client.x)) + "," + std::to_string(int(f.client.y)) + " " +
      std::to_string(int(f.client.w)) + "x" + std::to_string(int(f.client.h)) + " extents " +
      std::to_string(int(f.extents.left)) + "/" + std::to_string(int(f.extents.top)) +
      " viewable " + std::to_string(f.viewable) + " iconic " + std::to_string(f.iconic) +
      " desktop " + (f.desktop ? std::to_string(*f.desktop) : "-") + " states";
  for (const auto& st : f.states) s += " " + st;
  s += " types";
  for (const auto& t : f.types) s += " " + t;
  s += " actions " + std::to_string(f.actions.size());
  return s;
}

class X11Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    desk_ = X11Desk::make(&why);
    if (!desk_) GTEST_SKIP() << "no X server here: " << why;
    other_ = xcb_connect(desk_->server().display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other_));
    root_ = xcb_setup_roots_iterator(xcb_get_setup(other_)).data->root;
  }
  void TearDown() override {
    if (other_) xcb_disconnect(other_);
    desk_.reset();
  }
  plat::x11::X11Desktop& d() { return desk_->desktop(); }
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(
        other_, xcb_intern_atom(other_, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  }
  void sync() {
    std::free(xcb_get_input_focus_reply(other_, xcb_get_input_focus(other_), nullptr));
  }
  // Another client's request to the window manager, as a pager sends it.
  void toRoot(xcb_window_t w, const char* type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = atom(type);
    for (size_t i = 0; i < 5; ++i) m.data.data32[i] = data[i];
    xcb_send_event(other_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&m));
    sync();
  }

  // Waits until the server's state of the windows has not changed for a while (the window
  // manager is done), lets the backend take in every event, then compares.
  void expectAgreement(const std::vector<xcb_window_t>& windows, const std::string& after) {
    SCOPED_TRACE(after);
    sync();
    auto rootText = [](const RootFacts& r) {
      std::string text = "active " + std::to_string(r.active) + " desktop " +
                         std::to_string(r.currentDesktop) + " stacking";
      for (auto w : r.stacking) text += " " + std::to_string(w);
      text += " children";
      for (auto w : r.children) text += " " + std::to_string(w);
      return text;
    };
    auto fresh = [&] {
      std::string text;
      for (const auto& f : plat::x11::readWindows(d().x(), windows, kKept))
        text += describe(f) + "\n";
      plat::x11::RootAsk ask(d().x(), true);
      return text + rootText(ask.take());
    };
    std::string last = fresh();
    int quiet = 0;
    for (int i = 0; i < 100 && quiet < 3; ++i) {
      desk_->waitFor([] { return false; }, 0.05);
      std::string now = fresh();
      quiet = now == last ? quiet + 1 : 0;
      last = std::move(now);
    }
    ASSERT_TRUE(d().catchUp(5));
    std::string kept;
    for (const auto& f : d().facts(windows, kKept)) kept += describe(f) + "\n";
    kept += rootText(d().root(true));
    EXPECT_EQ(kept, fresh());
    EXPECT_EQ(keptLists(windows), freshLists(windows));
  }

  // Each owner's managed windows, front to back, as the backend answers them and as the server's
  // stacking and the windows' owners make them.
  std::string keptLists(const std::vector<xcb_window_t>& windows) {
    std::string text;
    for (const auto& f : d().facts(windows, plat::x11::kPid)) {
      text += std::to_string(f.pid) + ":";
      for (xcb_window_t w : d().clientsOf(f.pid).value_or(std::vector<xcb_window_t>{}))
        text += " " + std::to_string(w);
      text += "\n";
    }
    return text;
  }
  std::string freshLists(const std::vector<xcb_window_t>& windows) {
    plat::x11::RootAsk ask(d().x(), false);
    const RootFacts root = ask.take();
    const std::vector<WindowFacts> owners =
        plat::x11::readWindows(d().x(), root.stacking, plat::x11::kPid);
    std::string text;
    for (const auto& f : plat::x11::readWindows(d().x(), windows, plat::x11::kPid)) {
      text += std::to_string(f.pid) + ":";
      for (size_t i = owners.size(); i-- > 0;)
        if (owners[i].exists && owners[i].pid == f.pid) text += " " + std::to_string(owners[i].id);
      text += "\n";
    }
    return text;
  }

  std::unique_ptr<X11Desk> desk_;
  xcb_connection_t* other_ = nullptr;
  xcb_window_t root_ = 0;
};

TEST_F(X11Cache, WhatEventsKeepAgreesWithTheServerAfterAnotherClientsChanges) {
  std::vector<xcb_window_t> windows;
  for (int i = 0; i < 3; ++i) {
    auto c = desk_->start("kept-" + std::to_string(i), {100.0 + 60 * i, 100, 240, 180});
    ASSERT_TRUE(c) << i;
    windows.push_back(c->window);
  }
  // The backend has taken them on: its reading of the desktop knows them.
  ASSERT_TRUE(desk_->waitFor(
      [&] {
        auto list = plat::windowServer().list(0);
        size_t seen = 0;
        for (const auto& w : list.value_or(std::vector<plat::WinDesc>{}))
          seen += w.number && std::count(windows.begin(), windows.end(), *w.number);
        return seen == windows.size();
      },
      10));
  expectAgreement(windows, "start");

  // Nothing changed: every answer comes from memory.
  const uint64_t before = d().roundTrips();
  d().facts(windows, kTitle | kFrame | kState | kAttributes);
  d().root(true);
  for (xcb_window_t w : windows) d().clientsOf(d().pidOf(w));
  EXPECT_EQ(d().roundTrips(), before);

  const xcb_window_t a = windows[0], b = windows[1], c = windows[2];
  // The client asks to move and resize (the window manager moves the frame).
  const int32_t place[] = {300, 260};
  xcb_configure_window(other_, a, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
  expectAgreement(windows, "a client's move");
  const uint32_t size[] = {310, 150};
  xcb_configure_window(other_, b, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  expectAgreement(windows, "a client's resize");
  // A pager moves a frame.
  toRoot(c, "_NET_MOVERESIZE_WINDOW",
         {XCB_GRAVITY_NORTH_WEST | 1u << 8 | 1u << 9 | 2u << 12, 500, 420, 0, 0});
  expectAgreement(windows, "a pager's move");
  // New titles, both kinds.
  const std::string title = "kept-renamed";
  xcb_change_property(other_, XCB_PROP_MODE_REPLACE, a, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      uint32_t(title.size()), title.data());
  xcb_change_property(other_, XCB_PROP_MODE_REPLACE, b, atom("_NET_WM_NAME"), atom("UTF8_STRING"),
                      8, uint32_t(title.size()), title.data());
  expectAgreement(windows, "new titles");
  // Minimised and restored.
  desk_->truth().minimise(b);
  expectAgreement(windows, "minimised");
  desk_->truth().restore(b);
  expectAgreement(windows, "restored");
  // Raised over the others.
  toRoot(a, "_NET_RESTACK_WINDOW", {2, 0, XCB_STACK_MODE_ABOVE, 0, 0});
  expectAgreement(windows, "raised");
  desk_->truth().activate(c);
  expectAgreement(windows, "activated");
  // Withdrawn by its client and mapped again: a new frame.
  xcb_unmap_window(other_, c);
  expectAgreement(windows, "withdrawn");
  xcb_map_window(other_, c);
  expectAgreement(windows, "mapped again");
  // The backend's own moves, then another client's move of the same window.
  auto& ax = plat::accessibility();
  std::vector<plat::AXElement> elements;
  std::vector<plat::AXValue> points;
  for (size_t i = 0; i < windows.size(); ++i) {
    elements.push_back(d().windowElement(windows[i], d().pidOf(windows[i])));
    points.emplace_back(Point{1300.0 + 20 * double(i), 800});
  }
  ax.setEach(elements, plat::ax::kPosition, points);
  expectAgreement(windows, "parked by the backend");
  xcb_configure_window(other_, a, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
  expectAgreement(windows, "moved back by its client");
}

// A move ends when the server's events say the frame got there: what the server says right after
// the call is the place asked for, and the backend's own answer is the same.
TEST_F(X11Cache, AMoveEndsWhenItsFrameIsThere) {
  std::vector<xcb_window_t> windows;
  for (int i = 0; i < 4; ++i) {
    auto c = desk_->start("landed-" + std::to_string(i), {80.0 + 50 * i, 90, 200, 160});
    ASSERT_TRUE(c) << i;
    windows.push_back(c->window);
  }
  auto& ax = plat::accessibility();
  std::vector<plat::AXElement> elements;
  for (xcb_window_t w : windows) elements.push_back(d().windowElement(w, d().pidOf(w)));
  for (int round = 0; round < 3; ++round) {
    std::vector<plat::AXValue> points;
    for (size_t i = 0; i < windows.size(); ++i)
      points.emplace_back(round % 2 ? Point{100.0 + 70 * double(i), 120}
                                    : Point{1380.0 + 5 * double(i), 860});
    auto errors = ax.setEach(elements, plat::ax::kPosition, points);
    const auto landed = ax.frameEach(elements);
    for (size_t i = 0; i < windows.size(); ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", window " + std::to_string(i));
      EXPECT_EQ(errors[i], plat::AXError::Success);
      const Point want = std::get<Point>(points[i]);
      auto truth = desk_->truth().frame(windows[i]);
      ASSERT_TRUE(truth);
      EXPECT_EQ(truth->origin(), want);
      ASSERT_TRUE(landed[i]);
      EXPECT_EQ(landed[i]->origin(), want);
    }
  }
}

// The server tells nothing of a move that leaves a frame where it is. A move whose frame got
// there before the server reached it (the window manager carried its own message out first,
// another client moved it, or the same move came twice) still ends as soon as the server has
// carried it out, not at its bound.
TEST_F(X11Cache, AMoveThatFindsItsFrameThereAlreadyEndsPromptly) {
  auto c = desk_->start("there-already", {120, 110, 220, 160});
  ASSERT_TRUE(c);
  const xcb_window_t w = c->window;
  auto& ax = plat::accessibility();
  const plat::AXElement element = d().windowElement(w, d().pidOf(w));
  // Where another client puts the frame itself, past the window manager, as a late move of the
  // manager's own would.
  auto moveFrameElsewhere = [&](Point to) {
    auto* tree = xcb_query_tree_reply(other_, xcb_query_tree(other_, w), nullptr);
    ASSERT_TRUE(tree);
    const xcb_window_t frame = tree->parent;
    std::free(tree);
    const uint32_t bypass = 1, obey = 0;
    const int32_t place[] = {int32_t(to.x), int32_t(to.y)};
    xcb_change_window_attributes(other_, frame, XCB_CW_OVERRIDE_REDIRECT, &bypass);
    xcb_configure_window(other_, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_change_window_attributes(other_, frame, XCB_CW_OVERRIDE_REDIRECT, &obey);
    sync();
  };
  struct Case {
    const char* what;
    Point to;
    bool twice;         // the same move twice in one call
    bool movedByOther;  // another client put the frame there just before
  };
  const Case cases[] = {
      {"the same move twice, on screen", {400, 300}, true, false},
      {"the same move twice, parked", {1420, 880}, true, false},
      {"put there by another client, on screen", {260, 200}, false, true},
      {"put there by another client, parked", {1410, 870}, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const uint64_t ranOut = d().movesRunOut();
    if (k.movedByOther) moveFrameElsewhere(k.to);
    std::vector<plat::AXElement> elements = {element};
    std::vector<plat::AXValue> points = {k.to};
    if (k.twice) {
      elements.push_back(element);
      points.emplace_back(k.to);
    }
    for (plat::AXError e : ax.setEach(elements, plat::ax::kPosition, points))
      EXPECT_EQ(e, plat::AXError::Success);
    EXPECT_EQ(d().movesRunOut(), ranOut);
    auto truth = desk_->truth().frame(w);
    ASSERT_TRUE(truth);
    EXPECT_EQ(truth->origin(), k.to);
    const auto landed = ax.frameEach(std::span(&element, 1)).front();
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->origin(), k.to);
  }
}

// A switch moves each application's windows from a thread of its own, all at once: each of those
// moves ends on the events about its own frames, not at its bound because the events it waited
// for woke another thread.
TEST_F(X11Cache, MovesFromManyThreadsAtOnceEachEndOnTheirOwnEvents) {
  constexpr size_t kWindows = 8;
  std::vector<xcb_window_t> windows;
  for (size_t i = 0; i < kWindows; ++i) {
    auto c = desk_->start("threads-" + std::to_string(i), {60.0 + 40 * double(i), 80, 220, 160});
    ASSERT_TRUE(c) << i;
    windows.push_back(c->window);
  }
  auto& ax = plat::accessibility();
  std::vector<plat::AXElement> elements;
  for (xcb_window_t w : windows) elements.push_back(d().windowElement(w, d().pidOf(w)));
  const uint64_t ranOut = d().movesRunOut();
  for (int round = 0; round < 4; ++round) {
    std::vector<plat::AXValue> points;
    for (size_t i = 0; i < kWindows; ++i)
      points.emplace_back(round % 2 ? Point{90.0 + 60 * double(i), 100 + 10 * double(round)}
                                    : Point{1380.0 + 5 * double(i), 860});
    std::vector<plat::AXError> errors(kWindows, plat::AXError::Failure);
    std::vector<std::optional<Rect>> landed(kWindows);
    {
      std::vector<std::jthread> threads;
      for (size_t i = 0; i < kWindows; ++i)
        threads.emplace_back([&, i] {
          errors[i] =
              ax.setEach(std::span(&elements[i], 1), plat::ax::kPosition, std::span(&points[i], 1))
                  .front();
          landed[i] = ax.frameEach(std::span(&elements[i], 1)).front();
        });
    }
    for (size_t i = 0; i < kWindows; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", window " + std::to_string(i));
      EXPECT_EQ(errors[i], plat::AXError::Success);
      const Point want = std::get<Point>(points[i]);
      ASSERT_TRUE(landed[i]);
      EXPECT_EQ(landed[i]->origin(), want);
      auto truth = desk_->truth().frame(windows[i]);
      ASSERT_TRUE(truth);
      EXPECT_EQ(truth->origin(), want);
    }
  }
  // A waiter left asleep would sit out every move to its bound. The whole batch shares one mark,
  // which comes back within the bound even on a machine loaded on every core.
  EXPECT_EQ(d().movesRunOut() - ranOut, 0u);
  EXPECT_FALSE(d().managerSilent());
}

// The window manager carries out the message of a move when it gets to it. One that gets to a
// show's message only after the next park must not bring the parked window back on screen.
TEST_F(X11Cache, AShowTheWindowManagerCarriesOutLateDoesNotUndoTheNextPark) {
  auto shown = desk_->start("late-show", {200, 150, 300, 200});
  auto probe = desk_->start("late-probe", {700, 150, 200, 160});
  ASSERT_TRUE(shown && probe);
  const pid_t wm = desk_->server().windowManager();
  ASSERT_GT(wm, 0);
  auto& ax = plat::accessibility();
  const std::vector<plat::AXElement> element = {
      d().windowElement(shown->window, d().pidOf(shown->window))};
  const Point showAt{420, 260}, parkAt{1439, 899};
  // The manager stalls as on a loaded machine and catches up a moment later.
  ASSERT_EQ(::kill(wm, SIGSTOP), 0);
  std::jthread resume([wm] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(wm, SIGCONT);
  });
  const std::vector<plat::AXValue> show = {showAt}, park = {parkAt};
  EXPECT_EQ(ax.setEach(element, plat::ax::kPosition, show).front(), plat::AXError::Success);
  // Parked with a sliver left: the manager is not told of this one.
  EXPECT_EQ(ax.setEach(element, plat::ax::kPosition, park).front(), plat::AXError::Success);
  resume.join();
  // A move of another window, asked of the manager after everything above: once it is done, so
  // is everything the manager was asked before.
  const Point probeAt{640, 300};
  toRoot(probe->window, "_NET_MOVERESIZE_WINDOW",
         {XCB_GRAVITY_NORTH_WEST | 1u << 8 | 1u << 9 | 2u << 12, uint32_t(probeAt.x),
          uint32_t(probeAt.y), 0, 0});
  ASSERT_TRUE(desk_->waitFor(
      [&] {
        auto f = desk_->truth().frame(probe->window);
        return f && f->origin() == probeAt;
      },
      5));
  auto truth = desk_->truth().frame(shown->window);
  ASSERT_TRUE(truth);
  EXPECT_EQ(truth->origin(), parkAt);
  // The show waited for the manager's answer, not merely until it gave up on it.
  EXPECT_FALSE(d().managerSilent());
}

// A phase of moves does not wait for the window manager to carry out its messages: only the
// next move of the same window does.
TEST_F(X11Cache, OnlyAWindowsNextMoveWaitsForTheWindowManagersAnswer) {
  auto shown = desk_->start("owed-show", {200, 150, 300, 200});
  auto parked = desk_->start("owed-park", {700, 150, 200, 160});
  ASSERT_TRUE(shown && parked);
  const pid_t wm = desk_->server().windowManager();
  ASSERT_GT(wm, 0);
  auto& ax = plat::accessibility();
  auto element = [&](xcb_window_t w) { return d().windowElement(w, d().pidOf(w)); };
  const std::vector<plat::AXElement> show = {element(shown->window)},
                                     park = {element(parked->window)};
  const Point showAt{420, 260}, parkAt{1439, 899}, showParkAt{1430, 890};
  struct Resume {
    pid_t wm;
    ~Resume() { ::kill(wm, SIGCONT); }
  } resume{wm};
  ASSERT_EQ(::kill(wm, SIGSTOP), 0);
  const std::vector<plat::AXValue> to = {showAt}, away = {parkAt}, showAway = {showParkAt};
  // While the manager is stopped it answers nothing: both moves are done without its word, and
  // nothing was given up on.
  EXPECT_EQ(ax.setEach(show, plat::ax::kPosition, to).front(), plat::AXError::Success);
  EXPECT_EQ(ax.setEach(park, plat::ax::kPosition, away).front(), plat::AXError::Success);
  EXPECT_FALSE(d().managerSilent());
  auto truth = desk_->truth().frame(shown->window);
  ASSERT_TRUE(truth);
  EXPECT_EQ(truth->origin(), showAt);
  truth = desk_->truth().frame(parked->window);
  ASSERT_TRUE(truth);
  EXPECT_EQ(truth->origin(), parkAt);
  ASSERT_EQ(::kill(wm, SIGCONT), 0);
  // The shown window's next move waits for the answer, so the manager cannot undo it later.
  EXPECT_EQ(ax.setEach(show, plat::ax::kPosition, showAway).front(), plat::AXError::Success);
  EXPECT_FALSE(d().managerSilent());
  truth = desk_->truth().frame(shown->window);
  ASSERT_TRUE(truth);
  EXPECT_EQ(truth->origin(), showParkAt);
}

}  // namespace
}  // namespace vemble::test
