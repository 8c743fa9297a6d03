// Pausing real processes: a process tree stopped parent first and continued children first, as
// the kernel reports it; a pid that now belongs to another process is never signalled; and after
// the program is killed with SIGKILL while processes are stopped, its next launch resumes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Engine.h"
#include "app/SettingsManager.h"
#include "base/Json.h"
#include "freeze/ProcessTable.h"
#include "freeze/SmartFreeze.h"
#include "host/HostTestSupport.h"
#include "platform/Platform.h"
#include "platform/host/HostPlatform.h"
#include "workspaces/WorkspaceManager.h"

extern char** environ;

namespace vemble {
namespace {

using ::testing::ElementsAre;

constexpr const char* kSleeper = "com.example.sleeper";

char procState(pid_t pid) {
  std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

template <class F>
bool within(double seconds, F done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

pid_t spawnWith(std::vector<std::string> argv, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    bool replaced = false;
    for (const auto& x : extraEnv)
      if (v.substr(0, v.find('=') + 1) == std::string_view(x).substr(0, x.find('=') + 1))
        replaced = true;
    if (!replaced) env.emplace_back(v);
  }
  std::vector<char*> envp, raw;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, raw[0], nullptr, nullptr, raw.data(), envp.data()) != 0) return -1;
  return pid;
}

std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> out;
  std::string text =
      test::readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at && text[at] != '\n') out.push_back(std::stoi(text.substr(at, end - at)));
    at = end + 1;
  }
  return out;
}

// A shell with two sleeping children: an application and its child processes. Killed with its
// children at the end.
struct Tree {
  Tree() {
    pid = spawnWith({"/bin/sh", "-c", "sleep 300 & sleep 300 & wait"}, {});
    within(10, [&] { return children().size() == 2; });
  }
  ~Tree() {
    for (pid_t c : children()) {
      ::kill(c, SIGKILL);
      ::kill(c, SIGCONT);
    }
    ::kill(pid, SIGKILL);
    ::kill(pid, SIGCONT);
    ::waitpid(pid, nullptr, 0);
  }
  std::vector<pid_t> children() const { return childrenOf(pid); }
  std::vector<pid_t> all() const {
    std::vector<pid_t> out{pid};
    for (pid_t c : children()) out.push_back(c);
    return out;
  }
  pid_t pid = -1;
};

// The running applications: the tree's shell, hidden, as a regular application.
class OneApp final : public plat::Apps {
 public:
  OneApp(plat::Apps& inner, pid_t pid) : inner_(inner), pid_(pid) {}
  std::vector<plat::AppInfo> running() override { return {info()}; }
  std::optional<plat::AppInfo> byPid(Pid pid) override {
    if (pid == pid_) return info();
    return std::nullopt;
  }
  std::vector<plat::AppInfo> byBundleID(std::string_view id) override {
    if (id == kSleeper) return {info()};
    return {};
  }
  std::optional<plat::AppInfo> frontmost() override { return std::nullopt; }
  bool activate(Pid, bool) override { return false; }
  bool hide(Pid) override { return false; }
  bool unhide(Pid) override { return false; }
  bool terminate(Pid) override { return false; }
  plat::Token observeList(std::function<void()> fn, bool callNow) override {
    return inner_.observeList(std::move(fn), callNow);
  }
  plat::Token observeApp(Pid pid, std::function<void()> fn) override {
    return inner_.observeApp(pid, std::move(fn));
  }
  std::optional<Value> infoPlist(std::string_view p, std::string_view k) override {
    return inner_.infoPlist(p, k);
  }
  bool isPlatformSigned(std::string_view p) override { return inner_.isPlatformSigned(p); }
  std::optional<plat::Image> icon(Pid) override { return std::nullopt; }
  std::optional<plat::Image> iconForFile(std::string_view) override { return std::nullopt; }
  std::optional<std::string> locate(std::string_view) override { return std::nullopt; }
  std::string displayName(std::string_view p) override { return inner_.displayName(p); }
  void open(std::string_view p, const plat::OpenConfig& c,
            std::function<void(std::optional<Pid>, std::optional<std::string>)> done) override {
    inner_.open(p, c, std::move(done));
  }
  plat::SelfApp& self() override { return inner_.self(); }

