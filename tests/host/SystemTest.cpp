// System facts, the log's stream lines, and the stand-in desktop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>

#include "host/HostTestSupport.h"
#include "platform/host/EmptyDesktop.h"
#include "platform/host/HostClock.h"
#include "platform/host/HostLog.h"
#include "platform/host/HostSystemInfo.h"
#include "platform/qt/QtMainLoop.h"

// After the platform headers: Qt's `signals` keyword macro would rewrite their members.
#include <QGuiApplication>
#include <QScreen>

namespace vemble::plat::host {
namespace {

using ::testing::MatchesRegex;

// Checks what the host layer reports about the machine, how its log prints, and the desktop that
// has no windows. Parsing and formatting are fed fixed inputs with known results, while values
// that differ between machines are compared with the system's own calls or only bounded. The
// desktop tests share a fixture with a real main loop and expect empty lists for other programs,
// but true values for the own process and for Qt's screens.
TEST(HostSystemInfo, VersionTriples) {
  struct Case {
    const char* release;
    const char* triple;
  } cases[] = {
      {"6.1.0-18-amd64", "6.1.0"},
      {"6.18.44-fc-v2633", "6.18.44"},
      {"5.10", "5.10.0"},
      {"6", "6.0.0"},
      {"6.9.0-rc1+", "6.9.0"},
      {"4.19.1.2", "4.19.1"},
      {"", "0.0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(versionTriple(c.release), c.triple) << c.release;
}

TEST(HostSystemInfo, BootTimeAndIdentity) {
  EXPECT_EQ(bootTimeFromProcStat("cpu  1 2 3\nbtime 1700000000\nprocesses 5\n"), 1700000000);
  // Without a btime line the result is 0, the value the check on the real boot time below rules
  // out.
  EXPECT_EQ(bootTimeFromProcStat("cpu  1 2 3\n"), 0);
  HostSystemInfo sys;
  int64_t boot = sys.bootTime();
  EXPECT_GT(boot, 0);
  EXPECT_LE(boot, std::time(nullptr));
  EXPECT_EQ(sys.uid(), ::getuid());
  EXPECT_FALSE(sys.home().empty());
  EXPECT_THAT(sys.osVersionText(), MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
  EXPECT_FALSE(sys.has(SystemInfo::Cap::ScreenCapture));
}

TEST(HostSystemInfo, LoginSession) {
  // A trailing newline is accepted, but a sign, a trailing letter, an empty text or a number
  // beyond 32 bits gives no session. 4294967295 fits in 32 bits and still means none.
  struct Case {
    const char* text;
    std::optional<std::string> id;
  } cases[] = {
      {"3", "3"},
      {"17\n", "17"},
      {"4294967295", std::nullopt},  // in no audit session
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"12a", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(auditSessionFromText(c.text), c.id) << c.text;
  // One login session throughout the process.
  HostSystemInfo sys;
  // May be empty on a machine without audit sessions, so only its stability is required, and that
  // a present value is not blank.
  std::optional<std::string> first = sys.loginSessionID();
  EXPECT_EQ(sys.loginSessionID(), first);
  if (first) {
    EXPECT_FALSE(first->empty());
  }
}

TEST(HostClock, MediaIsMonotonicAndOffsetsAreLocal) {
  HostClock clock;
  double a = clock.media(), b = clock.media();
  // Equal readings are allowed: two calls can fall within one clock step.
  EXPECT_LE(a, b);
  EXPECT_GT(clock.wall(), 978307200.0);  // after 2001
  time_t now = std::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is in seconds east of UTC and includes summer time at that instant, so both sides
  // must use the same `now`.
  EXPECT_EQ(clock.utcOffset(static_cast<double>(now)), local.tm_gmtoff);
}

TEST(HostLog, StreamLinesAndPriorities) {
  // 2024-03-01 12:34:56.789 UTC shown two hours east.
  EXPECT_EQ(HostLog::streamLine(1709296496.789, 7200, "Workspaces", "switched"),
            "2024-03-01 14:34:56.789 [Workspaces] switched\n");
  // An empty category prints as "default", and a whole second still gets three decimals.
  EXPECT_EQ(HostLog::streamLine(1709296496.0, 0, "", "launched"),
            "2024-03-01 12:34:56.000 [default] launched\n");
  // The numbers are those of syslog, where a smaller one is more severe: debug 7, info 6, notice
  // 5, error 3.
  EXPECT_EQ(HostLog::priority(Level::Debug), 7);
  EXPECT_EQ(HostLog::priority(Level::Info), 6);
  EXPECT_EQ(HostLog::priority(Level::Default), 5);
  EXPECT_EQ(HostLog::priority(Level::Error), 3);
}

TEST(HostLog, StreamSinkRedactsPrivateValues) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  {
    HostLog log(HostLog::Sink::Stream, p[1]);
    LogArg args[] = {std::string("Secret Title"), std::string("Work")};
    log.write("Workspaces", Level::Info, "title %{private}@ in %{public}@", args);
  }
  ::close(p[1]);
  char buf[512];
  // The write end is closed by now, so if nothing was logged this returns 0 and the test fails
  // instead of hanging.
  ssize_t n = ::read(p[0], buf, sizeof buf);
  ::close(p[0]);
  ASSERT_GT(n, 0);
  EXPECT_THAT(std::string(buf, static_cast<size_t>(n)),
              MatchesRegex("[0-9-]+ [0-9:.]+ \\[Workspaces\\] title <private> in Work\n"));
}

class EmptyDesktopTest : public test::WithQtApp, public ::testing::Test {
 protected:
  // The desktop is built from the two members above it, so it must stay last: built after them and
  // destroyed before them.
  qt::QtMainLoop main;
  HostSystemInfo sys;
  EmptyDesktop desktop{main, sys};
};

TEST_F(EmptyDesktopTest, ListsAnswerEmptyNotFailure) {
  EXPECT_EQ(desktop.ws.list(kListOnScreenOnly | kListExcludeDesktop)->size(), 0u);
  WindowID ids[] = {1, 2};
  EXPECT_EQ(desktop.ws.describe(ids)->size(), 0u);
  EXPECT_EQ(desktop.ws.above(1), std::nullopt);  // private call: absent
  EXPECT_TRUE(desktop.apps.running().empty());
  EXPECT_TRUE(desktop.ax.processTrusted());
  // An application without windows gives success with an empty list, whereas a single missing
  // value, the focused window below, gives NoValue.
  auto windows = desktop.ax.copy(desktop.ax.application(42), ax::kWindows);
  ASSERT_TRUE(windows.ok());
  EXPECT_TRUE(std::get<std::vector<AXElement>>(windows.value).empty());
  EXPECT_EQ(desktop.ax.copy(desktop.ax.application(42), ax::kFocusedWindow).err, AXError::NoValue);
  EXPECT_FALSE(desktop.front.hasSetFront());
  EXPECT_EQ(desktop.ws.levelForKey(LevelKey::Floating), 3);
}

TEST_F(EmptyDesktopTest, TheOwnApplicationIsReal) {
  SelfApp& self = desktop.apps.self();
  EXPECT_EQ(self.pid(), ::getpid());
  EXPECT_EQ(self.bundleID(), "com.vemble.app");
  EXPECT_FALSE(self.version().empty());
  self.setPolicy(Policy::Regular);
  EXPECT_EQ(self.policy(), Policy::Regular);
}

TEST_F(EmptyDesktopTest, ScreensComeFromQtInScreenSpace) {
  auto screens = desktop.screens.screens();
  auto qs = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), static_cast<size_t>(qs.size()));
  ASSERT_FALSE(screens.empty());
  QRect primary = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(screens[0].frame,
            (ScreenRect{0, 0, double(primary.width()), double(primary.height())}));
  // The visible frame, flipped: its bottom edge measured from the primary's bottom.
  QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  // QRect::bottom() is one less than top plus height, but the difference cancels that: bottoms of
  // 1079 and 1039 give 40.
  EXPECT_EQ(screens[0].visibleFrame.y, double(primary.bottom() - avail.bottom()));
  auto displays = desktop.screens.activeDisplays();
  ASSERT_TRUE(displays);
  ASSERT_EQ(displays->size(), screens.size());
  EXPECT_EQ(screens[0].number, (*displays)[0].id);
  EXPECT_EQ(desktop.screens.mainDisplay(), (*displays)[0].id);
  ASSERT_TRUE((*displays)[0].uuid);
  EXPECT_THAT(*(*displays)[0].uuid,
              MatchesRegex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
}

TEST_F(EmptyDesktopTest, ApplicationsCannotBeOpenedAndSaySo) {
  std::optional<std::string> error;
  // Kept apart from `error`, so a callback that brings no error ends the wait and fails the check
  // below.
  bool done = false;
  desktop.apps.open("/usr/share/applications/x.desktop", {},
                    [&](std::optional<Pid> pid, std::optional<std::string> e) {
                      EXPECT_EQ(pid, std::nullopt);
                      error = e;
                      done = true;
                    });
  main.runUntil([&] { return done; }, 20);
  EXPECT_TRUE(error.has_value());
}

}  // namespace
}  // namespace vemble::plat::host
