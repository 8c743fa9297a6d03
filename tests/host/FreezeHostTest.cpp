// Pausing real processes: a process tree stopped parent first and continued children first, as
// the kernel reports it; a pid that now belongs to another process is never signalled; and after
// the program is killed with SIGKILL while processes are stopped, its next launch resumes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/Json.h"
#include "freeze/ProcessTable.h"
#include "freeze/SmartFreeze.h"
#include "host/HostTestSupport.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/host/HostPlatform.h"
#include "platform/host/Pidfd.h"
#include "platform/host/UniqueFd.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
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

// Whether `fd` turns readable (a byte, an end of file, a process that ended) within `seconds`.
bool readableWithin(int fd, double seconds) {
  pollfd p{fd, POLLIN, 0};
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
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
    // Forked children carry the shell's name until they have exec'd sleep.
    within(10, [&] {
      std::vector<pid_t> now = children();
      return now.size() == 2 && std::all_of(now.begin(), now.end(), [](pid_t c) {
               return test::readFile("/proc/" + std::to_string(c) + "/comm") == "sleep\n";
             });
    });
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

// The main loop with the pausing pass every 20 ms instead of every 10 s: a test waits for the
// pause itself, not for the pass's cadence.
class QuickPasses final : public plat::MainLoop {
 public:
  explicit QuickPasses(plat::MainLoop& inner) : inner_(inner) {}
  void post(plat::Task fn, std::string_view what) override { inner_.post(std::move(fn), what); }
  std::shared_ptr<plat::WorkItem> postAfter(double seconds, plat::Task fn,
                                            std::string_view what) override {
    return inner_.postAfter(seconds, std::move(fn), what);
  }
  plat::Token repeating(double period, double tolerance, plat::Modes modes, plat::Task fn,
                        std::string_view what) override {
    if (what == "SmartFreeze.tick") period = kPass;
    return inner_.repeating(period, tolerance, modes, std::move(fn), what);
  }
  std::shared_ptr<plat::Source> addSource(plat::Modes modes, std::string_view what) override {
    return inner_.addSource(modes, what);
  }
  bool isCurrent() const override { return inner_.isCurrent(); }
  void run() override { inner_.run(); }
  void stop() override { inner_.stop(); }
  void sync(plat::Task fn) override { inner_.sync(std::move(fn)); }
  void runFor(double seconds, plat::Mode mode) override { inner_.runFor(seconds, mode); }
  void runUntil(const std::function<bool()>& done, double maxSeconds, plat::Mode mode) override {
    inner_.runUntil(done, maxSeconds, mode);
  }
  plat::Mode mode() const override { return inner_.mode(); }
  bool isMainThread() const override { return inner_.isMainThread(); }

  static constexpr double kPass = 0.02;

 private:
  plat::MainLoop& inner_;
};

// The program on the real platform, with `app` (a shell with children) as its one hidden
// application, in a workspace that is not shown, set to be paused after 50 ms out of sight (the
// pass comes every 20 ms). Signals are logged with the kernel's state of [app, its children...]
// at each.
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
    main_.emplace(platform_->mainLoop());
    p.apps = &*apps_;
    p.ptable = &*signals_;
    p.main = &*main_;
    previous_ = plat::installed() ? &plat::get() : nullptr;
    plat::install(&p);
  }
  ~FreezeHost() {
    platform_->platform().services->clear();
    plat::install(previous_);
  }
  // Runs the main loop until the pass has paused the application (its second pass at the
  // earliest: the first one starts its clock out of sight).
  bool pause() {
    Engine::setRunning(true);
    WorkspaceManager& wm = WorkspaceManager::shared();
    wm.restoreSession({});
    wm.assignApp(kSleeper, wm.createWorkspace("Other").id);
    SettingsManager::shared().setFreezeMode(SettingsManager::FreezeMode::always, kSleeper);
    plat::defaults().set("smartFreezeDelay", 0.05);
    SmartFreeze::shared().start();
    auto paused = [] { return !SmartFreeze::shared().frozen().empty(); };
    platform_->mainLoop().runUntil(paused, 60);
    return paused();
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
  std::optional<QuickPasses> main_;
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
  // The recovery signals before it returns, and a SIGCONT wakes a stopped process as it is sent:
  // a child still stopped now was never continued.
  SmartFreeze::shared().recoverFromPreviousRun();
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
// environment, says so with a byte on the descriptor named there, then waits to be killed.
TEST(FreezeDriver, PausesAndWaits) {
  const char* app = std::getenv("VEMBLE_FREEZE_DRIVER_APP");
  const char* dir = std::getenv("VEMBLE_FREEZE_DRIVER_DIR");
  const char* ready = std::getenv("VEMBLE_FREEZE_DRIVER_FD");
  if (!app || !dir || !ready) GTEST_SKIP() << "started only by KilledWhileProcessesAreStopped";
  plat::host::UniqueFd readyFd(std::stoi(ready));
  ::fcntl(readyFd.get(), F_SETFD, FD_CLOEXEC);  // for the driver alone, not what it starts
  FreezeHost host(dir, std::stoi(app));
  ASSERT_TRUE(host.pause());
  ASSERT_EQ(::write(readyFd.get(), "p", 1), 1);
  for (;;) ::pause();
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
  // The driver's byte says it paused the tree; an end of file, that it ended without.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  plat::host::UniqueFd readyIn(ends[0]), readyOut(ends[1]);
  ASSERT_EQ(::fcntl(readyOut.get(), F_SETFD, 0), 0);  // the driver inherits this end alone
  pid_t driver = spawnWith(
      {self, "--gtest_filter=FreezeDriver.PausesAndWaits"},
      {"VEMBLE_FREEZE_DRIVER_APP=" + std::to_string(tree.pid),
       "VEMBLE_FREEZE_DRIVER_DIR=" + dir.path(),
       "VEMBLE_FREEZE_DRIVER_FD=" + std::to_string(readyOut.get()), "QT_QPA_PLATFORM=offscreen"});
  readyOut.reset();
  ASSERT_GT(driver, 0);
  char byte = 0;
  bool ready = readableWithin(readyIn.get(), 60) && ::read(readyIn.get(), &byte, 1) == 1;
  if (!ready) {
    ::kill(driver, SIGKILL);
    ::waitpid(driver, nullptr, 0);
  }
  ASSERT_TRUE(ready) << "the driver never paused the tree";
  EXPECT_TRUE(within(5, [&] { return allStopped(all); }));

  // An orphaned process group's stopped members would be continued as the driver exits, before
  // it can be reaped; a SIGCONT wakes them as it is sent.
  ASSERT_EQ(::kill(driver, SIGKILL), 0);
  ::waitpid(driver, nullptr, 0);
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
  plat::host::UniqueFd vembleFd(plat::host::pidfdOpen(vemble));
  ASSERT_TRUE(vembleFd.valid());
  ::kill(vemble, SIGTERM);
  bool ended = readableWithin(vembleFd.get(), 30);
  if (!ended) ::kill(vemble, SIGKILL);
  int status = 0;
  ::waitpid(vemble, &status, 0);
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace vemble