 private:
  plat::AppInfo info() const {
    plat::AppInfo a;
    a.pid = pid_;
    a.bundleID = kSleeper;
    a.name = "Sleeper";
    a.bundlePath = "/opt/Sleeper.app";
    a.finishedLaunching = true;
    a.hidden = true;
    return a;
  }
  plat::Apps& inner_;
  pid_t pid_;
};

// Every signal as it is sent, with the kernel's state of the tree at that instant.
class SignalLog final : public plat::ProcessTable {
 public:
  SignalLog(plat::ProcessTable& inner, std::function<std::vector<pid_t>()> tree)
      : inner_(inner), tree_(std::move(tree)) {}
  Pid selfPid() const override { return inner_.selfPid(); }
  std::vector<Pid> listPids() override { return inner_.listPids(); }
  std::optional<plat::ProcInfo> info(Pid pid) override { return inner_.info(pid); }
  std::vector<plat::ProcInfo> all() override { return inner_.all(); }
  std::optional<plat::ProcUsage> usage(Pid pid) override { return inner_.usage(pid); }
  std::vector<Pid> childPids(Pid pid, size_t max) override { return inner_.childPids(pid, max); }
  std::optional<std::string> cwd(Pid pid) override { return inner_.cwd(pid); }
  plat::SendResult signalIfSame(Pid pid, plat::StartTime start, plat::Sig sig, int* err) override {
    std::string states;
    for (pid_t p : tree_()) states += procState(p);
    sent.push_back(std::string(sig == plat::Sig::Stop ? "STOP " : "CONT ") + std::to_string(pid) +
                   " [" + states + "]");
    return inner_.signalIfSame(pid, start, sig, err);
  }
  std::vector<std::string> sent;

 private:
  plat::ProcessTable& inner_;
  std::function<std::vector<pid_t>()> tree_;
};

// The program on the real platform, with `app` (a shell with children) as its one hidden
// application, in a workspace that is not shown, set to be paused after a second out of sight.
// Signals are logged with the kernel's state of [app, its children...] at each.
class FreezeHost : public test::WithQtApp {
 public:
  FreezeHost(const std::string& dir, pid_t app)
      : home_("HOME", dir), config_("XDG_CONFIG_HOME", dir + "/config") {
    std::filesystem::create_directories(dir + "/config/vemble");
    platform_.emplace(std::vector<std::string>{});
    plat::Platform& p = platform_->platform();
    apps_.emplace(*p.apps, app);
    signals_.emplace(*p.ptable, [app] {
      std::vector<pid_t> out{app};
      for (pid_t c : childrenOf(app)) out.push_back(c);
      return out;
    });
    p.apps = &*apps_;
    p.ptable = &*signals_;
    previous_ = plat::installed() ? &plat::get() : nullptr;
    plat::install(&p);
  }
  ~FreezeHost() {
    platform_->platform().services->clear();
    plat::install(previous_);
  }
  // Runs the pass until the application is paused (two passes of the 10 s timer).
  bool pause() {
    Engine::setRunning(true);
    WorkspaceManager& wm = WorkspaceManager::shared();
    wm.restoreSession({});
    wm.assignApp(kSleeper, wm.createWorkspace("Other").id);
    SettingsManager::shared().setFreezeMode(SettingsManager::FreezeMode::always, kSleeper);
    plat::defaults().set("smartFreezeDelay", 1.0);
    SmartFreeze::shared().start();
    for (int i = 0; i < 700 && SmartFreeze::shared().frozen().empty(); ++i)
      platform_->mainLoop().runFor(0.05);
    return !SmartFreeze::shared().frozen().empty();
  }
  std::vector<std::string>& sent() { return signals_->sent; }
  void storeRecord(const SmartFreeze::Record& record) {
    std::string text = json::encode(std::vector{record}).value_or("");
    plat::defaults().set("frozenV1", Bytes(text.begin(), text.end()));
  }

