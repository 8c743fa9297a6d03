// The practice programs on a real X desktop (Xvfb and openbox), started and driven by Vemble's
// practice driver over a private session bus, judged by what the X server and the kernel answer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x11/XServer.h"

namespace vemble::test::practice_on_x {
namespace {

using Clock = std::chrono::steady_clock;

bool waitUntil(const std::function<bool()>& done, double seconds) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Gone, or a zombie nobody has reaped yet: either way it has ended.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const size_t close = text.rfind(')');
  return close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in = -1,
            int out = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  const pid_t pid = spawnTied(argv, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

struct Ready {
  pid_t pid = 0;
  unsigned window = 0;
};

class PracticeOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = XServer::shared();
    if (!server_) GTEST_SKIP() << "no X server here: " << XServer::why();
    truth_ = std::make_unique<XTruth>(server_->display());
    ASSERT_TRUE(truth_->ok());
    startBus();
    ASSERT_FALSE(busAddress_.empty()) << "no dbus-daemon";
    startHarness();
    ASSERT_TRUE(waitFor([&] { return started_; }, 20)) << output_;
  }

  void TearDown() override {
    if (harness_ > 0) {
      ::kill(harness_, SIGKILL);
      ::waitpid(harness_, nullptr, 0);
    }
    // The practice programs follow the harness; make sure of it.
    for (pid_t pid : practice_) waitUntil([&] { return ended(pid); }, 3);
    if (bus_ > 0) {
      ::kill(bus_, SIGTERM);
      ::waitpid(bus_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (in_ >= 0) ::close(in_);
    if (HasFailure()) std::printf("---- the driver's output ----\n%s\n", output_.c_str());
  }

  std::vector<std::string> env() const {
    return {"DISPLAY=" + server_->display(), "QT_QPA_PLATFORM=xcb",
            "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
            "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=0"};
  }

  void startBus() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, -1, fds[1]);
    ::close(fds[1]);
    std::string text;
    char buf[256];
    while (bus_ > 0 && text.find('\n') == std::string::npos) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    busAddress_ = text.substr(0, text.find('\n'));
  }

