// What only the real X11 desktop shows: how many round trips a read costs, applications named by
// their desktop entries and started from them, and the window tracker's service running on the
// X11 backend.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "windows/WindowHelpers.h"
#include "workspaces/WorkspaceManager.h"
#include "x11/WindowMaker.h"
#include "x11/X11Desk.h"

namespace vemble::test {
namespace {

class X11Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    desk_ = X11Desk::make(&why);
    if (!desk_) GTEST_SKIP() << "no X server here: " << why;
  }
  void TearDown() override { desk_.reset(); }
  Desk::Client start(const std::string& title, Rect frame = {100, 100, 200, 200}) {
    auto c = desk_->start(title, frame);
    EXPECT_TRUE(c) << title << " did not show up";
    return c.value_or(Desk::Client{});
  }
  uint64_t roundTrips() { return desk_->desktop().roundTrips(); }
  std::unique_ptr<X11Desk> desk_;
};

TEST_F(X11Backend, AWindowListAndADescriptionCostOneRoundTripHoweverManyWindowsThereAre) {
  std::vector<WindowID> ids;
  for (int i = 0; i < 2; ++i) ids.push_back(start("logo-few-" + std::to_string(i)).window);
  ASSERT_FALSE(HasFailure());
  auto cost = [&](auto&& read) {
    uint64_t before = roundTrips();
    read();
    return roundTrips() - before;
  };
  auto list = [] { ASSERT_TRUE(plat::windowServer().list(plat::kListOnScreenOnly)); };
  auto describe = [&] { ASSERT_EQ(plat::windowServer().describe(ids)->size(), ids.size()); };
  const uint64_t fewList = cost(list), fewDescribe = cost(describe);

  for (int i = 0; i < 6; ++i) ids.push_back(start("logo-many-" + std::to_string(i)).window);
  ASSERT_FALSE(HasFailure());
  // What the server's events told is not asked again: the root's children and the windows' facts
  // not known yet cost an exchange each, and more windows do not add one.
  EXPECT_LE(fewList, 2u);
  EXPECT_LE(fewDescribe, 1u);
  // The few windows may have settled before their reads (costing nothing), so the bound is the
  // same fixed one, not what the few happened to cost.
  EXPECT_LE(cost(list), 2u);
  EXPECT_LE(cost(describe), 1u);
  // Once the clients have settled and the main thread took the desktop in, nothing is asked.
  EXPECT_TRUE(desk_->waitFor([&] { return cost(list) == 0 && cost(describe) == 0; }, 5));
}

// A switch reads and moves every window of an application together: what it costs the server
// does not grow with the windows.
TEST_F(X11Backend, WindowsReadAndMovedTogetherCostTheSameHoweverManyThereAre) {
  std::vector<Desk::Client> clients;
  auto& ax = plat::accessibility();
  auto elementsOf = [&] {
    std::vector<plat::AXElement> out;
    for (const auto& c : clients) {
      auto windows = ax.copy(ax.application(c.pid), plat::ax::kWindows);
      if (!windows.ok()) continue;
      for (const auto& e : std::get<std::vector<plat::AXElement>>(windows.value))
        if (ax.windowNumber(e).value == c.window) out.push_back(e);
    }
    return out;
  };
  auto cost = [&](auto&& work) {
    uint64_t before = roundTrips();
    work();
    return roundTrips() - before;
  };
  const std::string_view attrs[] = {plat::ax::kPosition, plat::ax::kSize, plat::ax::kMinimized,
                                    plat::ax::kFullScreen, plat::ax::kTitle};
  auto costs = [&] {
    auto elements = elementsOf();
    EXPECT_EQ(elements.size(), clients.size());
    std::vector<plat::AXValue> points;
    for (size_t i = 0; i < elements.size(); ++i) points.emplace_back(Point{1400, 860.0 - i});
    return std::vector<uint64_t>{
        cost([&] { ax.copyManyEach(elements, attrs); }),
        cost([&] { ax.frameEach(elements); }),
        cost([&] { ax.setEach(elements, plat::ax::kPosition, points); }),
    };
  };
  for (int i = 0; i < 2; ++i)
    clients.push_back(start("logo-batch-" + std::to_string(i), {80.0 + 40 * i, 80, 200, 200}));
  ASSERT_FALSE(HasFailure());
  const auto few = costs();
  for (int i = 2; i < 8; ++i)
    clients.push_back(start("logo-batch-" + std::to_string(i), {80.0 + 40 * i, 80, 200, 200}));
  ASSERT_FALSE(HasFailure());
  // At most one exchange for what no event told yet; the moves wait on the server's events, not
  // on an answer.
  for (uint64_t c : few) EXPECT_LE(c, 1u);
  for (uint64_t c : costs()) EXPECT_LE(c, 1u);
  EXPECT_EQ(costs(), (std::vector<uint64_t>{0, 0, 0}));
}