 private:
  test::ScopedEnv home_, config_;
  std::optional<plat::host::HostPlatform> platform_;
  std::optional<OneApp> apps_;
  std::optional<SignalLog> signals_;
  plat::Platform* previous_ = nullptr;
};

bool allStopped(const std::vector<pid_t>& pids) {
  for (pid_t p : pids)
    if (procState(p) != 'T') return false;
  return true;
}
bool noneStopped(const std::vector<pid_t>& pids) {
  for (pid_t p : pids)
    if (procState(p) == 'T') return false;
  return true;
}

TEST(FreezeHostTest, ATreeStopsParentFirstAndContinuesChildrenFirst) {
  test::TempDir dir;
  Tree tree;
  ASSERT_EQ(tree.children().size(), 2u);
  const std::vector<pid_t> all = tree.all();
  FreezeHost host(dir.path(), tree.pid);
  ASSERT_TRUE(host.pause());
  EXPECT_TRUE(within(5, [&] { return allStopped(all); }));
  // The shell first, then its children; the record was stored before.
  ASSERT_EQ(host.sent().size(), 3u);
  EXPECT_TRUE(host.sent()[0].starts_with("STOP " + std::to_string(tree.pid) + " "));
  EXPECT_TRUE(host.sent()[1].starts_with("STOP ") && host.sent()[2].starts_with("STOP "));
  EXPECT_NE(host.sent()[1], host.sent()[2]);
  auto stored = plat::defaults().get("frozenV1");
  ASSERT_TRUE(stored && asBytes(*stored));

  // The quit: children first, the shell last; when the shell is continued both children run.
  host.sent().clear();
  SmartFreeze::shared().resumeAll("Vemble quitting");
  ASSERT_EQ(host.sent().size(), 3u);
  EXPECT_TRUE(host.sent()[0].starts_with("CONT ") && host.sent()[1].starts_with("CONT "));
  EXPECT_TRUE(host.sent()[2].starts_with("CONT " + std::to_string(tree.pid) + " [T"))
      << host.sent()[2];
  std::string states = host.sent()[2].substr(host.sent()[2].find('[') + 2);
  EXPECT_EQ(states.find('T'), std::string::npos) << host.sent()[2];
  EXPECT_TRUE(within(5, [&] { return noneStopped(all); }));
  EXPECT_EQ(plat::defaults().get("frozenV1"), std::nullopt);
}

TEST(FreezeHostTest, APidThatNowBelongsToAnotherProcessIsNotSignalled) {
  test::TempDir dir;
  Tree tree;
  FreezeHost host(dir.path(), tree.pid);
  const pid_t child = tree.children().at(0);
  ::kill(child, SIGSTOP);
  ASSERT_TRUE(within(5, [&] { return procState(child) == 'T'; }));
  auto info = plat::processTable().info(child);
  ASSERT_TRUE(info);
  // The record names the pid with another start time: a process that has since ended.
  host.storeRecord({child, "com.example.gone", {{child, info->start.sec, info->start.usec + 1}}});
  SmartFreeze::shared().recoverFromPreviousRun();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(procState(child), 'T');
  EXPECT_EQ(plat::defaults().get("frozenV1"), std::nullopt);

  // With its own start time it runs again.
  host.storeRecord({child, "com.example.same", {{child, info->start.sec, info->start.usec}}});
  SmartFreeze::shared().recoverFromPreviousRun();
  EXPECT_TRUE(within(5, [&] { return procState(child) != 'T'; }));
}

