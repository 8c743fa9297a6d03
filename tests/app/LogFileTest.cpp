/*
 * Checks the text log on a simulated desktop, whose clock moves when a test advances it or a block
 * sleeps. A test stores the setting and makes the folder, writes lines or blocks the main loop,
 * lets time pass so that the lines reach the file, and then reads the file back. The order
 * matters, because the setting counts from the first use of the log on. Starting the stall watch
 * also writes the launch line, so tests that only write see no such line.
 */
#include "store/LogFile.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/World.h"
#include "support/SimTest.h"

namespace vemble {
namespace {

class LogFileTest : public test::SimTest {
 protected:
  plat::sim::SimFiles& files() { return world().files(); }
  std::string logs() { return world().system().home() + "/Library/Logs"; }
  std::string path() { return logs() + "/Vemble.log"; }
  // Must run before the first use of the log. The folder is made here because the log does not
  // make it. A failed ASSERT leaves only this helper, and the test goes on.
  void turnOn() {
    world().defaults().seed("fileLog", true);
    ASSERT_TRUE(files().makeDirectories(logs()));
  }
  // A missing or unreadable file reads as empty text, so tests that mean "no file" ask exists()
  // instead.
  std::string contents() {
    auto text = files().read(path());
    return text ? *text : std::string();
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::istringstream in(contents());
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // The messages of the lines, without their stamps.
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    // A stamp is 23 characters, as in "1970-01-01 00:00:00.000", and a space follows, so the
    // message starts at 24. A line with nothing after that is kept whole behind a mark, which
    // shows it in a failed comparison.
    for (const auto& l : lines()) out.push_back(l.size() > 24 ? l.substr(24) : "<short line> " + l);
    return out;
  }
  // Take this before advancing the clock, at the moment of the write it is compared with.
  std::string stampNow() {
    double wall = world().clock().wall();
    return FileLog::stamp(wall, world().clock().utcOffset(wall));
  }
};

// Milliseconds are cut off, not rounded: 0.9999 gives .999. Times before 1970 count down from the
// epoch, so -1.5 is 23:59:58.500 of the day before. The offset is in seconds and can change the
// date: 19800 is five and a half hours, which takes 23:59:59.500 on December 31 to 05:29:59.500 on
// January 1.
TEST(FileLogStampTest, GregorianAsciiLocalTime) {
  struct Case {
    double wall;
    int offset;
    const char* text;
  } cases[] = {
      {0, 0, "1970-01-01 00:00:00.000"},
      {0.9999, 0, "1970-01-01 00:00:00.999"},
      {1709164800.25, 0, "2024-02-29 00:00:00.250"},
      {1709164800.25, -3600, "2024-02-28 23:00:00.250"},
      {1735689599.5, 0, "2024-12-31 23:59:59.500"},
      {1735689599.5, 19800, "2025-01-01 05:29:59.500"},
      {978307200, 0, "2001-01-01 00:00:00.000"},
      {-1.5, 0, "1969-12-31 23:59:58.500"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileLog::stamp(c.wall, c.offset), c.text) << c.wall;
}

TEST_F(LogFileTest, OffByDefaultWritesNothingAndStartsNoThread) {
  // The folder exists, so a missing file can only come from the setting.
  ASSERT_TRUE(files().makeDirectories(logs()));
  EXPECT_FALSE(FileLog::enabled());
  bool built = false;
  // The form that takes a function builds its text only when the log is on, so callers pay nothing
  // for costly messages while it is off.
  FileLog::write([&] {
    built = true;
    return std::string("x");
  });
  FileLog::write("switch to Main");
  FileLog::startStallWatch();
  // Longer than the 350 ms block that is reported when the log is on.
  plat::mainLoop().post([] { plat::dispatch().sleep(0.5); });
  advance(2);
  EXPECT_FALSE(built);
  EXPECT_FALSE(files().exists(path()));
  // Turning it on takes effect at the next launch only.
  world().defaults().set("fileLog", true);
  FileLog::write("switch to Main");
  advance(0.1);
  EXPECT_FALSE(files().exists(path()));
}

TEST_F(LogFileTest, LaunchLineAndAppendsWithStamps) {
  turnOn();
  std::string launchStamp = stampNow();
  FileLog::startStallWatch();
  advance(0.5);
  std::string switchStamp = stampNow();
  FileLog::write("switch to Work");
  FileLog::write([] { return std::string("pie open workspace"); });
  advance(0.1);
  EXPECT_EQ(lines(), (std::vector<std::string>{launchStamp + " Vemble launched (build 1)",
                                               switchStamp + " switch to Work",
                                               switchStamp + " pie open workspace"}));
  ASSERT_FALSE(contents().empty());
  // Splitting into lines hides a missing final newline, so it is checked separately.
  EXPECT_EQ(contents().back(), '\n');
  auto mode = files().mode(path());
  ASSERT_TRUE(mode);
  // The mask leaves the permission bits: the owner may read and write, and nobody else may do
  // anything.
  EXPECT_EQ(*mode & 0777, 0600u);
  EXPECT_EQ(FileLog::url(), path());
}

TEST_F(LogFileTest, LinesFromAnotherThreadKeepTheirOrder) {
  turnOn();
  plat::dispatch().global(plat::Qos::Utility).async([] {
    for (int i = 0; i < 5; ++i) FileLog::write("line " + std::to_string(i));
  });
  advance(0.1);
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"line 0", "line 1", "line 2", "line 3", "line 4"}));
}

