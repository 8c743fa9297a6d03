// The real `vemble` program ends cleanly on its termination signals.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/HostTestSupport.h"
#include "platform/host/HostProcessTable.h"

extern char** environ;

namespace vemble::test {
namespace {

// Whether the process has its termination signals blocked: from then on a signal waits for the
// main loop instead of ending the program.
bool blocksTermination(pid_t pid) {
  std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("SigBlk:");
  if (at == std::string::npos) return false;
  uint64_t mask = std::stoull(status.substr(at + 7), nullptr, 16);
  auto bit = [](int sig) { return uint64_t{1} << (sig - 1); };
  return (mask & bit(SIGTERM)) && (mask & bit(SIGINT)) && (mask & bit(SIGHUP));
}

// The exit status, or none when the process is still running after the cap (a hang, not slowness).
std::optional<int> waitForExit(pid_t pid, double capSeconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(capSeconds);
  while (std::chrono::steady_clock::now() < end) {
    int status;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

class VembleBinary : public ::testing::TestWithParam<std::vector<int>> {
 protected:
  void SetUp() override {
    // tests/CMakeLists.txt names the binary; a test binary run by hand finds it in the build tree.
    if (const char* binary = std::getenv("VEMBLE_BINARY")) {
      path_ = binary;
    } else {
      auto self = std::filesystem::read_symlink("/proc/self/exe");
      path_ = (self.parent_path().parent_path() / "src" / "vemble").string();
    }
    ASSERT_EQ(::access(path_.c_str(), X_OK), 0) << "no vemble program at " << path_;
    config_ = std::make_unique<TempDir>();
  }

  pid_t start() {
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                    "XDG_CONFIG_HOME=" + config_->path()};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      if (!v.starts_with("QT_QPA_PLATFORM=") && !v.starts_with("XDG_CONFIG_HOME="))
        envp.push_back(*e);
    }
    envp.push_back(nullptr);
    char* argv[] = {path_.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, path_.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return pid;
  }

  std::string path_;
  std::unique_ptr<TempDir> config_;
};

TEST_P(VembleBinary, ExitsWithStatusZeroOnATerminationSignal) {
  pid_t pid = start();
  ASSERT_GT(pid, 0);
  // Running: its signals are blocked (first thing in main), and it has not ended.
  bool ready = false;
  for (int i = 0; i < 3000 && !ready; ++i) {
    ready = blocksTermination(pid);
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ready) << "vemble never started";
  for (int sig : GetParam()) ASSERT_EQ(::kill(pid, sig), 0);
  auto status = waitForExit(pid, 30);
  if (!status) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    FAIL() << "vemble did not exit";
  }
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, VembleBinary,
                         ::testing::Values(std::vector<int>{SIGTERM}, std::vector<int>{SIGINT},
                                           std::vector<int>{SIGHUP},
                                           // A second signal while quitting is ignored.
                                           std::vector<int>{SIGTERM, SIGINT, SIGHUP}),
                         [](const auto& test) {
                           std::string name;
                           for (int sig : test.param)
                             name += sig == SIGTERM ? "Term" : sig == SIGINT ? "Int" : "Hup";
                           return name;
                         });

}  // namespace
}  // namespace vemble::test