TEST(FreezeHostTest, TheSnapshotNamesProcessesByTheirShortCommandName) {
  test::TempDir dir;
  Tree tree;
  FreezeHost host(dir.path(), tree.pid);
  ProcessTable table = ProcessTable::snapshot();
  std::string comm = test::readFile("/proc/self/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  ASSERT_TRUE(table.info.contains(::getpid()));
  EXPECT_EQ(table.info[::getpid()].name, comm);
  EXPECT_EQ(table.info[tree.pid].name, "sh");
  std::vector<pid_t> children = tree.children();
  std::vector<Pid> expected{tree.pid};
  expected.insert(expected.end(), children.begin(), children.end());
  std::vector<Pid> got = table.tree(tree.pid, {});
  std::sort(got.begin() + 1, got.end());
  std::sort(expected.begin() + 1, expected.end());
  EXPECT_EQ(got, expected);
  for (pid_t c : children) EXPECT_EQ(table.info[c].name, "sleep");
}

// ---- Killed while processes are stopped ----

// Run as its own process by KilledWhileProcessesAreStopped: pauses the tree named in the
// environment, says so in a file, then waits to be killed.
TEST(FreezeDriver, PausesAndWaits) {
  const char* app = std::getenv("VEMBLE_FREEZE_DRIVER_APP");
  const char* dir = std::getenv("VEMBLE_FREEZE_DRIVER_DIR");
  if (!app || !dir) GTEST_SKIP() << "started only by KilledWhileProcessesAreStopped";
  FreezeHost host(dir, std::stoi(app));
  ASSERT_TRUE(host.pause());
  test::writeFile(std::string(dir) + "/ready", "paused");
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

std::string vembleBinary() {
  if (const char* binary = std::getenv("VEMBLE_BINARY")) return binary;
  auto self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "src" / "vemble").string();
}

TEST(FreezeHostTest, KilledWhileProcessesAreStoppedTheNextLaunchResumesThem) {
  test::TempDir dir;
  Tree tree;
  const std::vector<pid_t> all = tree.all();
  ASSERT_EQ(all.size(), 3u);
  std::filesystem::create_directories(dir.path() + "/config/vemble");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  pid_t driver = spawnWith({self, "--gtest_filter=FreezeDriver.PausesAndWaits"},
                           {"VEMBLE_FREEZE_DRIVER_APP=" + std::to_string(tree.pid),
                            "VEMBLE_FREEZE_DRIVER_DIR=" + dir.path(), "QT_QPA_PLATFORM=offscreen"});
  ASSERT_GT(driver, 0);
  bool ready = within(60, [&] { return std::filesystem::exists(dir.path() + "/ready"); });
  if (!ready) ::kill(driver, SIGKILL);
  ASSERT_TRUE(ready) << "the driver never paused the tree";
  EXPECT_TRUE(within(5, [&] { return allStopped(all); }));

  ASSERT_EQ(::kill(driver, SIGKILL), 0);
  ::waitpid(driver, nullptr, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(allStopped(all)) << "stopped processes stay stopped when the program dies";
  const std::string domain = dir.path() + "/config/vemble/com.vemble.app.json";
  EXPECT_NE(test::readFile(domain).find("frozenV1"), std::string::npos);

  pid_t vemble = spawnWith({vembleBinary()},
                           {"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path() + "/config",
                            "QT_QPA_PLATFORM=offscreen"});
  ASSERT_GT(vemble, 0);
  EXPECT_TRUE(within(30, [&] { return noneStopped(all); }));
  EXPECT_TRUE(
      within(10, [&] { return test::readFile(domain).find("frozenV1") == std::string::npos; }));
  ::kill(vemble, SIGTERM);
  int status = 0;
  bool ended = within(30, [&] { return ::waitpid(vemble, &status, WNOHANG) == vemble; });
  if (!ended) {
    ::kill(vemble, SIGKILL);
    ::waitpid(vemble, nullptr, 0);
  }
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace vemble