// Sorting an application's windows into trackable ones and extras is part of every switch: it
// asks about all of them together, not window by window.
TEST_F(X11Backend, AnApplicationsWindowsAreClassifiedInRoundTripsThatDoNotGrowWithThem) {
  WindowMaker maker(desk_->server(), desk_->truth());
  ASSERT_TRUE(maker.ok());
  std::vector<WindowID> opened;
  auto open = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      auto w = maker.open("classified-" + std::to_string(i), {60.0 + 30 * i, 60, 220, 160});
      ASSERT_TRUE(w) << "window " << i << " did not show up";
      opened.push_back(*w);
    }
    // The backend's own reading of the desktop has taken them in.
    ASSERT_TRUE(desk_->waitFor(
        [&] {
          auto list = plat::windowServer().list(plat::kListOnScreenOnly);
          size_t seen = 0;
          for (const auto& d : list.value_or(std::vector<plat::WinDesc>{}))
            seen += d.number && std::count(opened.begin(), opened.end(), *d.number);
          return seen == opened.size() && trackableWindowList(maker.pid()).size() == opened.size();
        },
        10));
  };
  auto cost = [&](auto&& work) {
    uint64_t before = roundTrips();
    work();
    return roundTrips() - before;
  };
  auto idsOf = [](const std::vector<WindowEntry>& entries) {
    std::vector<WindowID> out;
    for (const auto& e : entries) out.push_back(e.id);
    std::sort(out.begin(), out.end());
    return out;
  };
  auto costs = [&] {
    std::vector<WindowID> sorted = opened;
    std::sort(sorted.begin(), sorted.end());
    std::vector<WindowEntry> trackable;
    SplitWindows split;
    std::vector<uint64_t> out{cost([&] { trackable = trackableWindowList(maker.pid()); }),
                              cost([&] { split = splitWindowList(maker.pid()); })};
    EXPECT_EQ(idsOf(trackable), sorted);
    EXPECT_EQ(idsOf(split.trackable), sorted);
    EXPECT_TRUE(split.extras.empty());
    return out;
  };
  open(0, 2);
  ASSERT_FALSE(HasFailure());
  const auto few = costs();
  open(2, 8);
  ASSERT_FALSE(HasFailure());
  // The window list (the root's clients, then the owners not yet known), the subroles, the
  // descriptions: the same bound at two windows and at eight. A read can find the desktop's
  // snapshot already marked stale by the new windows' events or not yet, one exchange apart, so
  // the two counts are not compared with each other.
  for (uint64_t c : few) EXPECT_LE(c, 4u);
  for (uint64_t c : costs()) EXPECT_LE(c, 4u);
}

