// The real `vemble` program: it ends through its quit sequence on the termination signals, and a
// second start hands its URLs to the running one over a private session bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Json.h"
#include "base/Value.h"
#include "host/HostTestSupport.h"
#include "platform/host/HostDefaults.h"
#include "platform/host/HostProcessTable.h"
#include "workspaces/SessionRecords.h"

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

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int stdoutFd = -1) {
  std::vector<char*> envp;
  std::vector<std::string> own = env;
  for (auto& e : own) envp.push_back(e.data());
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    bool replaced = false;
    for (const auto& mine : env)
      if (v.starts_with(mine.substr(0, mine.find('=') + 1))) replaced = true;
    if (!replaced) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// A session bus of the test's own, so that no program of the user's session is reached and the
// program under test is alone on its bus.
class PrivateBus {
 public:
  PrivateBus() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, fds[1]);
    ::close(fds[1]);
    std::string text;
    char buf[256];
    while (text.find('\n') == std::string::npos) {
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    address_ = text.substr(0, text.find('\n'));
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

class VembleBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = binaryPath();
    ASSERT_EQ(::access(path_.c_str(), X_OK), 0) << "no vemble program at " << path_;
    config_ = std::make_unique<TempDir>();
    bus_ = std::make_unique<PrivateBus>();
    ASSERT_FALSE(bus_->address().empty()) << "no dbus-daemon";
  }

  std::vector<std::string> env() const {
    return {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + config_->path(),
            "DBUS_SESSION_BUS_ADDRESS=" + bus_->address()};
  }

  pid_t start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), path_);
    return spawn(args, env());
  }

  // Started and running its main loop (its signals blocked, first thing in main).
  pid_t startRunning() {
    pid_t pid = start();
    EXPECT_GT(pid, 0);
    bool ready = false;
    for (int i = 0; i < 3000 && !ready; ++i) {
      ready = blocksTermination(pid);
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ready) << "vemble never started";
    return pid;
  }

  // The launch handler has run (its first-run decision is on disk; the engine starts in the same
  // turn of the main loop).
  bool launched() {
    for (int i = 0; i < 3000; ++i) {
      if (readFile(config_->path() + "/vemble/com.vemble.app.json").find("firstRunTrackV1") !=
          std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The session the program saved, read back as the next launch would.
  std::optional<Session> savedSession() {
    plat::host::HostDefaults defaults("com.vemble.app", config_->path() + "/vemble", {});
    auto v = defaults.get("sessionV1");
    const Bytes* data = v ? asBytes(*v) : nullptr;
    if (!data) return std::nullopt;
    return json::decode<Session>(std::span<const uint8_t>(data->data(), data->size()));
  }

  int endsWithStatus(pid_t pid, double cap = 30) {
    auto status = waitForExit(pid, cap);
    if (!status) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ADD_FAILURE() << "vemble did not exit";
      return -1;
    }
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  std::string path_;
  std::unique_ptr<TempDir> config_;
  std::unique_ptr<PrivateBus> bus_;
};

class VembleSignals : public VembleBinary,
                      public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(VembleSignals, EndsThroughTheQuitSequenceWithStatusZero) {
  pid_t pid = startRunning();
  ASSERT_GT(pid, 0);
  // The launch restored the session, so the quit saves it.
  ASSERT_TRUE(launched());
  for (int sig : GetParam()) ASSERT_EQ(::kill(pid, sig), 0);
  EXPECT_EQ(endsWithStatus(pid), 0);
  // The quit sequence ran: the session was saved on the way out.
  std::optional<Session> saved = savedSession();
  ASSERT_TRUE(saved.has_value());
  ASSERT_FALSE(saved->workspaces.empty());
  EXPECT_EQ(saved->workspaces.front().name, "Main");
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

INSTANTIATE_TEST_SUITE_P(Signals, VembleSignals,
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

TEST_F(VembleBinary, ASecondStartHandsItsURLsToTheRunningOne) {
  pid_t running = startRunning();
  ASSERT_GT(running, 0);
  ASSERT_TRUE(launched());
  // Handed over, in order, then the second start exits 0 at once.
  pid_t second =
      start({"vemble://new?name=Mail", "vemble://new?name=Code", "vemble://switch?name=Mail"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(endsWithStatus(second, 20), 0);
  // A URL that names nothing, a malformed one and one too long change nothing and crash nothing.
  pid_t third = start({"vemble://new?name=%ZZ", "vemble://delete?number=99999999999999999999999",
                       "vemble://new?name=" + std::string(65, 'x'), "vemble:", "vemble://"});
  ASSERT_GT(third, 0);
  EXPECT_EQ(endsWithStatus(third, 20), 0);
  // The URLs were queued on the running program's main loop before the calls returned; the
  // signal's turn comes after them.
  ASSERT_EQ(::kill(running, SIGTERM), 0);
  EXPECT_EQ(endsWithStatus(running), 0);

  std::optional<Session> saved = savedSession();
  ASSERT_TRUE(saved.has_value());
  std::vector<std::string> names;
  for (const Workspace& w : saved->workspaces) names.push_back(w.name);
  EXPECT_THAT(names, ::testing::ElementsAre("Main", "Mail", "Code"));
  ASSERT_EQ(saved->workspaces.size(), 3u);
  EXPECT_EQ(saved->activeID, saved->workspaces[1].id);  // switched to Mail last
}

// A command costs a process start and one call: the second start hands over before it connects to
// a display or reads settings. Here it has neither (Qt on xcb with no display aborts the program).
TEST_F(VembleBinary, ASecondStartHandsOverBeforeItStartsAnything) {
  pid_t running = startRunning();
  ASSERT_GT(running, 0);
  ASSERT_TRUE(launched());
  TempDir elsewhere;
  std::ofstream(elsewhere / "not-a-folder") << "x";
  pid_t second = spawn(
      {path_, "vemble://new?name=Mail"},
      {"QT_QPA_PLATFORM=xcb",
       "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_CONFIG_HOME=" + (elsewhere / "not-a-folder"),
       "HOME=" + (elsewhere / "not-a-folder"), "DBUS_SESSION_BUS_ADDRESS=" + bus_->address()});
  ASSERT_GT(second, 0);
  EXPECT_EQ(endsWithStatus(second, 20), 0);
  ASSERT_EQ(::kill(running, SIGTERM), 0);
  EXPECT_EQ(endsWithStatus(running), 0);

  std::optional<Session> saved = savedSession();
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(saved->workspaces.size(), 2u);
  EXPECT_EQ(saved->workspaces[1].name, "Mail");
  EXPECT_EQ(saved->activeID, saved->workspaces[1].id);
}

TEST_F(VembleBinary, OneProgramPerSession) {
  pid_t running = startRunning();
  ASSERT_GT(running, 0);
  // Started again without URLs: a reopen for the running one; no second program stays.
  pid_t second = start();
  EXPECT_EQ(endsWithStatus(second, 20), 0);
  ::kill(running, SIGTERM);
  EXPECT_EQ(endsWithStatus(running), 0);
}

}  // namespace
}  // namespace vemble::test
