/*
 * Implements the two desktops behind the Desk interface. The simulated one launches its
 * applications inside a world whose clock it steps by hand, while the X11 one spawns real programs
 * on a shared X server, reads windows back through `truth_` and runs the platform's main loop in
 * real time. Making an X11 desk needs the server first, then a Qt application, then a temporary
 * folder that serves as HOME. While it lives, its platform is the installed one, and its
 * destructor puts the previous one back.
 */
#include "x11/Desks.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "x11/X11Desk.h"

namespace vemble::test {

// ---- The simulated desktop ----

namespace {

class SimDesk final : public Desk {
 public:
  // The contract drives the platform itself, as a program without records would: the write-ahead
  // checks are for the program's own effects.
  SimDesk() : world_(std::make_unique<plat::sim::World>()) {
    world_->writeAheadChecks() = {false, false, false};
  }

  std::optional<Client> start(const std::string& title, Rect frame) override {
    plat::sim::AppSpec app;
    app.bundleID = "com.example." + title;
    app.name = title;
    Pid pid = desk().launch(app);
    world_->advance(0);
    plat::sim::WindowSpec spec;
    spec.title = title;
    spec.frame = frame;
    WindowID w = desk().openWindow(pid, spec);
    world_->advance(0);
    return Client{pid, w};
  }
  bool waitFor(const std::function<bool()>& done, double seconds) override {
    // Time here is the world's own, stepped by 0.01, so a long wait costs no real waiting. The
    // check after the loop catches what the last step brought about; even with `seconds` 0 the
    // world advances once before the answer is false.
    for (double t = 0; t <= seconds; t += 0.01) {
      if (done()) return true;
      world_->advance(0.01);
    }
    return done();
  }
  std::optional<Rect> frame(WindowID w) override {
    const auto* win = desk().window(w);
    if (!win) return std::nullopt;
    return win->frame;
  }
  bool shown(WindowID w) override { return desk().isOnScreen(w); }
  std::vector<WindowID> frontToBack(const std::vector<WindowID>& of) override {
    std::vector<WindowID> out;
    // Walking the z-order rather than `of` gives the result its order; a window the desktop
    // doesn't list is left out.
    for (WindowID w : desk().zOrder())
      if (std::find(of.begin(), of.end(), w) != of.end()) out.push_back(w);
    return out;
  }
  bool exists(WindowID w) override { return desk().window(w) != nullptr; }
  void kill(const Client& c) override { desk().crash(c.pid); }
  bool addDisplay() override {
    plat::sim::DisplaySpec second;
    second.id = 2;
    second.bounds = {1440, 0, 1440, 900};
    desk().addDisplay(second);
    return true;
  }
  bool removeDisplay() override {
    desk().removeDisplay(2);
    return true;
  }

 private:
  plat::sim::Desktop& desk() { return world_->desktop(); }
  std::unique_ptr<plat::sim::World> world_;
};

// The application the desks made, if it is the one running; it lives until the process ends or a
// test that needs an application of its own ends it. A widgets application, as the program runs
// on: a switch puts up the switch display's panel.
QCoreApplication* madeCore = nullptr;

// An application that is already running is left alone and `madeCore` stays as it was, so
// endQtCore never deletes one made elsewhere. The arguments are static because QApplication keeps
// references to them for its whole life.
void ensureQtCore() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_x11";
  static char* argv[] = {name, nullptr};
  madeCore = new QApplication(argc, argv);
}

}  // namespace

void endQtCore() {
  // The pointer is only compared before the delete, so one whose application has already gone is
  // dropped without being used.
  if (madeCore && QCoreApplication::instance() == madeCore) delete madeCore;
  madeCore = nullptr;
}

std::unique_ptr<Desk> makeSimDesk() {
  return std::make_unique<SimDesk>();
}

std::unique_ptr<Desk> makeX11Desk(std::string* why) {
  return X11Desk::make(why);
}

// ---- The X server ----

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // Copied before setenv, which may invalidate the string getenv returned. A variable that was
  // unset leaves `old_` empty, so the destructor unsets it instead of setting it to "".
  if (const char* old = std::getenv(name)) old_ = old;
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_, old_->c_str(), 1);
  else
    ::unsetenv(name_);
}

