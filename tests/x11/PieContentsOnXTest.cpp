// What the pies hold on a real X desktop (Xvfb and openbox) with stock clients, used the way a
// user does: the real `vemble` program opens a pie at the pointer, xdotool moves the pointer onto
// an item and presses keys or types, and the X server's own answers (where the windows are, what
// the screen shows, which window has the keyboard) tell what happened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include "base/Json.h"
#include "base/Value.h"
#include "pie/core/PieGeometry.h"
#include "platform/host/HostDefaults.h"
#include "visibility/core/ParkGeometry.h"
#include "workspaces/SessionRecords.h"
#include "x11/WindowMaker.h"
#include "x11/XServer.h"

extern char** environ;

namespace vemble::test::piecontents {
namespace {

using Clock = std::chrono::steady_clock;

bool waitUntil(const std::function<bool()>& done, double seconds = 10) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<int> exitOf(pid_t pid, double seconds) {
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

std::string vembleBinary() {
  auto self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "src" / "vemble").string();
}

// Starts argv with `env` over the inherited environment; output to `logFd` when given.
pid_t spawnWith(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                int logFd = -1) {
  std::vector<std::string> all = env;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    bool mine = false;
    for (const auto& own : env)
      if (v.starts_with(own.substr(0, own.find('=') + 1))) mine = true;
    if (!mine && !v.starts_with("VEMBLE_WINDOW_MAKER=")) all.emplace_back(v);
  }
  std::vector<char*> envp, args;
  for (auto& e : all) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = tiedToThisProgram(argv);
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (logFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, logFd, 1);
    posix_spawn_file_actions_adddup2(&actions, logFd, 2);
  }
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

std::string contentsOf(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The program with its own session bus and configuration folder on the shared X server, the
// pointer in the middle of the screen where the pies open.
class PieContentsOnX : public ::testing::Test {
 protected:
  static constexpr int kX = 720, kY = 450;

  void SetUp() override {
    server_ = XServer::shared();
    if (!server_) GTEST_SKIP() << "no X server here: " << XServer::why();
    truth_ = std::make_unique<XTruth>(server_->display());
    ASSERT_TRUE(truth_->ok());
    char folder[] = "/tmp/vemble-pies-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    startBus();
    ASSERT_FALSE(busAddress_.empty()) << "no dbus-daemon";
    c_ = xcb_connect(server_->display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c_));
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(kX), std::to_string(kY)}));
  }

  void TearDown() override {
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
      if (all.size() > 6000) all = all.substr(all.size() - 6000);
      std::printf("---- vemble's output (end) ----\n%s\n", all.c_str());
    }
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  void startBus() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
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
    while (bus_ > 0 && text.find('\n') == std::string::npos) {
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    busAddress_ = text.substr(0, text.find('\n'));
  }

  std::vector<std::string> env() const {
    // Outside our code, Qt's xcb plugin reads its keymap with strndup over unterminated text and
    // keeps a little of libdbus at exit.
    return {"DISPLAY=" + server_->display(),
            "QT_QPA_PLATFORM=xcb",
            "XDG_CONFIG_HOME=" + folder_ + "/config",
            "XDG_DATA_HOME=" + folder_ + "/data",
            "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
            "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=0"};
  }

  std::string settingsFile() const { return folder_ + "/config/vemble/com.vemble.app.json"; }

  // Starts the program, as a user who has seen the tour (its welcome card is another test's
  // subject), and waits for its launch to finish (its first-run record on disk).
  pid_t launch() {
    std::filesystem::create_directories(folder_ + "/config/vemble");
    std::ofstream(settingsFile()) << R"({"hasSeenWelcome": true})";
    int log = ::open((folder_ + "/vemble.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = spawnWith({vembleBinary()}, env(), log);
    ::close(log);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return 0;
    vembles_.push_back(pid);
    EXPECT_TRUE(waitUntil(
        [&] { return contentsOf(settingsFile()).find("firstRunTrackV1") != std::string::npos; },
        30))
        << "vemble never finished its launch";
    settle();
    return pid;
  }

  // Hands a URL to the running program, as a user's second start would.
  void command(const std::string& url) {
    pid_t pid = spawnWith({vembleBinary(), url}, env(), -1);
    ASSERT_GT(pid, 0);
    auto status = exitOf(pid, 20);
    ASSERT_TRUE(status.has_value()) << "the hand-off of " << url << " hung";
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << url;
  }

  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(700)); }

  void quit(pid_t pid) {
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    auto status = exitOf(pid, 30);
    ASSERT_TRUE(status.has_value()) << "vemble did not quit";
    std::erase(vembles_, pid);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }

  // The workspaces' names in the session the program stored, in their order.
  std::vector<std::string> storedNames() {
    plat::host::HostDefaults defaults("com.vemble.app", folder_ + "/config/vemble", {});
    auto v = defaults.get("sessionV1");
    const Bytes* data = v ? asBytes(*v) : nullptr;
    if (!data) return {};
    auto session = json::decode<Session>(std::span<const uint8_t>(data->data(), data->size()));
    std::vector<std::string> names;
    if (session)
      for (const Workspace& w : session->workspaces) names.push_back(w.name);
    return names;
  }

  bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    auto status = exitOf(server_->spawn(args), 10);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  }

  // A stock client of its own process.
  xcb_window_t client(const std::vector<std::string>& argv, const std::string& title) {
    pid_t pid = server_->spawn(argv);
    EXPECT_GT(pid, 0);
    clients_.push_back(pid);
    std::optional<xcb_window_t> w;
    waitUntil([&] { return (w = truth_->byTitle(title)) && truth_->shown(*w); });
    EXPECT_TRUE(w) << title << " did not show up";
    return w.value_or(0);
  }

  xcb_window_t term(const std::string& title, int x, int y) {
    return client(
        {"xterm", "-T", title, "-geometry", "60x12+" + std::to_string(x) + "+" + std::to_string(y)},
        title);
  }

  // On screen as a user sees it: shown and more than a sliver of it on the display.
  bool onScreen(xcb_window_t w) {
    auto f = truth_->frame(w);
    return truth_->shown(w) && f &&
           ParkGeometry::isMeaningfullyVisible(*f, {Rect{0, 0, 1440, 900}});
  }
  bool switched(const std::vector<xcb_window_t>& on, const std::vector<xcb_window_t>& off) {
    return waitUntil([&] {
      for (auto w : on)
        if (!onScreen(w)) return false;
      for (auto w : off)
        if (onScreen(w)) return false;
      return true;
    });
  }

  // The screen as the root shows it.
  QImage shot() {
    auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, 1440, 900, ~0u);
    xcb_get_image_reply_t* r = xcb_get_image_reply(c_, cookie, nullptr);
    if (!r) return {};
    QImage out;
    if (xcb_get_image_data_length(r) >= 1440 * 900 * 4)
      out = QImage(xcb_get_image_data(r), 1440, 900, 1440 * 4, QImage::Format_RGB32).copy();
    free(r);
    return out;
  }
  // The screen once it has stopped changing (the pie's opening has ended).
  QImage still() {
    QImage last = shot();
    for (int i = 0; i < 40; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      QImage now = shot();
      if (now == last) return now;
      last = now;
    }
    return last;
  }
  void save(const QImage& image, const std::string& name) {
    image.save(QString::fromStdString(::testing::TempDir() + "vemble-pies-" + name + ".png"));
  }

  // Where ring slot `i` of `count` sits on the screen, the pie opened at the pointer at its
  // default size.
  static QPoint slot(int i, int count) {
    const double a = PieGeometry::angles(count)[static_cast<size_t>(i)];
    const double r = PieDims::kMiddle * 1.1;
    return {kX + static_cast<int>(std::lround(r * std::cos(a))),
            kY - static_cast<int>(std::lround(r * std::sin(a)))};
  }

  // Opens a pie at the pointer, held (as long as its key is held) or staying open, and waits
  // until it shows and has stopped moving.
  QImage openPie(const std::string& kind, const QImage& before, bool held = true) {
    command("vemble://pie?open=" + kind + (held ? "&held" : ""));
    EXPECT_TRUE(waitUntil(
        [&] {
          QImage now = shot();
          int n = 0;
          for (int y = kY - 150; y < kY + 150; y += 3)
            for (int x = kX - 150; x < kX + 150; x += 3)
              if (now.pixel(x, y) != before.pixel(x, y)) ++n;
          return n > 1000;
        },
        30))
        << "the " << kind << " pie never showed at the pointer";
    return still();
  }

  // Moves the pointer onto a point and lets the pie see it arrive there.
  void point(QPoint at) {
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(at.x() - 6), std::to_string(at.y())}));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y())}));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  // Points at an item of a pie held open and lets go, as a user holding the pie's key does.
  void pick(QPoint at) {
    point(at);
    command("vemble://pie?letgo");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(kX), std::to_string(kY)}));
  }

  XServer* server_ = nullptr;
  std::unique_ptr<XTruth> truth_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  std::string folder_, busAddress_;
  pid_t bus_ = 0;
  std::vector<pid_t> vembles_, clients_;
  std::vector<std::unique_ptr<WindowMaker>> makers_;
};

