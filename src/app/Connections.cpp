#include "app/Connections.h"

#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "input/HotkeyManager.h"
#include "input/InputCalls.h"
#include "onboarding/FirstRun.h"
#include "onboarding/Onboarding.h"
#include "pie/PieMenu.h"
#include "pies/SwitchHUD.h"
#include "platform/Sync.h"
#include "services/ServiceCalls.h"
#include "store/StoreCalls.h"
#include "tracking/TrackerCalls.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

// Sets one field of the hotkey manager under its lock, and does nothing else there.
template <class Assign>
void underHotkeyLock(Assign&& assign) {
  HotkeyManager& hk = HotkeyManager::shared();
  plat::LockGuard guard(hk.lock);
  assign(hk);
}

void connectStore() {
  StoreCalls::hotkeyBinding.connect(
      [](HotkeyAction action, const std::optional<Shortcut>& binding) {
        underHotkeyLock([&](HotkeyManager& hk) {
          if (binding)
            hk.bindings[action] = *binding;
          else
            hk.bindings.erase(action);
        });
      });
  StoreCalls::hotkeyMoreWorkspaceKeys.connect([](const std::vector<Shortcut>& more) {
    underHotkeyLock([&more](HotkeyManager& hk) { hk.moreWorkspaceKeys = more; });
  });
  StoreCalls::hotkeyPieKeys.connect([](const PieKeyMap& map) {
    underHotkeyLock([&map](HotkeyManager& hk) { hk.pieKeys = map; });
  });
  StoreCalls::hotkeyCmdTabPie.connect(
      [](bool on) { underHotkeyLock([on](HotkeyManager& hk) { hk.cmdTabPie = on; }); });
  StoreCalls::hotkeyWindowSwitcher.connect([](const std::optional<Shortcut>& key) {
    underHotkeyLock([&key](HotkeyManager& hk) { hk.windowSwitcher = key; });
  });
  StoreCalls::hotkeyTakenKeys.connect([] {
    std::set<std::pair<int64_t, uint64_t>> taken;
    underHotkeyLock([&taken](HotkeyManager& hk) { taken = hk.taken; });
    return taken;
  });
  StoreCalls::refreshSolo.connect([] { WindowTracker::shared().refreshSolo(); });
  StoreCalls::perDisplaySwitchingChanged.connect(
      [] { WorkspaceManager::shared().perDisplaySwitchingChanged(); });
}

void connectWindows() {
  TrackerCalls::hotkeySoloWorkspace.connect([](bool solo) {
    HotkeyManager& hk = HotkeyManager::shared();
    hk.lock.lock();
    hk.soloWorkspace = solo;
    hk.lock.unlock();
  });
  TrackerCalls::startSwitchDisplay.connect([] { SwitchHUD::shared().start(); });
  WorkspaceCalls::hotkeyWorkspaceCount.connect([](int count) {
    HotkeyManager& hk = HotkeyManager::shared();
    plat::LockGuard guard(hk.lock);
    hk.workspaceCount = count;
  });
  WorkspaceCalls::firstRunMilestone.connect([](const std::string& step) {
    if (!Onboarding::shared().step()) FirstRun::reach(step, false);
  });
  WorkspaceCalls::moveStarting.connect(
      [](WindowID wid, int index) { return SwitchHUD::shared().moveStarting(wid, index); });
  WorkspaceCalls::moveDone.connect([](int index, const std::optional<Rect>& before, bool follow) {
    SwitchHUD::shared().moveDone(index, before, follow);
  });
}

void connectInput() {
  InputCalls::defaultPie.connect([]() -> HotkeyPie& { return PieMenu::shared(); });
  InputCalls::followSwipe.connect(
      [](int step, double progress) { SwitchHUD::shared().followSwipe(step, progress); });
  InputCalls::swipeEnded.connect([] { SwitchHUD::shared().swipeEnded(); });
  ServiceCalls::refreshMenu.connect([] {
    if (AppDelegate* delegate = AppDelegate::current()) delegate->refreshMenu();
  });
}

}  // namespace

void connectSubsystems() {
  connectStore();
  connectWindows();
  connectInput();
}

}  // namespace vemble
