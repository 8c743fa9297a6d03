// The fixtures that run real programs on the shared X server: starting and ending them, their
// session bus and folders, stock clients, xdotool, screenshots and real-time waits.
#include "x11/OnXFixtures.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "base/Json.h"
#include "base/Value.h"
#include "pie/core/PieGeometry.h"
#include "platform/host/HostDefaults.h"
#include "visibility/core/ParkGeometry.h"

// Builds a throwaway user session around a test: a temporary folder, a private D-Bus daemon and
// child processes that inherit both through env(). launch() records the child and waits for signs
// in its log and settings file, then command() passes it URLs through a short-lived second
// process. Tests judge the outcome from window state, saved settings, log text or screen pixels,
// nearly always by polling with a deadline. Children and window makers go into member lists that
// TearDown() empties of live processes, so quit() and crash() must take out what they have reaped.
// The Qt fixture shares only the X server and runs its application inside the test process.
extern char** environ;

namespace vemble::test {

// The condition is tested before the deadline, so it runs at least once even with zero seconds,
// and once more after the last sleep.
bool ProgramOnX::waitUntil(const std::function<bool()>& done, double seconds) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Reaps the child, so a given pid yields its status only once. A clean exit has status 0, which is
// why "still running" needs an empty optional and not a number.
std::optional<int> ProgramOnX::exitOf(pid_t pid, double seconds) {
  std::optional<int> status;
  waitUntil(
      [&] {
        int s = 0;
        if (::waitpid(pid, &s, WNOHANG) == pid) status = s;
        return status.has_value();
      },
      seconds);
  return status;
}

// A file that does not exist reads as an empty string, so callers can poll a log or settings file
// before the program has created it.
std::string ProgramOnX::contentsOf(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Without the variable, the path goes up two levels from the running test: build/tests/test_x11
// leads to build/src/vemble.
std::string ProgramOnX::vembleBinary() {
  if (const char* binary = std::getenv("VEMBLE_BINARY")) return binary;
  auto self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "src" / "vemble").string();
}

pid_t ProgramOnX::spawnWith(const std::vector<std::string>& argv,
                            const std::vector<std::string>& env, int logFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both stdout and stderr go to the one descriptor. The child gets its own duplicates, so the
  // caller may close logFd as soon as this returns.
  if (logFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, logFd, 1);
    posix_spawn_file_actions_adddup2(&actions, logFd, 2);
  }
  const pid_t pid = spawnTied(argv, env, &actions, {"VEMBLE_WINDOW_MAKER"});
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void ProgramOnX::SetUp() {
  server_ = XServer::shared();
  if (!server_) GTEST_SKIP() << "no X server here: " << XServer::why();
  truth_ = std::make_unique<XTruth>(server_->display());
  ASSERT_TRUE(truth_->ok());
  // mkdtemp overwrites the X's in place, so this must be a writable array. folder_ is set only
  // after it succeeds, which keeps an empty folder_ meaning "nothing to remove".
  char folder[] = "/tmp/vemble-onx-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  folder_ = folder;
  startBus();
  ASSERT_FALSE(busAddress_.empty()) << "no dbus-daemon";
  c_ = xcb_connect(server_->display().c_str(), nullptr);
  // xcb_connect returns an object even when connecting fails, so the error has to be asked for; a
  // null check would not catch it.
  ASSERT_FALSE(xcb_connection_has_error(c_));
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
}

// GoogleTest runs this even when SetUp() skipped or failed halfway, hence the guards on the bus,
// the connection and the folder. The programs end before the bus they use, and the log is read
// before its folder is deleted.
void ProgramOnX::TearDown() {
  for (pid_t pid : vembles_) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  makers_.clear();
  for (pid_t pid : clients_) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (bus_ > 0) {
    ::kill(bus_, SIGTERM);
    ::waitpid(bus_, nullptr, 0);
  }
  if (c_) xcb_disconnect(c_);
  if (HasFailure() && !folder_.empty()) {
    std::string all = contentsOf(folder_ + "/vemble.log");
    // Keeps the tail, where the failure is likeliest to show: of a 10000-byte log, bytes 4000
    // onwards are printed.
    if (all.size() > 6000) all = all.substr(all.size() - 6000);
    std::printf("---- vemble's output (end) ----\n%s\n", all.c_str());
  }
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

void ProgramOnX::startBus() {
  int fds[2];
  if (::pipe(fds) != 0) return;
  // The daemon prints its address on stdout.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // argv below points into these strings, so the vector must stay alive and unchanged until the
  // spawn call has returned.
  std::vector<std::string> words =
      tiedToThisProgram({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  if (::posix_spawnp(&bus_, argv[0], &actions, nullptr, argv.data(), environ) != 0) bus_ = 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string text;
  char buf[256];
  // One read may bring only part of the address, so reading goes on to the newline. Our copy of
  // the write end is closed by now, so a daemon that dies without printing ends the loop with a
  // zero read instead of blocking it. The address then stays empty, which SetUp() reports.
  while (bus_ > 0 && text.find('\n') == std::string::npos) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  busAddress_ = text.substr(0, text.find('\n'));
}

std::vector<std::string> ProgramOnX::env() const {
  // Qt's xcb plugin reads the keymap through libxkbcommon with strndup over unterminated text,
  // and keeps a little of libdbus at exit: both outside our code, so the sanitizer's strict
  // string checks and leak report are off for the program on a real display.
  return {"DISPLAY=" + server_->display(),
          "QT_QPA_PLATFORM=xcb",
          "XDG_CONFIG_HOME=" + folder_ + "/config",
          "XDG_DATA_HOME=" + folder_ + "/data",
          "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
          "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=0"};
}

// Must stay in step with XDG_CONFIG_HOME in env() and with the folder given to HostDefaults in
// savedSession(), since all three have to reach the same file.
std::string ProgramOnX::settingsFile() const {
  return folder_ + "/config/vemble/com.vemble.app.json";
}

pid_t ProgramOnX::launch(const std::vector<std::string>& args) {
  std::filesystem::create_directories(folder_ + "/config");
  const std::string logFile = folder_ + "/vemble.log";
  // The log is opened for appending and shared by all launches of a test. If it already holds 500
  // bytes, the search below starts at 500 and cannot match an earlier launch's line.
  const size_t from = contentsOf(logFile).size();
  int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  std::vector<std::string> argv{vembleBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = spawnWith(argv, env(), log);
  ::close(log);
  EXPECT_GT(pid, 0);
  if (pid <= 0) return 0;
  // Recorded before the wait, so that a program which never finishes launching is still killed in
  // TearDown().
  vembles_.push_back(pid);
  // The key stays from an earlier launch: a relaunch is under way only once this program says so,
  // and by then it owns the session bus's name, so a command sent next reaches it instead of
  // becoming a program of its own.
  EXPECT_TRUE(waitUntil(
      [&] {
        return contentsOf(logFile).find("Vemble launched", from) != std::string::npos &&
               contentsOf(settingsFile()).find("firstRunTrackV1") != std::string::npos;
      },
      30))
      << "vemble never finished its launch";
  // The engine's first read of the desktop follows the launch in the same turn; give it a
  // moment to see the clients already there.
  settle();
  return pid;
}

pid_t ProgramOnX::launchTourSeen() {
  std::filesystem::create_directories(folder_ + "/config/vemble");
  // Replaces any settings already there. The temporary stream closes at the end of this statement,
  // so the text is on disk before the program starts. It lacks the key launch() waits for, so that
  // wait still depends on the program.
  std::ofstream(settingsFile()) << R"({"hasSeenWelcome": true})";
  return launch();
}

void ProgramOnX::command(const std::string& url) {
  pid_t pid = spawnWith({vembleBinary(), url}, env(), -1);
  ASSERT_GT(pid, 0);
  // Waits for the second process to exit, which shows that the URL was handed over, not that the
  // running program has acted on it. Callers must wait for the effect themselves.
  auto status = exitOf(pid, 20);
  ASSERT_TRUE(status.has_value()) << "the hand-off of " << url << " hung";
  ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << url;
}

void ProgramOnX::settle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
}

// A process killed by the signal's default action has no exit code and fails the last check, so
// the program must handle SIGTERM and exit with 0. If it hangs, the pid stays in vembles_ for
// TearDown() to kill.
void ProgramOnX::quit(pid_t pid) {
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  auto status = exitOf(pid, 30);
  ASSERT_TRUE(status.has_value()) << "vemble did not quit";
  std::erase(vembles_, pid);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// SIGKILL cannot be handled, so the program gets no chance to save or tidy up. The folder stays,
// and a later launch() finds the files as they were at that moment.
void ProgramOnX::crash(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  std::erase(vembles_, pid);
}

// Reads through a new HostDefaults on each call. The result is empty when the key is missing or
// its value is not bytes.
std::optional<Session> ProgramOnX::savedSession() {
  plat::host::HostDefaults defaults("com.vemble.app", folder_ + "/config/vemble", {});
  auto v = defaults.get("sessionV1");
  const Bytes* data = v ? asBytes(*v) : nullptr;
  if (!data) return std::nullopt;
  return json::decode<Session>(std::span<const uint8_t>(data->data(), data->size()));
}

bool ProgramOnX::xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  auto status = exitOf(server_->spawn(args), 10);
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

WindowMaker& ProgramOnX::maker() {
  // Held by pointer so that references returned earlier stay valid when the vector grows.
  makers_.push_back(std::make_unique<WindowMaker>(*server_, *truth_));
  EXPECT_TRUE(makers_.back()->ok());
  return *makers_.back();
}

xcb_window_t ProgramOnX::open(WindowMaker& m, const std::string& title, Rect frame) {
  auto w = m.open(title, frame);
  EXPECT_TRUE(w) << title << " did not show up";
  return w.value_or(0);
}

// The window is found by its title alone, so argv must make the program use exactly this title,
// and no other window should carry it. 0, which is no valid window id, stands for failure.
xcb_window_t ProgramOnX::client(const std::vector<std::string>& argv, const std::string& title) {
  pid_t pid = server_->spawn(argv);
  EXPECT_GT(pid, 0);
  clients_.push_back(pid);
  std::optional<xcb_window_t> w;
  waitUntil([&] { return (w = truth_->byTitle(title)) && truth_->shown(*w); });
  EXPECT_TRUE(w) << title << " did not show up";
  return w.value_or(0);
}

// xterm counts the size in character cells and the position in pixels: x 100 and y 50 give
// 60x12+100+50.
xcb_window_t ProgramOnX::term(const std::string& title, int x, int y) {
  return client(
      {"xterm", "-T", title, "-geometry", "60x12+" + std::to_string(x) + "+" + std::to_string(y)},
      title);
}

// Being shown is not enough: a window can be mapped yet lie outside the display, so its frame is
// checked too. A window without a frame counts as off screen.
bool ProgramOnX::onScreen(xcb_window_t w) {
  auto f = truth_->frame(w);
  return truth_->shown(w) && f && ParkGeometry::isMeaningfullyVisible(*f, displays());
}

bool ProgramOnX::allOn(const std::vector<xcb_window_t>& ws) {
  for (auto w : ws)
    if (!onScreen(w)) return false;
  return true;
}

// Not the opposite of allOn(): with one window on and one off, both are false. For an empty list
// both are true, so switched() can be given just one side.
bool ProgramOnX::allOff(const std::vector<xcb_window_t>& ws) {
  for (auto w : ws)
    if (onScreen(w)) return false;
  return true;
}

bool ProgramOnX::switched(const std::vector<xcb_window_t>& on, const std::vector<xcb_window_t>& off,
                          double seconds) {
  // Both lists must hold in the same poll, so a state where the old windows have left but the new
  // ones are not yet there does not pass.
  return waitUntil([&] { return allOn(on) && allOff(off); }, seconds);
}

// Windows without a frame are left out, so the map can be smaller than the list.
std::map<xcb_window_t, Rect> ProgramOnX::frames(const std::vector<xcb_window_t>& ws) {
  std::map<xcb_window_t, Rect> out;
  for (auto w : ws)
    if (auto f = truth_->frame(w)) out[w] = *f;
  return out;
}

std::string ProgramOnX::describe(const std::vector<xcb_window_t>& ws) {
  std::string text;
  for (auto w : ws) {
    auto f = truth_->frame(w);
    text += std::to_string(w) + (truth_->shown(w) ? " shown " : " not shown ");
    if (f)
      text += std::to_string(int(f->x)) + "," + std::to_string(int(f->y)) + " " +
              std::to_string(int(f->w)) + "x" + std::to_string(int(f->h));
    text += "; ";
  }
  return text;
}

QImage ProgramOnX::shot() {
  return shot(QRect(0, 0, 1440, 900));
}

QImage ProgramOnX::shot(const QRect& part) {
  auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(part.x()),
                              static_cast<int16_t>(part.y()), static_cast<uint16_t>(part.width()),
                              static_cast<uint16_t>(part.height()), ~0u);
  xcb_get_image_reply_t* r = xcb_get_image_reply(c_, cookie, nullptr);
  if (!r) return {};
  QImage out;
  // Expects four bytes a pixel, 5184000 for the whole 1440 by 900 screen. A shorter reply, as from
  // a screen of lower depth, gives a null image instead of a read past the buffer.
  if (xcb_get_image_data_length(r) >= part.width() * part.height() * 4) {
    // This QImage only wraps the reply's memory, so the copy must be made before free() below.
    out = QImage(xcb_get_image_data(r), part.width(), part.height(), part.width() * 4,
                 QImage::Format_RGB32)
              .copy();
    out.setOffset(part.topLeft());
  }
  free(r);
  return out;
}

QImage ProgramOnX::still() {
  QImage last = shot();
  // Two equal shots 150 ms apart count as still. A screen that keeps changing is given up on after
  // 40 rounds, at least 6 seconds, and the latest shot is returned without a failure.
  for (int i = 0; i < 40; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    QImage now = shot();
    if (now == last) return now;
    last = now;
  }
  return last;
}

void ProgramOnX::save(const QImage& image, const std::string& name) {
  image.save(QString::fromStdString(::testing::TempDir() + "vemble-" + name + ".png"));
}

void PiesOnX::SetUp() {
  ProgramOnX::SetUp();
  // A skip or fatal assertion in the base SetUp() returns only from that function, so it has to be
  // checked here before server_ is used.
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(kX), std::to_string(kY)}));
}

// Angles run counterclockwise from the right while screen y grows downwards, hence the minus: a
// quarter turn gives x 720 and a y above 450. i must lie in 0 to count - 1.
QPoint PiesOnX::slot(int i, int count) {
  const double a = PieGeometry::angles(count)[static_cast<size_t>(i)];
  const double r = PieDims::kMiddle * 1.1;
  return {kX + static_cast<int>(std::lround(r * std::cos(a))),
          kY - static_cast<int>(std::lround(r * std::sin(a)))};
}

QImage PiesOnX::openPie(const std::string& kind, const QImage& before) {
  return showPie(kind, "vemble://pie?open=" + kind, before);
}

QImage PiesOnX::holdPie(const std::string& kind, const QImage& before) {
  return showPie(kind, "vemble://pie?open=" + kind + "&held", before);
}

QImage PiesOnX::showPie(const std::string& kind, const std::string& url, const QImage& before) {
  command(url);
  EXPECT_TRUE(waitUntil(
      [&] {
        // Samples every third pixel of a 300 by 300 square, 10000 points in all, and needs more
        // than a tenth to differ. `before` is read at plain screen coordinates, so it must be a
        // whole-screen shot taken before the pie opened.
        const QImage now = shot(QRect(kX - 150, kY - 150, 300, 300));
        int n = 0;
        for (int y = kY - 150; y < kY + 150; y += 3)
          for (int x = kX - 150; x < kX + 150; x += 3)
            if (pixelAt(now, x, y) != before.pixel(x, y)) ++n;
        return n > 1000;
      },
      30))
      << "the " << kind << " pie never showed at the pointer";
  return still();
}

void PiesOnX::point(QPoint at) {
  // Stops 6 pixels to the left first, so the pointer really moves even if it already stood on the
  // target.
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(at.x() - 6), std::to_string(at.y())}));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y())}));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

