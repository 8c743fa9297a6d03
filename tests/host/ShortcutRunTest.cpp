// A macOS shortcut run on the real platform: a tool that ends before reading the workspace name
// it was handed must not end the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "host/HostTestSupport.h"
#include "platform/Platform.h"
#include "platform/host/HostPlatform.h"
#include "store/LogFile.h"
#include "workspaces/ShortcutsList.h"

namespace vemble {
namespace {

using ::testing::HasSubstr;

using test::ScopedEnv;

class ShortcutRunTest : public test::WithQtApp, public ::testing::Test {
 protected:
  ShortcutRunTest() {
    std::filesystem::create_directories(dir_ / "home/Library/Logs");
    std::filesystem::create_directories(dir_ / "config/vemble");
    // The log file is on, so the run's outcome shows in it.
    test::writeFile(dir_ / "config/vemble/com.vemble.app.json", "{\"fileLog\": true}\n");
    platform_.emplace(std::vector<std::string>{});
    previous_ = plat::installed() ? &plat::get() : nullptr;
    plat::install(&platform_->platform());
  }
  ~ShortcutRunTest() override {
    platform_->platform().services->clear();
    plat::install(previous_);
  }

  // A stand-in for the shortcuts tool: a shell script that ends at once without reading.
  std::string tool(int status) {
    std::string path = dir_ / "shortcuts";
    test::writeFile(path, "#!/bin/sh\nexit " + std::to_string(status) + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  std::string logFile() { return test::readFile(dir_ / "home/Library/Logs/Vemble.log"); }

  test::TempDir dir_;
  ScopedEnv home_{"HOME", dir_ / "home"};
  ScopedEnv config_{"XDG_CONFIG_HOME", dir_ / "config"};
  std::optional<plat::host::HostPlatform> platform_;
  plat::Platform* previous_ = nullptr;
};

TEST_F(ShortcutRunTest, AToolThatEndsBeforeReadingItsInputDoesNotEndTheProgram) {
  // As a test process starts: a broken pipe would end it.
  struct sigaction action {};
  ::signal(SIGPIPE, SIG_DFL);
  ASSERT_TRUE(FileLog::enabled());

  // Far more than a pipe holds, so the write is still going on when the tool ends.
  ShortcutsList::run("Focus", std::string(4'000'000, 'x'), tool(7));
  // The outcome is written on the log file's own queue: look between short turns of the main loop.
  bool done = false;
  for (int i = 0; i < 400 && !done; ++i) {
    platform_->mainLoop().runFor(0.05);
    done = logFile().find("failed (7)") != std::string::npos;
  }
  ASSERT_TRUE(done) << "no outcome in the log file: \"" << logFile() << "\"";
  EXPECT_THAT(logFile(), HasSubstr(" shortcut \"Focus\" failed (7): \n"));
  // Running shortcuts ignores broken pipes for the whole program.
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_IGN);
  ::signal(SIGPIPE, SIG_DFL);
}

}  // namespace
}  // namespace vemble