// Pixels of the box `half` around `at` whose colour is far from `body`.
int unlike(const QImage& image, QPoint at, QRgb body, int half = 10) {
  int n = 0;
  for (int y = at.y() - half; y <= at.y() + half; ++y)
    for (int x = at.x() - half; x <= at.x() + half; ++x) {
      QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(body)) + std::abs(qGreen(p) - qGreen(body)) +
              std::abs(qBlue(p) - qBlue(body)) >
          60)
        ++n;
    }
  return n;
}

// Pixels of the box `half` around `at` that are clearly blue.
int bluish(const QImage& image, QPoint at, int half = 14) {
  int n = 0;
  for (int y = at.y() - half; y <= at.y() + half; ++y)
    for (int x = at.x() - half; x <= at.x() + half; ++x) {
      QRgb p = image.pixel(x, y);
      if (qBlue(p) > qRed(p) + 50 && qBlue(p) > qGreen(p) + 50) ++n;
    }
  return n;
}

// Pixels of the box `half` around `at` that are clearly orange.
int orange(const QImage& image, QPoint at, int half = 14) {
  int n = 0;
  for (int y = at.y() - half; y <= at.y() + half; ++y)
    for (int x = at.x() - half; x <= at.x() + half; ++x) {
      QRgb p = image.pixel(x, y);
      if (qRed(p) > 200 && qGreen(p) > 50 && qGreen(p) < 150 && qBlue(p) < 60) ++n;
    }
  return n;
}

