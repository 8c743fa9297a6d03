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

// tests/CMakeLists.txt names the binary; a test binary run by hand finds it in the build tree.
std::string binaryPath() {
  if (const char* binary = std::getenv("VEMBLE_BINARY")) return binary;
  auto self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "src" / "vemble").string();
}

class VembleBinary : public ::testing::TestWithParam<std::vector<int>> {
 protected:
  void SetUp() override {
    path_ = binaryPath();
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

struct Finished {
  int status = -1;
  std::string out, err;
};

// Runs the program with `args` to its end; its output is small enough for the pipes.
Finished runToEnd(const std::string& path, std::vector<std::string> args) {
  int out[2], err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  Finished f;
  auto status = waitForExit(pid, 30);
  if (!status) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  } else if (WIFEXITED(*status)) {
    f.status = WEXITSTATUS(*status);
  }
  for (auto [fd, into] : {std::pair{out[0], &f.out}, std::pair{err[0], &f.err}}) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) into->append(buf, static_cast<size_t>(n));
    ::close(fd);
  }
  return f;
}

// As Linux programs do: answers on standard output and status 0; mistakes on standard error and
// status 2. No display is needed for either.
TEST(VembleCommandLine, AnswersHelpAndVersionAndRefusesUnknownOptions) {
  const std::string path = binaryPath();
  Finished help = runToEnd(path, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: vemble")) << help.out;
  EXPECT_EQ(help.err, "");
  Finished version = runToEnd(path, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("vemble 0.")) << version.out;
  Finished bogus = runToEnd(path, {"--bogus"});
  EXPECT_EQ(bogus.status, 2);
  EXPECT_EQ(bogus.out, "");
  EXPECT_EQ(bogus.err,
            "vemble: unrecognized option '--bogus'\nTry 'vemble --help' for more information.\n");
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
