#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "input/HotkeyManager.h"
#include "onboarding/FirstRun.h"
#include "onboarding/Onboarding.h"
#include "onboarding/Practice.h"
#include "pie/PieMenu.h"
#include "platform/Defaults.h"
#include "platform/Helpers.h"
#include "platform/Processes.h"
#include "platform/Screens.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimHelpers.h"
#include "platform/sim/SimPanels.h"
#include "platform/sim/SimSound.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "support/KeyScript.h"
#include "support/SimTest.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

// A running program with the real pies (workspaces Main, W2, W3) and the three practice programs
// installed. A started practice program opens its one window in front and, 0.2 s later, says it
// is ready; told to quit, it ends. The user has a window in Main ("Draft") and one in W2
// ("Inbox"), and a pinned player showing in every workspace.
class TourTest : public SimTest {
 protected:
  TourTest() : script_(desk().input(), [this](double s) { advance(s); }) {}

  // The engine runs with hotkeys on and the pie menu behind them: Alt+Caps Lock opens the
  // workspace pie, Ctrl+Super+A the app pie, Ctrl+Super+W the window pie.
  void start(int workspaces) {
    Engine::setRunning(true);
    WindowTracker::shared().start();
    advance(0.1);
    if (wm().workspaces().empty()) wm().restoreSession({});
    for (int i = 2; i <= workspaces; ++i) wm().createWorkspace("W" + std::to_string(i));
    constexpr int64_t kCtrlOpt = 0x40000 | 0x80000;
    SettingsManager::shared().store(std::vector<int64_t>{0, kCtrlOpt}, HotkeyAction::appPie);
    SettingsManager::shared().store(std::vector<int64_t>{13, kCtrlOpt}, HotkeyAction::windowPie);
    HotkeyManager::shared().start();
    ScreenRect f = plat::screens().screens().at(0).frame;
    pointTo({f.midX(), f.midY()});
    advance(0.01);
    clear();
  }
  void clear() {
    world().journal().clear();
    world().log().clear();
  }
  void keys(std::string_view steps) { script_.run(steps); }
  PieMenu& menu() { return PieMenu::shared(); }
  WorkspaceManager& wm() { return WorkspaceManager::shared(); }
  double height() { return plat::screens().screens().at(0).frame.height(); }
  void pointTo(ScreenPoint p) { desk().setPointer(Point{p.x, height() - p.y}); }
  // Moves the pointer onto a slot of the drawn pie (ring slots, then the gap's).
  void pointAtSlot(int slot, double radius = 100) {
    PieWindow* w = menu().window();
    ASSERT_TRUE(w);
    double a = 0;
    if (slot < static_cast<int>(w->angles().size()))
      a = w->angles()[static_cast<size_t>(slot)];
    else
      a = w->layout().gapAngle(slot - static_cast<int>(w->angles().size()));
    ScreenPoint c = w->pieCenter();
    pointTo({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
    advance(0.02);
  }
  int slotOf(const std::string& key) {
    auto slot = menu().window() ? menu().window()->slotOf(key) : std::nullopt;
    EXPECT_TRUE(slot) << key;
    return slot.value_or(-1);
  }
  std::string activeName() {
    for (const Workspace& w : wm().workspaces())
      if (wm().activeWorkspaceID() == w.id) return w.name;
    return "";
  }
  std::string names() {
    std::string out;
    for (const Workspace& w : wm().workspaces()) out += (out.empty() ? "" : " ") + w.name;
    return out;
  }

  void SetUp() override {
    for (const Practice* p : Practice::all())
      ASSERT_TRUE(plat::files().append("/usr/lib/vemble/" + p->executable, "", true).ok());
    helpers().onStart = [this](const std::string& path, const std::vector<std::string>&) {
      std::optional<Pid> pid;
      for (const Practice* p : Practice::all()) {
        if (path != "/usr/lib/vemble/" + p->executable) continue;
        Launched l = launchWith(appSpec(p->bundleID), {windowSpec(p->windowTitle(), frameOf(*p))});
        pid = l.pid;
        window_[l.pid] = l.windows.front();
        key_[l.pid] = std::string(Practice::key(p->own.front()));
        const Pid started = l.pid;
        if (answers_)
          plat::mainLoop().postAfter(
              0.2, [this, started] { sendReady(started); }, "test.ready");
      }
      return pid;
    };
    // Asked by Vemble, a running program opens a new window of its own in front (its File > New
    // Window); the browser's is "New Window".
    helpers().onPost = [this](const plat::HelperNote& n) {
      if (n.name != Practice::Channel::newWindow || !answers_) return;
      const Value* w = n.info.find("w");
      for (const Practice* p : Practice::all()) {
        auto app = p->app();
        if (!app || !w || *w != Value(std::string(Practice::key(p->own.front())))) continue;
        newWindows_.push_back(
            open(app->pid, windowSpec(p == &Practice::shared() ? "New Window" : p->windowTitle(),
                                      {300, 200, 600, 400})));
        desk().activate(app->pid);
      }
    };
    helpers().onTerminate = [this](Pid pid) {
      desk().quit(pid);
      helpers().end(pid);
    };
  }

  // The desktop as the user had it before the tour.
  void startDesk() {
    start(3);
    WorkspaceManager& w = wm();
    editor_ =
        launchWith(appSpec("com.example.editor"), {windowSpec("Draft", {120, 120, 700, 500})});
    advance(0.5);
    w.switchToWorkspace(w.workspaces()[1].id, true, std::nullopt);
    advance(0.5);
    mail_ = launchWith(appSpec("com.example.mail"), {windowSpec("Inbox", {200, 160, 700, 500})});
    advance(0.5);
    w.switchToWorkspace(w.workspaces()[0].id, true, std::nullopt);
    advance(0.5);
    player_ =
        launchWith(appSpec("com.spotify.client"), {windowSpec("Player", {900, 600, 300, 200})});
    advance(0.5);
    desk().activate(editor_.pid);
    advance(0.5);
    clear();
  }

  Onboarding& tour() { return Onboarding::shared(); }
  const tour::CoachModel& model() { return tour().model(); }
  plat::sim::SimHelpers& helpers() { return world().helpers(); }

  // What the practice program says once its window is on screen.
  void sendReady(Pid pid) {
    helpers().send(Practice::Channel::ready, pid,
                   Dict{{"pid", int64_t{pid}}, {key_[pid], int64_t{window_[pid]}}});
  }
  // The user closes the practice window; the program says so.
  void closePractice(Practice& p) {
    Pid pid = p.app()->pid;
    WindowID w = window_[pid];
    desk().closeWindow(w);
    helpers().send(Practice::Channel::closed, pid, Dict{{"pid", int64_t{pid}}, {"w", key_[pid]}});
  }
  // The program brings its window back when asked.
  void restorePractice(Practice& p, const std::string& title) {
    Pid pid = p.app()->pid;
    window_[pid] = open(pid, windowSpec(title, frameOf(p)));
    plat::mainLoop().post([this, pid] { sendReady(pid); }, "test.restore");
  }
  WindowID practiceWindow(const Practice& p) {
    auto app = p.app();
    return app ? window_[app->pid] : 0;
  }
  static Rect frameOf(const Practice& p) {
    if (&p == &Practice::code()) return {80, 80, 900, 640};
    if (&p == &Practice::shared()) return {260, 140, 900, 640};
    return {420, 200, 700, 500};
  }

  // The name of the workspace holding the window, "" when none.
  std::string where(WindowID w) {
    auto id = wm().workspaceID(w);
    for (const Workspace& ws : wm().workspaces())
      if (id == ws.id) return ws.name;
    return "";
  }
  // The name of the card shown ("SpinOffView"), "" when none shows.
  std::string card() {
    const auto& v = tour().card().view();
    return v && tour().card().visible() ? std::string(tour::cardName(v->card)) : "";
  }
  // Clicks the coach card where a point of the screen (y up) falls on it.
  void clickCard(ScreenPoint at) {
    plat::Panel* panel = tour().card().panel();
    ASSERT_TRUE(panel);
    const ScreenRect f = panel->frame();
    ASSERT_TRUE(desk().panels().click(panel->number(), {at.x - f.x, f.maxY() - at.y}));
    advance(0.01);
  }
  bool press(const std::string& action) {
    bool ok = tour().card().press(action);
    advance(0.01);
    return ok;
  }
  std::vector<std::string> callouts() { return tour().overlay().texts(); }
  std::string correction() { return model().correction.value_or(""); }
  std::vector<std::string> milestones() { return FirstRun::reached(); }
  bool hidden(Pid pid) {
    auto app = plat::apps().byPid(pid);
    return app && app->hidden;
  }
  // Opens the workspace pie by a tap of its keys; it stays open for a click.
  void openWorkspacePie() { keys("⌘+ ⇪ ⌘-"); }
  void clickSlot(const std::string& key, const std::string& mods = "") {
    pointAtSlot(slotOf(key));
    if (mods.empty())
      keys("click");
    else
      keys(mods + "+ click " + mods + "-");
    advance(0.05);
  }

  Launched editor_, mail_, player_;
  std::map<Pid, WindowID> window_;
  std::map<Pid, std::string> key_;
  std::vector<WindowID> newWindows_;  // opened when Vemble asked for them
  bool answers_ = true;

 private:
  KeyScript script_;
};

}  // namespace vemble::test