// Three workspaces, a terminal in each: the pie's items are the workspaces in their order, and
// picking one (pointed at, the pie's key let go) brings its terminal on screen and takes the others
// away; the
// "+" makes a blank workspace.
TEST_F(PieContentsOnX, TheWorkspacePieListsTheRealWorkspacesAndAPickSwitches) {
  const auto mainTerm = term("pies-main", 80, 80);
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {mainTerm}));
  const auto twoTerm = term("pies-two", 900, 80);
  command("vemble://new?name=Three");
  ASSERT_TRUE(switched({}, {mainTerm, twoTerm}));
  const auto threeTerm = term("pies-three", 80, 600);
  settle();
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({mainTerm}, {twoTerm, threeTerm}));
  settle();

  const std::vector<xcb_window_t> terms = {mainTerm, twoTerm, threeTerm};
  // Picked out of order, so that a pie listing them in any other order, or more or fewer of them,
  // brings the wrong terminal.
  for (int target : {2, 1, 0, 1}) {
    const QImage before = still();
    const QImage open = openPie("workspace", before);
    save(open, "workspace-" + std::to_string(target));
    pick(slot(target, 3));
    std::vector<xcb_window_t> off;
    for (int i = 0; i < 3; ++i)
      if (i != target) off.push_back(terms[static_cast<size_t>(i)]);
    ASSERT_TRUE(switched({terms[static_cast<size_t>(target)]}, off))
        << "the pie's item " << target + 1 << " did not switch to its workspace";
    settle();
  }

  // The "+" in the gap makes a blank workspace and goes there.
  const QImage before = still();
  openPie("workspace", before);
  const double a = RingLayout::of(1.1, std::nullopt, 3, 4, 400).gapAngle(0);
  const double r = PieDims::kMiddle * 1.1;
  pick(QPoint(kX + static_cast<int>(std::lround(r * std::cos(a))),
              kY - static_cast<int>(std::lround(r * std::sin(a)))));
  EXPECT_TRUE(switched({}, terms)) << "the new workspace is not blank";
  EXPECT_TRUE(waitUntil([&] { return storedNames().size() == 4; }))
      << ::testing::PrintToString(storedNames());
  quit(vemble);
}

