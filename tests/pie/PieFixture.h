#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "input/HotkeyManager.h"
#include "pie/PieMenu.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimSound.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "support/KeyScript.h"
#include "support/SimTest.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

inline constexpr uint64_t kCtrl = 0x40000, kOpt = 0x80000;

// A running program (engine started, workspaces W1 (Main) … Wn) with hotkeys on and the pie menu
// behind them: ⌘⇪ opens the workspace pie, ⌃⌥A the app pie, ⌃⌥W the window pie. The pointer
// rests in the middle of the main display.
class PieTest : public SimTest {
 public:
  PieTest() : script_(desk().input(), [this](double s) { advance(s); }) {}

  void start(int workspaces = 3) {
    Engine::setRunning(true);
    WindowTracker::shared().start();
    advance(0.1);
    WorkspaceManager& wm = WorkspaceManager::shared();
    if (wm.workspaces().empty()) wm.restoreSession({});
    for (int i = 2; i <= workspaces; ++i) wm.createWorkspace("W" + std::to_string(i));
    settings().store(std::vector<int64_t>{0, static_cast<int64_t>(kCtrl | kOpt)},
                     HotkeyAction::appPie);
    settings().store(std::vector<int64_t>{13, static_cast<int64_t>(kCtrl | kOpt)},
                     HotkeyAction::windowPie);
    HotkeyManager::shared().start();
    pointTo(middle());
    advance(0.01);
    clear();
  }
  void clear() {
    world().journal().clear();
    world().log().clear();
    soundsBefore_ = world().sounds().plays().size();
  }
  void keys(std::string_view steps) { script_.run(steps); }

  PieMenu& menu() { return PieMenu::shared(); }
  SettingsManager& settings() { return SettingsManager::shared(); }
  WorkspaceManager& wm() { return WorkspaceManager::shared(); }

  // Screen space (y up) and the desktop's pointer (window-server space, y down).
  double height() { return plat::screens().screens().at(0).frame.height(); }
  ScreenPoint middle() {
    ScreenRect f = plat::screens().screens().at(0).frame;
    return {f.midX(), f.midY()};
  }
  void pointTo(ScreenPoint p) { desk().setPointer(Point{p.x, height() - p.y}); }
  // Moves the pointer onto a slot of the drawn pie and lets the tracker see it.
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
  // With the left button down, drags the pointer onto a slot of the drawn pie.
  void dragToSlot(int slot, double radius = 100) {
    PieWindow* w = menu().window();
    ASSERT_TRUE(w);
    double a = w->angles()[static_cast<size_t>(slot)];
    // A first small step starts the drag where the button went down.
    keys("move:0,-5");
    advance(0.05);
    ScreenPoint c = w->pieCenter(), now = plat::screens().mouseLocation();
    ScreenPoint to{c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
    keys("move:" + std::to_string(std::lround(to.x - now.x)) + "," +
         std::to_string(std::lround(now.y - to.y)));
    advance(0.05);
  }
  // The slot of the drawn pie that shows the key.
  int slotOf(const std::string& key) {
    auto slot = menu().window() ? menu().window()->slotOf(key) : std::nullopt;
    EXPECT_TRUE(slot) << key;
    return slot.value_or(-1);
  }
  std::string idOf(const std::string& name) {
    for (const Workspace& w : wm().workspaces())
      if (w.name == name) return w.id.string();
    ADD_FAILURE() << name;
    return "";
  }
  std::string activeName() {
    for (const Workspace& w : wm().workspaces())
      if (wm().activeWorkspaceID() == w.id) return w.name;
    return "";
  }
  size_t pieLogged(std::string_view part) { return world().log().count("Pie", part); }
  // The sounds played since the records were cleared, joined by spaces.
  std::string sounds() {
    std::string out;
    const auto& plays = world().sounds().plays();
    for (size_t i = soundsBefore_; i < plays.size(); ++i)
      if (plays[i].volume > 0) out += (out.empty() ? "" : " ") + plays[i].name;
    return out;
  }
  std::string names() {
    std::string out;
    for (const Workspace& w : wm().workspaces()) out += (out.empty() ? "" : " ") + w.name;
    return out;
  }

 private:
  KeyScript script_;
  size_t soundsBefore_ = 0;
};

}  // namespace vemble::test