TEST_F(LogFileTest, ABundleWithoutAVersionLogsAQuestionMark) {
  // Installs the program's own bundle without a version, so the launch line has no build number to
  // show.
  plat::sim::AppSpec self;
  self.bundleID = "com.vemble.app";
  self.name = "Vemble";
  self.bundlePath = "/Applications/Vemble.app";
  world().desktop().installApp(self);
  turnOn();
  FileLog::startStallWatch();
  advance(0.01);
  EXPECT_EQ(messages(), std::vector<std::string>{"Vemble launched (build ?)"});
}

TEST_F(LogFileTest, AFileOverTheLimitIsRemovedBeforeTheNextLine) {
  turnOn();
  // The limit itself is still allowed: 5,000,000 bytes are kept and appended to, and one byte more
  // removes the file, leaving the new line alone in it.
  struct Case {
    uint64_t size;
    bool kept;
  } cases[] = {{5'000'001, false}, {5'000'000, true}};
  for (const auto& c : cases) {
    files().put(path(), std::string(c.size, 'x'));
    std::string stamp = stampNow();
    FileLog::write("after");
    advance(0.01);
    std::string text = contents();
    std::string line = stamp + " after\n";
    if (c.kept) {
      EXPECT_EQ(text.size(), c.size + line.size());
      EXPECT_EQ(text.substr(c.size), line);
    } else {
      EXPECT_EQ(text, line);
    }
  }
}

TEST_F(LogFileTest, NoLogsFolderMeansNoFile) {
  world().defaults().seed("fileLog", true);
  FileLog::startStallWatch();
  FileLog::write("switch to Main");
  advance(0.5);
  // The log gives up quietly and does not create the folder either.
  EXPECT_FALSE(files().exists(logs()));
}

TEST_F(LogFileTest, AMainThreadBlockedPastTheThresholdIsReportedOnce) {
  turnOn();
  FileLog::startStallWatch();
  advance(1);
  // The main thread is busy for 350 ms.
  double blockedAt = 0;
  // The sleep runs inside the main loop, so nothing else runs there for 350 ms, while the watch
  // goes on from its own thread.
  plat::mainLoop().post([&] {
    blockedAt = now();
    plat::dispatch().sleep(0.35);
  });
  advance(1);
  std::vector<std::string> stalls, stamps;
  for (const auto& l : lines()) {
    // The length is tested first because substr throws when the start lies past the end.
    if (l.size() < 24 || !l.substr(24).starts_with("STALL")) continue;
    stalls.push_back(l.substr(24));
    stamps.push_back(l.substr(0, 23));
  }
  ASSERT_EQ(stalls.size(), 1u) << contents();
  int ms = std::stoi(stalls[0].substr(std::string("STALL main thread blocked ").size()));
  // From the watch's first look during the block to its end: the block less at most one pause.
  EXPECT_GE(ms, 295);
  // The watch cannot see more than the whole block.
  EXPECT_LE(ms, 350);
  EXPECT_EQ(stalls[0], "STALL main thread blocked " + std::to_string(ms) + " ms");
  // Written once the main thread runs again, not while it is blocked.
  double wallAtBlock = world().clock().wall() - now() + blockedAt;
  // Stamps have a fixed width with the largest unit first, so comparing them as strings compares
  // the times. The missing millisecond allows for the cut-off digits.
  EXPECT_GE(stamps[0], FileLog::stamp(wallAtBlock + 0.349, 0));
}

TEST_F(LogFileTest, AShortBlockIsNotAStall) {
  turnOn();
  FileLog::startStallWatch();
  for (int i = 0; i < 10; ++i) {
    // Each block of 90 ms is followed by about 210 ms of free time, so ten of them must not add up
    // to a stall.
    plat::mainLoop().post([] { plat::dispatch().sleep(0.09); });
    advance(0.3);
  }
  for (const auto& m : messages()) EXPECT_FALSE(m.starts_with("STALL")) << m;
}

TEST_F(LogFileTest, ASlowWindowListIsReported) {
  turnOn();
  // Just short of what is reported; 250 ms below is well over it.
  world().desktop().setListLatency(0.099);
  FileLog::startStallWatch();
  advance(1);
  for (const auto& m : messages()) EXPECT_FALSE(m.starts_with("STALL")) << m;
  world().desktop().setListLatency(0.25);
  advance(1);
  size_t slow = 0;
  for (const auto& m : messages()) {
    if (!m.starts_with("STALL window server")) continue;
    ++slow;
    EXPECT_EQ(m, "STALL window server took 250 ms to list windows");
  }
  // Each slow listing is reported anew, unlike a blocked main thread, which gives one line for the
  // whole block.
  EXPECT_GE(slow, 2u);
}

}  // namespace
}  // namespace vemble
