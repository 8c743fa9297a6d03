// Links and feedback on a real X desktop: the default browser switched with the desktop's own
// tools in a private configuration, and the feedback window typed into through the X server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "base/Json.h"
#include "base/Value.h"
#include "platform/Defaults.h"
#include "platform/Platform.h"
#include "platform/host/HostPlatform.h"
#include "services/FeedbackWindowController.h"
#include "services/LinkRouter.h"
#include "store/Engine.h"
#include "support/LocalHttpServer.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"
#include "x11/X11Desk.h"
#include "x11/XServer.h"

namespace vemble::test {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeExecutable(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), 0755);
}

// Runs a command to its end and answers its standard output.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A private desktop configuration: the program's own entry and a stub browser of the Firefox
// family, both recording the arguments they are started with, the stub the default browser.
class LinksOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (output("command -v xdg-mime").empty()) GTEST_SKIP() << "no xdg-mime here";
    base_ = (fs::temp_directory_path() / ("vemble-links-" + std::to_string(::getpid()))).string();
    fs::create_directories(base_ + "/data/applications");
    fs::create_directories(base_ + "/bin");
    // The entries are in place before the desktop first reads them.
    data_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", base_ + "/data");
    dirs_ = std::make_unique<ScopedEnv>("XDG_DATA_DIRS", base_ + "/none");
    desktopEnv_ = std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP", "X-Generic");
    browserEnv_ = std::make_unique<ScopedEnv>("BROWSER", "");
    ::unsetenv("BROWSER");
    recorder("stub", "firefox", "Stub Browser",
             "text/html;x-scheme-handler/http;x-scheme-handler/https;");
    recorder("own", "vemble", "Vemble",
             "x-scheme-handler/vemble;x-scheme-handler/http;x-scheme-handler/https;");
    std::string why;
    desk_ = X11Desk::make(&why);
    if (!desk_) GTEST_SKIP() << "no X server here: " << why;
    // xdg-open hands links to graphical programs only on a display.
    display_ = std::make_unique<ScopedEnv>("DISPLAY", desk_->server().display());
    // The desk's private configuration folder holds the defaults from here on.
    output("xdg-mime default firefox.desktop x-scheme-handler/http x-scheme-handler/https");
  }
  void TearDown() override {
    display_.reset();
    desk_.reset();
    browserEnv_.reset();
    desktopEnv_.reset();
    dirs_.reset();
    data_.reset();
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }
  // A script that writes each argument on a line of <base>/<name>.args, with a desktop entry.
  void recorder(const std::string& name, const std::string& id, const std::string& title,
                const std::string& mime) {
    std::string script = base_ + "/bin/" + name;
    writeExecutable(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                                base_ + "/" + name + ".args'\n");
    std::ofstream(base_ + "/data/applications/" + id + ".desktop")
        << "[Desktop Entry]\nType=Application\nName=" << title << "\nExec=" << script
        << " %u\nMimeType=" << mime << "\n";
  }
  std::string args(const std::string& name) { return readAll(base_ + "/" + name + ".args"); }
  bool waitFor(const std::function<bool()>& done) { return desk_->waitFor(done, 10); }
  std::optional<bool> switchLinks(bool on) {
    std::optional<bool> answer;
    LinkRouter::setOn(on, [&](bool now) { answer = now; });
    waitFor([&] { return answer.has_value(); });
    return answer;
  }

  std::unique_ptr<X11Desk> desk_;
  std::string base_;
  std::unique_ptr<ScopedEnv> data_, dirs_, desktopEnv_, browserEnv_, display_;
};

TEST_F(LinksOnX, TurningLinksOnMakesTheProgramTheHandlerAndOffGivesThemBack) {
  EXPECT_EQ(output("xdg-settings get default-web-browser"), "firefox.desktop");
  EXPECT_FALSE(LinkRouter::isOn());
  EXPECT_THAT(LinkRouter::browsers(),
              ::testing::ElementsAre(LinkRouter::Browser{"firefox", "Stub Browser"}));

  EXPECT_EQ(switchLinks(true), true);
  EXPECT_EQ(output("xdg-settings get default-web-browser"), "vemble.desktop");
  EXPECT_EQ(readWith(asString, plat::defaults().get("linkBrowser")), "firefox");

  // A link another program opens reaches the program's entry as one argument.
  output("xdg-open 'https://example.org/a?b=1&c=-d' >/dev/null 2>&1");
  ASSERT_TRUE(waitFor([&] { return !args("own").empty(); }));
  EXPECT_EQ(args("own"), "https://example.org/a?b=1&c=-d\n");

  // Passed on: the browser is not running, so it gets the link the usual way.
  LinkRouter::open("https://example.org/a?b=1&c=-d");
  ASSERT_TRUE(waitFor([&] { return !args("stub").empty(); }));
  EXPECT_EQ(args("stub"), "https://example.org/a?b=1&c=-d\n");

  EXPECT_EQ(switchLinks(false), false);
  EXPECT_EQ(output("xdg-settings get default-web-browser"), "firefox.desktop");
}

