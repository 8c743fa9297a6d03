// The log file's writer through the files family: which files it creates, which it leaves alone,
// and that no thread waits for the main thread to write.

#include <gtest/gtest.h>

#include <string>

#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/World.h"
#include "store/LogFile.h"
#include "support/SimTest.h"

namespace vemble {
namespace {

class LogFileWriterTest : public test::SimTest {
 protected:
  std::string folder() { return world().system().home() + "/Library/Logs"; }
  std::string file() { return folder() + "/Vemble.log"; }
  void switchOn() {
    world().defaults().seed("fileLog", true);
    ASSERT_TRUE(plat::files().makeDirectories(folder()).ok());
  }
  // The file's text; "<none>" when it cannot be read.
  std::string text() {
    auto r = plat::files().read(file());
    return r.ok() ? r.value() : "<none>";
  }
  std::string lineNow(const std::string& message) {
    double wall = world().clock().wall();
    return FileLog::stamp(wall, world().clock().utcOffset(wall)) + " " + message + "\n";
  }
};

TEST_F(LogFileWriterTest, OnlyAMissingFileIsCreatedAndAnUnopenableOneIsLeftAsItIs) {
  switchOn();
  // Missing: the line becomes the file's whole content.
  std::string first = lineNow("first");
  FileLog::write("first");
  advance(0.1);
  EXPECT_EQ(text(), first);

  // There but not to be opened: the line is dropped, the file keeps what it had.
  world().files().setMode(file(), 0);
  FileLog::write("dropped");
  advance(0.1);
  world().files().setMode(file(), 0600);
  EXPECT_EQ(text(), first);

  // Once it opens again, lines are appended as before.
  std::string again = lineNow("again");
  FileLog::write("again");
  advance(0.1);
  EXPECT_EQ(text(), first + again);
}

TEST_F(LogFileWriterTest, TheFirstWriteFromAnotherThreadDoesNotWaitForTheMainThread) {
  switchOn();
  std::string seen;
  plat::mainLoop().post([&] {
    plat::dispatch().global(plat::Qos::Utility).async([] { FileLog::write("from a worker"); });
    // The main thread is busy; the worker's line is in the file meanwhile.
    plat::dispatch().sleep(1);
    seen = text();
  });
  advance(2);
  EXPECT_NE(seen.find(" from a worker\n"), std::string::npos) << seen;
  // The main thread now finds the same state: the file stays on and keeps one writer.
  EXPECT_TRUE(FileLog::enabled());
  FileLog::write("from main");
  advance(0.1);
  std::string all = text();
  EXPECT_NE(all.find(" from a worker\n"), std::string::npos) << all;
  EXPECT_NE(all.find(" from main\n"), std::string::npos) << all;
  EXPECT_LT(all.find(" from a worker\n"), all.find(" from main\n")) << all;
}

TEST_F(LogFileWriterTest, AWorkerThatWritesBeforeAnyMainThreadUseFindsTheFileOff) {
  // With the file off, a worker's first use answers at once and writes nothing.
  ASSERT_TRUE(plat::files().makeDirectories(folder()).ok());
  bool answered = false;
  plat::mainLoop().post([&] {
    plat::dispatch().global(plat::Qos::Utility).async([&answered] {
      FileLog::write("nothing");
      answered = true;
    });
    plat::dispatch().sleep(1);
    EXPECT_TRUE(answered);
  });
  advance(2);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(FileLog::enabled());
  EXPECT_FALSE(plat::files().exists(file()));
}

// Two programs one after the other, the first ending before its main thread took over the state
// a worker made: the second starts from nothing.
TEST(LogFileProgramsTest, AStateMadeOffTheMainThreadEndsWithItsProgram) {
  // Given by hand, as the command line gives it too ("-fileLog 1", "-fileLog YES").
  for (const auto& [stored, on] :
       {std::pair{Value(true), true}, std::pair{Value(), false}, std::pair{Value(int64_t{1}), true},
        std::pair{Value("YES"), true}, std::pair{Value(int64_t{0}), false}}) {
    SCOPED_TRACE(describe(stored));
    plat::sim::World w;
    if (!stored.isNone()) w.defaults().seed("fileLog", stored);
    std::string folder = w.system().home() + "/Library/Logs";
    ASSERT_TRUE(plat::files().makeDirectories(folder).ok());
    plat::dispatch().global(plat::Qos::Utility).async([] { FileLog::write("from a worker"); });
    // The main thread sleeps through the worker's write and never runs its loop again.
    plat::dispatch().sleep(0.5);
    EXPECT_EQ(plat::files().exists(folder + "/Vemble.log"), on);
  }
}

}  // namespace
}  // namespace vemble
