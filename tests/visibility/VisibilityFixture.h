#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "support/SimTest.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/RecoveryRecord.h"
#include "windows/WindowHelpers.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

// The program on a simulated desktop with Main and "Other", under the write-ahead checks of the
// desktop (every park, hide and stop must already be on record).
class VisibilityTest : public SimTest {
 protected:
  using AppPlan = WindowVisibility::AppPlan;

  VisibilityTest() = default;
  explicit VisibilityTest(plat::sim::World::Options options) : SimTest(options) {}

  WorkspaceManager& wm() { return WorkspaceManager::shared(); }
  WindowVisibility& vis() { return WindowVisibility::shared(); }

  // The launch as far as visibility goes: the engine runs, the tracker starts (recovery, then the
  // restore of the session) and observes every application; "Other" exists. The journal and the
  // log start empty unless `keepRecords`.
  void startProgram(bool keepRecords = false) {
    Engine::setRunning(true);
    WindowTracker::shared().start();
    advance(0.5);
    if (auto o = wm().workspace("Other"))
      other_ = o->id;
    else
      other_ = wm().createWorkspace("Other").id;
    advance(0.5);
    if (keepRecords) return;
    world().journal().clear();
    world().log().clear();
  }
  Uuid mainID() { return *wm().mainWorkspaceID(); }

  // A floating palette without a close button at (900, 100), 200 × 300: a window the tracker
  // does not take, which parks and shows with its application.
  static plat::sim::WindowSpec paletteSpec() {
    plat::sim::WindowSpec palette = windowSpec("Palette", {900, 100, 200, 300});
    palette.subrole = "AXFloatingWindow";
    palette.level = plat::sim::level::kFloating;
    palette.closeButton = false;
    return palette;
  }
  const Uuid& other() const { return other_; }

  // An application with windows of these titles, side by side on the display.
  Launched app(const std::string& bundleID, std::vector<std::string> titles,
               plat::sim::AppProfile profile = {}) {
    std::vector<plat::sim::WindowSpec> specs;
    double x = 40;
    for (const std::string& t : titles) {
      specs.push_back(windowSpec(t, {x, 60, 500, 400}));
      x += 60;
    }
    return launchWith(appSpec(bundleID, profile), specs);
  }

  Rect frame(WindowID w) { return desk().window(w)->frame; }
  bool parkedNow(WindowID w) { return world().writeAhead().inParkZone(frame(w)); }
  bool hidden(Pid pid) { return desk().app(pid)->hidden; }
  plat::AppInfo info(Pid pid) { return plat::apps().byPid(pid).value(); }
  plat::AXElement element(WindowID wid) {
    const Pid owner = desk().window(wid)->owner;
    for (const plat::AXElement& e : axWindowList(owner))
      if (axWindowNumber(e) == wid) return e;
    ADD_FAILURE() << "window " << wid << " is not listed";
    return {};
  }
  WindowEntry entry(WindowID wid) { return {wid, element(wid)}; }
  AppPlan planOf(Pid pid, const Uuid& claimInto) {
    auto p = vis().plan(info(pid), claimInto, std::nullopt, false);
    EXPECT_TRUE(p) << "no plan for " << pid;
    return p.value_or(AppPlan{});
  }

  // The stored write-ahead record; absent when there is none, empty lists when it does not
  // decode (the test then fails).
  std::optional<RecoveryRecord::State> record() {
    auto v = stored(std::string(WindowVisibility::kRecoveryKey));
    if (!v) return std::nullopt;
    const Bytes* data = asBytes(*v);
    EXPECT_TRUE(data) << "not data";
    auto s = data ? RecoveryRecord::decode(*data) : std::nullopt;
    EXPECT_TRUE(s) << "does not decode";
    return s.value_or(RecoveryRecord::State{});
  }
  std::vector<WindowID> recordedWindows() {
    std::vector<WindowID> out;
    if (auto r = record())
      for (const auto& w : r->parked) out.push_back(w.windowID);
    return out;
  }
  std::vector<Pid> recordedApps() {
    std::vector<Pid> out;
    if (auto r = record())
      for (const auto& a : r->hiddenApps) out.push_back(a.pid);
    return out;
  }
  void seedRecord(const RecoveryRecord::State& s) {
    seedJson(std::string(WindowVisibility::kRecoveryKey), RecoveryRecord::encode(s).value());
  }

  size_t logged(std::string_view part) { return world().log().count("Visibility", part); }
  std::vector<std::string> lines(std::string_view part) {
    std::vector<std::string> out;
    for (const auto& l : world().log().find("Visibility", part)) out.push_back(l.text);
    return out;
  }
  size_t effects(std::string family, std::string verb, std::string part) {
    return world().journal().countOf({std::move(family), std::move(verb), std::move(part)});
  }

 private:
  Uuid other_;
};

}  // namespace vemble::test