// The application pie on a workspace with a terminal (its icon named by the system's desktop entry
// and found in the user's icon theme) and a client that publishes its own icon, while another
// application waits on a second workspace: two items, each drawn with its own icon, none for the
// other workspace's application; picking the terminal's item brings it forward.
TEST_F(PieContentsOnX, TheAppPieShowsTheClientsOfTheActiveWorkspaceWithTheirIcons) {
  // xterm's entry names the icon "mini.xterm"; the user's theme has it as an orange square.
  const std::string icons = folder_ + "/data/icons/hicolor/48x48/apps";
  std::filesystem::create_directories(icons);
  QImage square(48, 48, QImage::Format_ARGB32);
  square.fill(QColor(255, 94, 0));
  ASSERT_TRUE(square.save(QString::fromStdString(icons + "/mini.xterm.png"), "PNG"));

  const auto logo =
      client({"xlogo", "-title", "pies-logo", "-geometry", "200x200+1100+600"}, "pies-logo");
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Work");
  ASSERT_TRUE(switched({}, {logo}));
  const auto xterm = term("pies-term", 60, 60);
  makers_.push_back(std::make_unique<WindowMaker>(*server_, *truth_));
  WindowMaker& maker = *makers_.back();
  ASSERT_TRUE(maker.ok());
  auto own = maker.open("pies-own-icon", {900, 60, 300, 200});
  ASSERT_TRUE(own);
  maker.setIcons("pies-own-icon");
  truth_->activate(*own);
  settle();
  settle();

  const QImage before = still();
  const QImage open = openPie("app", before);
  save(open, "app");
  // The ring's body where no item is: the top of a ring of two.
  const QPoint top(kX, kY - static_cast<int>(std::lround(PieDims::kMiddle * 1.1)));
  const QRgb body = open.pixel(top);
  EXPECT_NE(body, before.pixel(top)) << "the ring does not show at the pointer";
  EXPECT_LT(unlike(open, top, body), 20) << "an item sits at the top: more than two applications";
  const QPoint first = slot(0, 2), second = slot(1, 2);
  // The client's own picture (blue at half strength) on one of them, the terminal's on the other.
  const bool ownFirst = bluish(open, first) > bluish(open, second);
  const QPoint ownAt = ownFirst ? first : second, termAt = ownFirst ? second : first;
  EXPECT_GT(bluish(open, ownAt), 100) << "the client's own icon is not drawn";
  EXPECT_GT(orange(open, termAt), 100) << "the terminal's icon is not drawn";
  EXPECT_LT(orange(open, ownAt), 10);
  ASSERT_FALSE(HasFailure());

  pick(termAt);
  EXPECT_TRUE(waitUntil([&] {
    const xcb_window_t focus = truth_->inputFocus();
    auto f = truth_->client(focus), t = truth_->client(xterm);
    return focus == xterm || (f && t && f->x == t->x && f->y == t->y);
  })) << "the terminal did not come forward";
  EXPECT_TRUE(onScreen(xterm));
  EXPECT_FALSE(onScreen(logo)) << "the pick switched away";
  quit(vemble);
}

// The rename card on a workspace item: Return on the hovered item opens it, the name typed with
// xdotool replaces the old one, and the program finds the workspace by its new name from then on,
// and keeps it in its stored settings.
TEST_F(PieContentsOnX, TheRenameCardTakesTypedTextAndTheNewNameIsStored) {
  const auto mainTerm = term("rename-main", 80, 80);
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Draft");
  ASSERT_TRUE(switched({}, {mainTerm}));
  const auto draftTerm = term("rename-draft", 900, 80);
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({mainTerm}, {draftTerm}));
  settle();

  const QImage before = still();
  openPie("workspace", before, false);
  point(slot(1, 2));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  // The card comes up with the keyboard's focus in its field, as the user waits to see.
  ASSERT_TRUE(waitUntil([&] {
    auto focused = truth_->client(truth_->inputFocus());
    return focused && focused->w == 300 && focused->h == 72;
  })) << "the rename card did not take the keyboard";
  save(shot(), "rename-card");
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "Garden"}));
  save(shot(), "rename-typed");
  ASSERT_TRUE(xdotool({"key", "Return"}));
  settle();

  // Nothing switched: the card renames only.
  EXPECT_TRUE(onScreen(mainTerm));
  const std::vector<std::string> renamed = {"Main", "Garden"};
  EXPECT_TRUE(waitUntil([&] { return storedNames() == renamed; }))
      << "the new name was not stored: " << ::testing::PrintToString(storedNames());
  command("vemble://switch?name=Garden");
  EXPECT_TRUE(switched({draftTerm}, {mainTerm})) << "no workspace named Garden";
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({mainTerm}, {draftTerm}));
  command("vemble://switch?name=Draft");
  settle();
  EXPECT_TRUE(onScreen(mainTerm)) << "the old name still finds the workspace";
  quit(vemble);
}

}  // namespace
}  // namespace vemble::test::piecontents
