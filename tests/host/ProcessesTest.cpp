// Outside commands, exit watches and the process table on real processes.
#include "platform/host/HostProcesses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host/HostTestSupport.h"
#include "platform/host/HostProcessTable.h"
#include "platform/qt/QtMainLoop.h"

// POSIX leaves it to the program to declare this. Child passes it on, so its processes get the
// test's environment.
extern char** environ;

namespace vemble::plat::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A child of the test process; killed and reaped when dropped.
struct Child {
  // `raw` points into the strings of `argv`, which is why the vector is taken by value and has to
  // live until the spawn returns. The program is looked up in PATH. A failed spawn leaves -1,
  // which the tests and the destructor read as no child.
  explicit Child(std::vector<std::string> argv) {
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    if (posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) pid = -1;
  }
  // The check matters: reap() sets the pid to -1, and kill() with -1 would signal every process
  // this user may signal.
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      reap();
    }
  }
  // Blocks until the child ends and returns the raw wait status, not the exit code. Call it once
  // per child: with -1, waitpid would collect some other child. Clearing the pid keeps the
  // destructor from killing a number the kernel may have given away again.
  int reap() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
  pid_t pid = -1;
};

// Polls `done` (generous cap: reaching it is the failure).
template <class F>
bool eventually(F done) {
  // 2000 rounds of 10 ms make about 20 seconds. The thread sleeps without running the main loop,
  // so a condition set by a main-loop callback needs main.runUntil instead.
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Answers '?' when the stat file can't be read or parsed, as for a process that has ended and been
// reaped. A zombie still has its file and answers 'Z'.
char stateOf(pid_t pid) {
  auto st = parseProcStat(test::readFile("/proc/" + std::to_string(pid) + "/stat"));
  return st ? st->state : '?';
}

class ProcessesTest : public test::WithQtApp, public ::testing::Test {
 protected:
  // Pipes both outputs, so a result holds them separately. A test that feeds input also has to set
  // `in` to Pipe.
  ProcSpec spec(std::string exe, std::vector<std::string> args) {
    ProcSpec s;
    s.exe = std::move(exe);
    s.args = std::move(args);
    s.out = ProcSpec::Out::Pipe;
    s.err = ProcSpec::Out::Pipe;
    return s;
  }

  // `procs` is built from the other two, so it is declared last and destroyed first.
  qt::QtMainLoop main;
  IoThread io{"test.io"};
  HostProcesses procs{io.loop(), main};
};

TEST_F(ProcessesTest, ArgumentsArriveIntactWithoutAShell) {
  // printf reuses its format for each further argument, so four arguments give four lines. A shell
  // would have expanded $HOME and the star, and split at the semicolon.
  auto r = procs.run(spec("printf", {"[%s]\\n", "a b; echo injected", "$HOME", "*", "'\""}));
  ASSERT_TRUE(r.launched) << r.launchError;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[a b; echo injected]\n[$HOME]\n[*]\n['\"]\n");
}

TEST_F(ProcessesTest, StdinStdoutAndStderrArePipedSeparately) {
  auto s = spec("/bin/sh", {"-c", "cat; echo to-err >&2; exit 7"});
  s.in = ProcSpec::In::Pipe;
  s.stdinData = "hello\nworld";
  auto r = procs.run(s);
  EXPECT_EQ(r.out, "hello\nworld");
  EXPECT_EQ(r.err, "to-err\n");
  EXPECT_EQ(r.status, 7);
  EXPECT_FALSE(r.timedOut);
}

// Megabytes each way: the child writes while we still write its input.
TEST_F(ProcessesTest, BigInputAndOutputDoNotDeadlock) {
  // A pipe holds far less than this. cat stops reading once its output pipe is full, so writing
  // all the input before reading any output would leave both sides waiting for each other.
  auto s = spec("/bin/sh", {"-c", "cat; head -c 3000000 /dev/zero >&2"});
  s.in = ProcSpec::In::Pipe;
  s.stdinData.assign(5'000'000, 'x');
  auto r = procs.run(s);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), 5'000'000u);
  EXPECT_EQ(r.err.size(), 3'000'000u);
}