void PiesOnX::pick(QPoint at) {
  point(at);
  const std::string log = folder_ + "/vemble.log";
  // Measured before the let-go is sent, so that a quick answer counts and one from an earlier pick
  // does not.
  const size_t from = contentsOf(log).size();
  command("vemble://pie?letgo");
  // The hand-off returns before the program has handled the let-go, and the program reads the
  // pointer only then: under load, a pointer sent home at once is what it would pick from. It goes
  // home once the pie has answered.
  EXPECT_TRUE(waitUntil([&] {
    const std::string all = contentsOf(log);
    const std::string added = all.size() > from ? all.substr(from) : std::string();
    for (const char* answer : {"pie select", "nothing selected", "just acted on", "stays open"})
      if (added.find(answer) != std::string::npos) return true;
    return false;
  })) << "the pie never answered the let-go";
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(kX), std::to_string(kY)}));
}

void QtAppOnX::SetUp() {
  server_ = XServer::shared();
  if (!server_) GTEST_SKIP() << "no X server here: " << XServer::why();
  // Qt reads both variables while the application is being constructed, so they must be set before
  // app_ is made.
  display_ = std::make_unique<ScopedEnv>("DISPLAY", server_->display());
  qpa_ = std::make_unique<ScopedEnv>("QT_QPA_PLATFORM", "xcb");
  // One application per process: the desks' core one gives way to ours.
  endQtCore();
  app_ = std::make_unique<QApplication>(argc_, argv_);
}

bool QtAppOnX::settle(const std::function<bool()>& done, double seconds) {
  // Counts rounds of 20 ms, so 3 seconds are 150 rounds, and slow event handling stretches the
  // real time. Unlike waitUntil(), it returns false without asking `done` when the time comes to
  // less than one round.
  for (int i = 0; i < static_cast<int>(seconds * 50); ++i) {
    QCoreApplication::processEvents();
    if (done()) return true;
    usleep(20000);
  }
  return false;
}

}  // namespace vemble::test