std::unique_ptr<X11Desk> X11Desk::make(std::string* why) {
  XServer* server = XServer::shared();
  if (!server) {
    if (why) *why = XServer::why();
    return nullptr;
  }
  ensureQtCore();
  std::string pattern = (std::filesystem::temp_directory_path() / "vemble-x11-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real folder name from here on.
  if (!::mkdtemp(pattern.data())) {
    if (why) *why = "no temporary folder";
    return nullptr;
  }
  std::unique_ptr<X11Desk> desk(new X11Desk(*server, pattern));
  // Returning null here still runs the destructor, which removes the folder and skips the steps
  // that need a connected desktop.
  if (!desk->desktop_) {
    if (why) *why = "the X11 backend did not connect";
    return nullptr;
  }
  return desk;
}

X11Desk::X11Desk(XServer& server, const std::string& folder)
    : server_(server),
      folder_(folder),
      home_("HOME", folder),
      config_("XDG_CONFIG_HOME", folder + "/config"),
      truth_(server.display()) {
  std::filesystem::create_directories(folder + "/config/vemble");
  // Built in the body, once HOME and XDG_CONFIG_HOME already point into the temporary folder.
  platform_.emplace(std::vector<std::string>{});
  plat::Platform& p = platform_->platform();
  std::string error;
  desktop_ = plat::x11::X11Desktop::connect(platform_->mainLoop(), *p.workspace, *p.sys,
                                            server.display(), &error);
  if (!desktop_) return;
  desktop_->install(p);
  previous_ = plat::installed() ? &plat::get() : nullptr;
  plat::install(&p);
}

X11Desk::~X11Desk() {
  for (pid_t pid : clients_) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (desktop_) {
    // Let the desktop see the clients go before the program's state is dropped.
    waitFor([] { return false; }, 0.05);
    // The order matters: services are cleared while the desktop still exists, and the desktop goes
    // before `platform_`, whose main loop and services it was connected with. The previous
    // platform is installed before this one is destroyed, so the installed pointer doesn't dangle.
    platform_->platform().services->clear();
    desktop_.reset();
    plat::install(previous_);
  }
  platform_.reset();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

// The title's prefix picks the program. "logo-a" at {100, 100, 300, 200} becomes xlogo with
// 300x200+100+100; a title with neither prefix becomes an xterm of 60x15 characters at +100+100,
// its width and height ignored.
std::optional<Desk::Client> X11Desk::start(const std::string& title, Rect frame) {
  std::string place = "+" + std::to_string(int(frame.x)) + "+" + std::to_string(int(frame.y));
  std::vector<std::string> argv;
  if (title.starts_with("logo"))
    argv = {"xlogo", "-title", title, "-geometry",
            std::to_string(int(frame.w)) + "x" + std::to_string(int(frame.h)) + place};
  else if (title.starts_with("clock"))
    argv = {"xclock", "-title", title, "-geometry",
            std::to_string(int(frame.w)) + "x" + std::to_string(int(frame.h)) + place};
  else
    argv = {"xterm", "-T", title, "-geometry", "60x15" + place};
  pid_t pid = server_.spawn(argv);
  if (!pid) return std::nullopt;
  // Recorded before the wait, so a client that is never listed is still killed by the destructor.
  clients_.push_back(pid);
  std::optional<xcb_window_t> w;
  bool listed = waitFor(
      [&] {
        // The window is looked up until found and then kept; the wait goes on until the platform
        // also lists the process with a bundle ID.
        if (!w) w = truth_.byTitle(title);
        return w && plat::apps().byPid(pid).has_value() && plat::apps().byPid(pid)->bundleID;
      },
      20);
  if (!listed) return std::nullopt;
  return Client{pid, *w};
}

// `done` is asked before the deadline is looked at, so it runs at least once and a late success
// still counts. Between checks the main loop runs for 10 ms, which lets the backend handle its
// events.
bool X11Desk::waitFor(const std::function<bool()>& done, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    platform_->mainLoop().runFor(0.01);
  }
}

std::vector<WindowID> X11Desk::frontToBack(const std::vector<WindowID>& of) {
  std::vector<xcb_window_t> ids(of.begin(), of.end());
  auto order = truth_.frontToBack(ids);
  return {order.begin(), order.end()};
}

void X11Desk::kill(const Client& c) {
  ::kill(c.pid, SIGKILL);
  ::waitpid(c.pid, nullptr, 0);
  // Once reaped, the pid may be reused by the system, so it must leave the list or the destructor
  // could kill an unrelated process.
  std::erase(clients_, c.pid);
}

namespace {
// Runs a command on the server's display and waits for it.
bool runOn(XServer& server, const std::vector<std::string>& argv) {
  pid_t pid = server.spawn(argv);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}
}  // namespace

// xrandr rather than XCB: libxcb 1.15 sends SetMonitor with a length the server refuses.
bool X11Desk::addDisplay() {
  // The monitor is 720 pixels (190 mm) wide and 900 pixels (240 mm) high, placed at x 720; "none"
  // ties it to no output.
  if (!runOn(server_, {"xrandr", "--setmonitor", "VEMBLE-SIDE", "720/190x900/240+720+0", "none"}))
    return false;
  truth_.announceMonitors();
  return true;
}

bool X11Desk::removeDisplay() {
  if (!runOn(server_, {"xrandr", "--delmonitor", "VEMBLE-SIDE"})) return false;
  truth_.announceMonitors();
  return true;
}

}  // namespace vemble::test