TEST_F(X11Backend, ApplicationsAreKnownByTheirDesktopEntriesAndStartedFromThem) {
  // An entry of the user's own, found before the system's.
  const std::string folder = std::string(std::getenv("HOME")) + "/.local/share/applications";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/org.example.Logo.desktop";
  std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Logo Viewer\n"
                         "Exec=xlogo -title logo-opened\nStartupWMClass=XLogo\nNoDisplay=true\n";
  const double before = plat::clock().wall();
  auto logo = start("logo-entry");
  auto clock = start("clock-plain");
  ASSERT_FALSE(HasFailure());

  auto& apps = plat::apps();
  auto info = apps.byPid(logo.pid);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->bundleID, "org.example.Logo");
  EXPECT_EQ(info->name, "Logo Viewer");
  EXPECT_EQ(info->bundlePath, path);
  EXPECT_EQ(info->executablePath, "/usr/bin/xlogo");
  ASSERT_TRUE(info->launchDateWall);
  EXPECT_NEAR(*info->launchDateWall, before, 30);
  EXPECT_EQ(apps.infoPlist(path, "LSUIElement"), Value(true));
  EXPECT_EQ(apps.locate("org.example.Logo"), path);
  EXPECT_EQ(apps.displayName(path), "Logo Viewer");
  EXPECT_EQ(apps.byBundleID("org.example.Logo").size(), 1u);
  // No entry names xclock: its window class stands in.
  EXPECT_EQ(apps.byPid(clock.pid)->bundleID, "XClock");
  EXPECT_FALSE(apps.isPlatformSigned("/usr/bin/xclock"));

  // Opening the entry runs its Exec line with no shell and reports the new process.
  std::optional<Pid> opened;
  bool done = false;
  apps.open(path, {}, [&](std::optional<Pid> pid, std::optional<std::string> error) {
    opened = pid;
    done = true;
    EXPECT_FALSE(error) << *error;
  });
  ASSERT_TRUE(desk_->waitFor([&] { return done; }, 5));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(desk_->waitFor([&] { return apps.byPid(*opened).has_value(); }, 10));
  EXPECT_TRUE(desk_->waitFor([&] { return desk_->truth().byTitle("logo-opened").has_value(); }, 5));
  EXPECT_EQ(apps.byBundleID("org.example.Logo").size(), 2u);
  desk_->kill({*opened, 0});

  bool failed = false;
  apps.open(folder + "/missing.desktop", {},
            [&](std::optional<Pid> pid, auto error) { failed = !pid && error; });
  EXPECT_TRUE(desk_->waitFor([&] { return failed; }, 5));
}

// Window numbers hold within one X server: the window server's session is the login's and the
// server's, the same for every run of the program on one server and another on a new one.
TEST_F(X11Backend, TheWindowServersSessionIsTheLoginsOnOneXServer) {
  auto sessionOn = [](plat::WindowServer& server) -> std::string {
    std::shared_ptr<const Dict> d = server.sessionDictionary();
    const Value* v = d ? d->find("CGSSessionUniqueSessionUUID") : nullptr;
    return v ? asString(*v).value_or("") : "";
  };
  plat::Platform& p = desk_->host().platform();
  const std::string here = sessionOn(plat::windowServer());
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(sessionOn(plat::windowServer()), here);
  if (auto login = p.sys->loginSessionID()) EXPECT_TRUE(here.starts_with(*login + "/")) << here;

  auto runOn = [&](const std::string& display) {
    std::string error;
    auto d = plat::x11::X11Desktop::connect(desk_->host().mainLoop(), *p.workspace, *p.sys, display,
                                            &error);
    EXPECT_TRUE(d) << error;
    return d;
  };
  // Another run of the program on this server.
  auto again = runOn(desk_->server().display());
  ASSERT_TRUE(again);
  plat::x11::X11WindowServer sameServer(*again, *p.sys);
  EXPECT_EQ(sessionOn(sameServer), here);
  // A new server in the same login.
  auto other = XServer::withScreens(1);
  ASSERT_TRUE(other);
  auto there = runOn(other->display());
  ASSERT_TRUE(there);
  plat::x11::X11WindowServer newServer(*there, *p.sys);
  const std::string next = sessionOn(newServer);
  EXPECT_FALSE(next.empty());
  EXPECT_NE(next, here);
}

TEST_F(X11Backend, TheTrackerPutsANewClientInTheActiveWorkspaceAndForgetsItWhenItEnds) {
  Engine::setRunning(true);
  WindowTracker& tracker = WindowTracker::shared();
  tracker.start();
  ASSERT_TRUE(tracker.started());
  WorkspaceManager& wm = WorkspaceManager::shared();
  ASSERT_TRUE(desk_->waitFor([&] { return wm.activeWorkspaceID().has_value(); }, 5));
  const Uuid active = *wm.activeWorkspaceID();

  auto term = start("tracked-term");
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(desk_->waitFor([&] { return wm.owner(term.window) == active; }, 10))
      << "the new xterm joined no workspace";
  EXPECT_EQ(tracker.pid(term.window), term.pid);
  EXPECT_EQ(tracker.title(term.window), "tracked-term");

  desk_->kill(term);
  EXPECT_TRUE(desk_->waitFor([&] { return !wm.isWindowTracked(term.window); }, 10))
      << "the ended xterm is still tracked";
  EXPECT_FALSE(tracker.pid(term.window));
  Engine::setRunning(false);
}

}  // namespace
}  // namespace vemble::test