  void startHarness() {
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    harness_ = spawn({VEMBLE_PRACTICE_HARNESS}, env(), in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
    ASSERT_GT(harness_, 0);
  }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Reads what the driver printed so far.
  void pump() {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out_, buf, sizeof buf)) > 0) {
      output_.append(buf, static_cast<size_t>(n));
      pending_.append(buf, static_cast<size_t>(n));
    }
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      std::istringstream words(line);
      std::string verb, name;
      words >> verb >> name;
      if (verb == "started") started_ = true;
      if (verb == "ready") {
        Ready r;
        words >> r.pid >> r.window;
        readies_[name].push_back(r);
      }
      if (verb == "closed") closed_.push_back(name);
      if (verb == "log:") logs_.push_back(line.substr(5));
    }
  }

  bool waitFor(const std::function<bool()>& done, double seconds) {
    return waitUntil(
        [&] {
          pump();
          return done();
        },
        seconds);
  }

  bool logged(const std::string& part) {
    for (const auto& l : logs_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  // A signal on the bus from a process that is not the practice program's Vemble.
  void emit(const std::string& name, const std::string& info) {
    // Through the session bus's address, so the message bus names the sender (a bare --address
    // speaks to the daemon as a peer, without a name of its own).
    const pid_t pid = spawn({"gdbus", "emit", "--session", "--object-path", "/com/vemble/practice",
                             "--signal", "com.vemble.practice." + name, info},
                            {"DBUS_SESSION_BUS_ADDRESS=" + busAddress_});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
  }

  // Launches the three and waits until each has announced its window.
  std::map<std::string, Ready> launchAll() {
    for (const char* name : {"code", "browser", "notes"}) send(std::string("launch ") + name);
    std::map<std::string, Ready> out;
    EXPECT_TRUE(waitFor([&] { return readies_.size() == 3; }, 30)) << output_;
    for (auto& [name, list] : readies_) {
      out[name] = list.back();
      practice_.push_back(list.back().pid);
    }
    return out;
  }

  XServer* server_ = nullptr;
  std::unique_ptr<XTruth> truth_;
  pid_t bus_ = 0, harness_ = 0;
  std::string busAddress_;
  int in_ = -1, out_ = -1;
  std::string output_, pending_;
  bool started_ = false;
  std::map<std::string, std::vector<Ready>> readies_;
  std::vector<std::string> closed_, logs_;
  std::vector<pid_t> practice_;
};

TEST_F(PracticeOnX, TheDriverTracksExactlyTheAnnouncedWindowsAndRestoresThem) {
  std::map<std::string, Ready> ready = launchAll();
  const std::map<std::string, std::string> titles = {
      {"code", "saas-dashboard"}, {"browser", "Shopping"}, {"notes", "Notes"}};
  for (const auto& [name, r] : ready) {
    ASSERT_GT(r.pid, 0) << name;
    ASSERT_NE(r.window, 0u) << name;
    // The window the driver holds is the program's window, on screen, with its title.
    EXPECT_EQ(truth_->byTitle(titles.at(name)), r.window) << name;
    EXPECT_TRUE(truth_->shown(r.window)) << name;
    EXPECT_FALSE(ended(r.pid)) << name;
  }
  EXPECT_EQ(readies_["notes"].size(), 1u);

  // The user closes the Notes window; the driver hears it, and a restore brings a new one back.
  const pid_t wm = server_->spawn({"wmctrl", "-i", "-c", "0x" + [&] {
                                     char hex[16];
                                     std::snprintf(hex, sizeof hex, "%x", ready["notes"].window);
                                     return std::string(hex);
                                   }()});
  ASSERT_GT(wm, 0);
  ::waitpid(wm, nullptr, 0);
  ASSERT_TRUE(waitFor([&] { return !closed_.empty(); }, 10)) << output_;
  EXPECT_EQ(closed_.front(), "notes");
  EXPECT_TRUE(waitUntil([&] { return !truth_->shown(ready["notes"].window); }, 5));
  send("restore notes");
  ASSERT_TRUE(waitFor([&] { return readies_["notes"].size() == 2; }, 10)) << output_;
  const Ready back = readies_["notes"].back();
  EXPECT_EQ(back.pid, ready["notes"].pid);
  EXPECT_NE(back.window, ready["notes"].window);
  EXPECT_TRUE(waitUntil([&] { return truth_->shown(back.window); }, 5));
  EXPECT_EQ(truth_->byTitle("Notes"), back.window);

  // A second launch ends the running program and starts a new one.
  send("launch code");
  ASSERT_TRUE(waitFor([&] { return readies_["code"].size() == 2; }, 20)) << output_;
  const Ready again = readies_["code"].back();
  practice_.push_back(again.pid);
  EXPECT_NE(again.pid, ready["code"].pid);
  EXPECT_TRUE(waitUntil([&] { return ended(ready["code"].pid); }, 5));
  EXPECT_TRUE(truth_->shown(again.window));
}

// A window the user moved and closed comes back where the user left it, not at its launch spot.
TEST_F(PracticeOnX, ARestoredWindowComesBackWhereTheUserLeftIt) {
  std::map<std::string, Ready> ready = launchAll();
  const unsigned notes = ready["notes"].window;
  auto hex = [](unsigned w) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", w);
    return std::string(text);
  };
  auto run = [&](std::vector<std::string> argv) {
    const pid_t pid = server_->spawn(argv);
    ASSERT_GT(pid, 0);
    ::waitpid(pid, nullptr, 0);
  };
  const std::optional<Rect> launched = truth_->frame(notes);
  ASSERT_TRUE(launched);
  // The user drags it elsewhere (the window manager moves its frame), then closes it.
  run({"wmctrl", "-i", "-r", hex(notes), "-e", "0,140,90,-1,-1"});
  ASSERT_TRUE(waitUntil(
      [&] {
        auto f = truth_->frame(notes);
        return f && std::abs(f->x - launched->x) > 50 && std::abs(f->y - launched->y) > 50;
      },
      5));
  const Rect moved = *truth_->frame(notes);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run({"wmctrl", "-i", "-c", hex(notes)});
  ASSERT_TRUE(waitFor([&] { return !closed_.empty(); }, 10)) << output_;
  send("restore notes");
  ASSERT_TRUE(waitFor([&] { return readies_["notes"].size() == 2; }, 10)) << output_;
  const unsigned back = readies_["notes"].back().window;
  ASSERT_TRUE(waitUntil([&] { return truth_->shown(back); }, 5));
  std::optional<Rect> frame;
  EXPECT_TRUE(waitUntil(
      [&] {
        frame = truth_->frame(back);
        return frame && *frame == moved;
      },
      5))
      << "back at " << (frame ? frame->x : -1) << "," << (frame ? frame->y : -1) << ", left at "
      << moved.x << "," << moved.y << ", launched at " << launched->x << "," << launched->y;
}

TEST_F(PracticeOnX, MessagesFromOtherProcessesAreIgnored) {
  std::map<std::string, Ready> ready = launchAll();
  // Another process claims to be the Notes program and offers the Code program's window.
  emit("ready", "{'pid': <int64 " + std::to_string(ready["notes"].pid) + ">, 'n': <int64 " +
                    std::to_string(ready["code"].window) + ">}");
  ASSERT_TRUE(waitFor([&] { return logged("practice: ignored a ready notice from pid"); }, 10))
      << output_;
  EXPECT_EQ(readies_["notes"].size(), 1u);
  // …and tells every practice program to quit, then to bring a window back.
  emit("quit", "{}");
  emit("restore", "{'w': <'n'>}");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  pump();
  for (const auto& [name, r] : ready) EXPECT_FALSE(ended(r.pid)) << name;
  EXPECT_EQ(readies_["notes"].size(), 1u);  // no restore acted on, so no new ready
  // The driver's own quit still ends them.
  send("quit");
  for (const auto& [name, r] : ready) {
    const pid_t pid = r.pid;
    EXPECT_TRUE(waitUntil([&] { return ended(pid); }, 5)) << name;
  }
}

TEST_F(PracticeOnX, TheProgramsQuitWhenTheirVembleIsKilled) {
  std::map<std::string, Ready> ready = launchAll();
  ASSERT_EQ(ready.size(), 3u);
  ASSERT_EQ(::kill(harness_, SIGKILL), 0);
  ::waitpid(harness_, nullptr, 0);
  harness_ = 0;
  const auto t0 = Clock::now();
  for (const auto& [name, r] : ready) {
    const double left = 1.0 - std::chrono::duration<double>(Clock::now() - t0).count();
    const pid_t pid = r.pid;
    EXPECT_TRUE(waitUntil([&] { return ended(pid); }, std::max(left, 0.0))) << name;
  }
}

}  // namespace
}  // namespace vemble::test::practice_on_x