// A child ended by a signal reports 128 plus the signal's number, as shells do: 137 for SIGKILL
// and 143 for SIGTERM. In the scripts `$$` is the shell itself.
TEST_F(ProcessesTest, ExitStatusAndSignals) {
  struct Case {
    const char* script;
    int status;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", 128 + 9}, {"kill -TERM $$", 128 + 15}};
  for (const auto& c : cases)
    EXPECT_EQ(procs.run(spec("/bin/sh", {"-c", c.script})).status, c.status) << c.script;
}

TEST_F(ProcessesTest, ALaunchFailureSaysWhy) {
  auto r = procs.run(spec("/nonexistent/tool", {}));
  EXPECT_FALSE(r.launched);
  EXPECT_THAT(r.launchError, HasSubstr("/nonexistent/tool"));
  // A detached command has no result to carry the reason, so its failure is the returned value.
  EXPECT_TRUE(procs.spawnDetached(spec("/nonexistent/tool", {})).has_value());
}

// Every process the child started ends with it: the shell's `sleep` as much as the shell.
TEST_F(ProcessesTest, ATimeLimitEndsTheChildsWholeGroupAndSaysTimedOut) {
  // An ignored SIGTERM stays ignored across exec, so the second and third cases end in time only
  // if something stronger follows. In the third the shell may be gone while its background job
  // lives on, so the group has to be signalled and not just the child. In the last the shell exits
  // at once, but its sleep holds the output pipe open, so the run still lasts until the limit.
  struct Case {
    const char* what;
    std::string script;  // prints the pid of what it started
  } cases[] = {
      {"runs a sleep", "sleep 30 & echo $!; wait"},
      {"ignores SIGTERM", "trap '' TERM; sleep 30 & echo $!; while :; do sleep 0.05; done"},
      {"its sleep ignores SIGTERM", "(trap '' TERM; sleep 30) & echo $!; wait"},
      {"exits while its sleep keeps the output open", "sleep 30 & echo $!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = spec("/bin/sh", {"-c", c.script});
    s.timeLimit = 0.3;
    auto r = procs.run(s);
    EXPECT_TRUE(r.launched);
    EXPECT_TRUE(r.timedOut);
    ASSERT_FALSE(r.out.empty());
    // The script's first output is the pid, and stoi stops at the newline after it.
    pid_t started = std::stoi(r.out);
    // Gone, or a zombie waiting for its new parent to reap it.
    bool ended = eventually([&] {
      char state = stateOf(started);
      return state == '?' || state == 'Z';
    });
    EXPECT_TRUE(ended);
    // Keeps a failed case from leaving its process behind for the rest of the 30 seconds.
    if (!ended) ::kill(started, SIGKILL);
  }
  auto quick = spec("/bin/sh", {"-c", "echo fast"});
  quick.timeLimit = 20;
  auto r = procs.run(quick);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.out, "fast\n");
}

// The test process keeps SIGPIPE's default action: a raised SIGPIPE would end it.
TEST_F(ProcessesTest, AChildThatExitsBeforeReadingItsInputDoesNotKillUs) {
  // signal() returns the handler it replaces, so this line also proves that the default action was
  // in force before.
  ASSERT_EQ(::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  auto s = spec("/bin/sh", {"-c", "exit 0"});
  s.in = ProcSpec::In::Pipe;
  // More than a pipe holds, so the input can't be written whole before the child exits, and the
  // rest meets a closed pipe.
  s.stdinData.assign(4'000'000, 'x');
  auto r = procs.run(s);
  EXPECT_TRUE(r.launched);
  EXPECT_EQ(r.status, 0);
}

// As the program runs: termination signals blocked, SIGPIPE ignored. A tool inherits neither.
// (Straight to grep: a shell would clear its mask by itself.)
TEST_F(ProcessesTest, ChildrenStartWithDefaultSignalHandling) {
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &old);
  auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
  // grep opens /proc/self itself, so the lines it prints describe the child and not the test.
  auto r = procs.run(spec("grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}));
  ::signal(SIGPIPE, oldPipe);
  // Restored before the checks, since a failing ASSERT returns from the test and would leave
  // SIGTERM blocked for those after it.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_THAT(r.out, HasSubstr("SigBlk:\t0000000000000000"));
  size_t ign = r.out.find("SigIgn:\t");
  ASSERT_NE(ign, std::string::npos) << r.out;
  // The label is 8 characters long and a hexadecimal mask follows, in which signal n is bit n-1:
  // SIGPIPE, 13 on Linux, is 0x1000. Just this bit is tested, because the test process may itself
  // have been started with other signals ignored.
  EXPECT_EQ(std::stoull(r.out.substr(ign + 8), nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << r.out;
}

TEST_F(ProcessesTest, ADetachedCommandRunsAndIsReaped) {
  test::TempDir dir;
  std::string pidFile = dir / "pid";
  // The argument after a `-c` script becomes `$0`, here the pid file's path. The pid goes to a
  // temporary name first and mv renames it, so once the file exists its content is complete and
  // stoi below can't meet an empty file.
  auto s = spec("/bin/sh", {"-c", "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", pidFile});
  ASSERT_EQ(procs.spawnDetached(s), std::nullopt);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(pidFile); }));
  pid_t pid = std::stoi(test::readFile(pidFile));
  // Gone entirely, not a zombie waiting for us.
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
}

TEST_F(ProcessesTest, OnExitRunsOnTheMainLoopWhenTheProcessEnds) {
  Child child({"sleep", "0.2"});
  ASSERT_GT(child.pid, 0);
  EXPECT_TRUE(procs.alive(child.pid));
  bool exited = false, onMain = false;
  Token watch = procs.onExit(child.pid, [&] {
    exited = true;
    onMain = main.isMainThread();
  });
  main.runUntil([&] { return exited; }, 20);
  EXPECT_TRUE(exited);
  EXPECT_TRUE(onMain);
  // An ended child stays a zombie, pid included, until its parent collects it. Reaping comes first
  // so that the pid is really gone when alive() is asked.
  child.reap();
  EXPECT_FALSE(procs.alive(child.pid));
}

TEST_F(ProcessesTest, OnExitForAProcessAlreadyGoneRunsAtOnce) {
  Child child({"true"});
  // Copied first, because reap() sets the child's own pid to -1.
  pid_t pid = child.pid;
  child.reap();
  bool exited = false;
  Token watch = procs.onExit(pid, [&] { exited = true; });
  EXPECT_FALSE(exited);  // on the main loop, not inline
  main.runUntil([&] { return exited; }, 20);
  EXPECT_TRUE(exited);
}

TEST_F(ProcessesTest, AResetExitWatchNeverRuns) {
  Child child({"sleep", "0.1"});
  bool exited = false;
  Token watch = procs.onExit(child.pid, [&] { exited = true; });
  watch.reset();
  // Waits for the real exit, so by the time the main loop runs there is something a live watch
  // would have reported.
  child.reap();
  main.runFor(0.2);
  EXPECT_FALSE(exited);
}

// ---- The process table ----

TEST(ProcStatParser, NamesWithSpacesAndParentheses) {
  // Fields after the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
  // utime stime cutime cstime priority nice threads itrealvalue starttime ...
  const std::string tail = " S 77 1 1 0 -1 4194560 10 0 0 0 12 34 0 0 20 0 1 0 98765 1 2 3\n";
  // A name may itself hold spaces and parentheses, so it ends at the last closing one in the line:
  // "(a) S 1 (b))" gives "a) S 1 (b)". An empty name is valid and differs from no result. In the
  // last row substr(5) drops " S 77" from the tail, so only the parent's pid is malformed.
  struct Case {
    std::string line;
    std::optional<std::string> name;
  } cases[] = {
      {"1234 (bash)" + tail, "bash"},
      {"1234 (Web Content)" + tail, "Web Content"},
      {"1234 (a) S 1 (b))" + tail, "a) S 1 (b)"},  // a name that looks like fields
      {"1234 ((sd-pam))" + tail, "(sd-pam)"},
      {"1234 ())" + tail, ")"},
      {"1234 ()" + tail, ""},
      {"1234 (bash" + tail, std::nullopt},       // no closing parenthesis
      {"1234 (bash) S 77 1 1\n", std::nullopt},  // too few fields
      {"x (bash)" + tail, std::nullopt},         // no pid
      {"1234 (bash) S notanumber" + tail.substr(5), std::nullopt},
  };
  for (const auto& c : cases) {
    auto st = parseProcStat(c.line);
    ASSERT_EQ(st.has_value(), c.name.has_value()) << c.line;
    if (!st) continue;
    EXPECT_EQ(st->comm, *c.name) << c.line;
    EXPECT_EQ(st->state, 'S');
    EXPECT_EQ(st->ppid, 77);
    EXPECT_EQ(st->utime, 12u);
    EXPECT_EQ(st->stime, 34u);
    EXPECT_EQ(st->startTicks, 98765u);
  }
}

TEST(ProcStatParser, StatusKilobytesAndStartTimes) {
  std::string status = "Name:\tx\nRssAnon:\t    1200 kB\nVmSwap:\t       3 kB\nRss:\t9 kB\n";
  EXPECT_EQ(statusKilobytes(status, "RssAnon"), 1200u * 1024);
  EXPECT_EQ(statusKilobytes(status, "VmSwap"), 3u * 1024);
  EXPECT_EQ(statusKilobytes(status, "Rss"), 9u * 1024);  // not confused with RssAnon
  EXPECT_EQ(statusKilobytes(status, "VmRSS"), std::nullopt);
  // Ticks divided by the rate: 98765 at 100 per second is 987.65 s, so 987 seconds and 650000
  // microseconds. 7 at 1000 per second is 7 ms.
  EXPECT_EQ(startTimeFromTicks(98765, 100), (StartTime{987, 650000}));
  EXPECT_EQ(startTimeFromTicks(7, 1000), (StartTime{0, 7000}));
}

TEST(HostProcessTable, ReadsItsOwnProcess) {
  HostProcessTable table;
  Pid self = table.selfPid();
  EXPECT_EQ(self, ::getpid());
  auto pids = table.listPids();
  EXPECT_NE(std::find(pids.begin(), pids.end(), self), pids.end());
  EXPECT_TRUE(std::all_of(pids.begin(), pids.end(), [](Pid p) { return p >= 1; }));

  auto info = table.info(self);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->ppid, ::getppid());
  // The executable's file name, not the kernel's name cut to 15 characters ("test_host_manua").
  EXPECT_EQ(info->name, std::filesystem::read_symlink("/proc/self/exe").filename().string());
  // A second reading has to give the same start time, because signalIfSame tells processes apart
  // by it.
  EXPECT_EQ(table.info(self)->start, info->start);

  auto usage = table.usage(self);
  ASSERT_TRUE(usage);
  EXPECT_GT(usage->footprintBytes, 0u);
  EXPECT_EQ(table.cwd(self), std::filesystem::current_path().string());
  EXPECT_EQ(table.info(0), std::nullopt);
}

TEST(HostProcessTable, ChildPidsListOurChildren) {
  HostProcessTable table;
  Child a({"sleep", "30"}), b({"sleep", "30"});
  auto children = table.childPids(table.selfPid());
  EXPECT_NE(std::find(children.begin(), children.end(), a.pid), children.end());
  EXPECT_NE(std::find(children.begin(), children.end(), b.pid), children.end());
  // The second argument caps the list: two children are running, and one is returned.
  EXPECT_EQ(table.childPids(table.selfPid(), 1).size(), 1u);
  EXPECT_EQ(table.info(a.pid)->ppid, ::getpid());
}

TEST(HostProcessTable, SignalIfSameStopsAndContinuesOnlyTheSameProcess) {
  HostProcessTable table;
  Child child({"sleep", "30"});
  // Until its exec the child still bears the test program's name, so this waits for it to become
  // sleep.
  ASSERT_TRUE(
      eventually([&] { return table.info(child.pid) && table.info(child.pid)->name == "sleep"; }));
  StartTime start = table.info(child.pid)->start;
  int err = 0;

  StartTime other = start;
  // 10000 microseconds are one tick at 100 ticks per second, so even the next possible start time
  // has to count as another process.
  other.usec += 10000;  // a later process that reused the pid
  EXPECT_EQ(table.signalIfSame(child.pid, other, Sig::Stop, &err), SendResult::NotSameProcess);
  // A signal that was not sent leaves nothing to wait for, so this pause gives a wrongly sent stop
  // time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(stateOf(child.pid), 'T');

  EXPECT_EQ(table.signalIfSame(child.pid, start, Sig::Stop, &err), SendResult::Sent);
  EXPECT_TRUE(eventually([&] { return stateOf(child.pid) == 'T'; }));
  EXPECT_EQ(table.signalIfSame(child.pid, start, Sig::Cont, &err), SendResult::Sent);
  EXPECT_TRUE(eventually([&] { return stateOf(child.pid) != 'T'; }));

  // Kept because reap() clears the child's pid. A pid that no longer exists is answered like one
  // that belongs to another process.
  pid_t gone = child.pid;
  ::kill(gone, SIGKILL);
  child.reap();
  EXPECT_EQ(table.signalIfSame(gone, start, Sig::Stop, &err), SendResult::NotSameProcess);
}

}  // namespace
}  // namespace vemble::plat::host