// The stub browser already has a window in the workspace shown: the link goes to that window as a
// tab (the browser is started with the link alone, no new-window argument, as a real one hands it
// to its running instance) and the window is brought forward.
TEST_F(LinksOnX, ALinkGoesToTheBrowsersWindowHereAsATab) {
  Engine::setRunning(true);
  WindowTracker& tracker = WindowTracker::shared();
  tracker.start();
  WorkspaceManager& wm = WorkspaceManager::shared();
  ASSERT_TRUE(waitFor([&] { return wm.activeWorkspaceID().has_value(); }));
  const Uuid active = *wm.activeWorkspaceID();
  // The browser's running window: its instance name is the browser's entry id.
  const pid_t browser = desk_->server().spawn(
      {"xlogo", "-name", "firefox", "-title", "browser-window", "-geometry", "300x200+200+150"});
  ASSERT_GT(browser, 0);
  struct Reap {
    pid_t pid;
    ~Reap() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{browser};
  std::optional<xcb_window_t> window;
  ASSERT_TRUE(
      waitFor([&] { return (window = desk_->truth().byTitle("browser-window")).has_value(); }));
  ASSERT_TRUE(waitFor([&] { return wm.owner(*window) == active; }));
  ASSERT_EQ(plat::apps().byPid(browser)->bundleID, "firefox");
  // Another program comes to the front, so that bringing the browser forward is seen.
  ASSERT_TRUE(desk_->start("logo-other", {600, 150, 300, 200}));
  ASSERT_TRUE(waitFor([&] {
    auto front = plat::apps().frontmost();
    return front && front->pid != browser;
  }));

  LinkRouter::open("https://example.org/tab?x=-y");
  ASSERT_TRUE(waitFor([&] { return !args("stub").empty(); }));
  EXPECT_EQ(args("stub"), "https://example.org/tab?x=-y\n");
  EXPECT_TRUE(waitFor([&] {
    auto front = plat::apps().frontmost();
    return front && front->pid == browser;
  })) << "the browser's window here was not brought forward";
  Engine::setRunning(false);
}

// The feedback window as a real X client, typed into with the X server's test extension.
class FeedbackOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = XServer::shared();
    if (!server_) GTEST_SKIP() << "no X server here: " << XServer::why();
    if (output("command -v xdotool").empty()) GTEST_SKIP() << "no xdotool here";
    dir_ = (fs::temp_directory_path() / ("vemble-feedback-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir_ + "/config/vemble");
    display_ = std::make_unique<ScopedEnv>("DISPLAY", server_->display());
    qpa_ = std::make_unique<ScopedEnv>("QT_QPA_PLATFORM", "xcb");
    home_ = std::make_unique<ScopedEnv>("HOME", dir_);
    config_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", dir_ + "/config");
    endQtCore();
    app_ = std::make_unique<QApplication>(argc_, argv_);
    platform_.emplace(std::vector<std::string>{});
    previous_ = plat::installed() ? &plat::get() : nullptr;
    plat::install(&platform_->platform());
    server_http_ = std::make_unique<LocalHttpServer>();
    plat::defaults().set("feedbackServerBaseURL", Value(server_http_->base()));
  }
  void TearDown() override {
    if (!platform_) return;
    platform_->platform().services->clear();
    plat::install(previous_);
    platform_.reset();
    server_http_.reset();
    app_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static bool settle(const std::function<bool()>& done, int tries = 400) {
    for (int i = 0; i < tries; ++i) {
      QCoreApplication::processEvents();
      if (done()) return true;
      ::usleep(20000);
    }
    return false;
  }
  // xdotool with these arguments, run to its end while the program keeps answering the server.
  void xdotool(const std::string& args) {
    pid_t pid = server_->spawn({"sh", "-c", "exec xdotool " + args});
    int status = 0;
    settle([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  }
  // The window is on screen; it is then given the keyboard as a pager would.
  bool onScreen() {
    return !output("xdotool search --onlyvisible --name '^Send Feedback$'").empty();
  }
  bool shownAndFocused() {
    if (!onScreen()) return false;
    xdotool("search --onlyvisible --name '^Send Feedback$' windowactivate --sync");
    return true;
  }

  XServer* server_ = nullptr;
  std::string dir_;
  std::unique_ptr<ScopedEnv> display_, qpa_, home_, config_;
  int argc_ = 1;
  char name_[9] = "test_x11";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  std::optional<plat::host::HostPlatform> platform_;
  plat::Platform* previous_ = nullptr;
  std::unique_ptr<LocalHttpServer> server_http_;
};

TEST_F(FeedbackOnX, TypingThenControlReturnSendsAndEscapeCancels) {
  FeedbackWindowController& controller = FeedbackWindowController::shared();
  controller.show();
  ASSERT_TRUE(settle([&] { return shownAndFocused(); }, 100));
  xdotool("type --delay 20 'Hello from X'");
  ASSERT_TRUE(settle([&] { return controller.model().message() == "Hello from X"; }))
      << controller.model().message();
  xdotool("key ctrl+Return");
  ASSERT_TRUE(settle([&] { return server_http_->requests().size() == 1; }));
  auto body = json::Json::parse(server_http_->requests()[0].body);
  EXPECT_EQ(body["message"], "Hello from X");
  // Accepted: the window closes after a breath and the message is gone.
  ASSERT_TRUE(settle([&] { return !onScreen() && controller.model().message().empty(); }, 100));

  controller.show();
  ASSERT_TRUE(settle([&] { return shownAndFocused(); }, 100));
  xdotool("type --delay 20 'draft'");
  ASSERT_TRUE(settle([&] { return controller.model().message() == "draft"; }));
  xdotool("key Escape");
  ASSERT_TRUE(settle([&] { return !onScreen(); }, 100));
  EXPECT_EQ(controller.model().message(), "draft");  // kept for the next opening
  EXPECT_EQ(server_http_->requests().size(), 1u);
}

}  // namespace
}  // namespace vemble::test
