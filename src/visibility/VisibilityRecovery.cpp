// Crash recovery at launch and the restore at quit: both put back what window visibility parked or
// hid, and leave on record only what they could not resolve, so that the next attempt tries again.

#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/ParkGeometry.h"
#include "windows/WindowHelpers.h"
#include "workspaces/PauseCalls.h"

namespace vemble {

using visibility::kLog;

namespace {

constexpr double kUnhideWait = 1.0;
constexpr double kUnhideSlice = 0.05;
// A move under way waits at most about 0.3 s for an unhide and for the other applications, plus
// its Accessibility calls.
constexpr double kMoveDrainWait = 1.0;

bool stillHidden(Pid pid) {
  auto app = plat::apps().byPid(pid);
  return app && !app->terminated && app->hidden;
}

}  // namespace

void WindowVisibility::restoreAll() {
  // From here on nothing may park or hide again: the nested run below lets pending work run, and
  // jobs queued before may still be waiting on the per-process queues.
  restoring_ = true;
  if (!moveGate_->close(plat::clock().media() + kMoveDrainWait))
    plat::logf(kLog, plat::Level::Error, "restoreAll: a move still under way after %.1f s",
               kMoveDrainWait);
  WindowTracker& tracker = WindowTracker::shared();
  // A copy: each window put back leaves the registry.
  std::vector<ParkedWindow> parked;
  parked.reserve(parks_.size());
  for (const ParkedWindow& record : parks_.all()) parked.push_back(record);
  for (const ParkedWindow& record : parked) {
    const WindowID wid = record.windowID;
    std::optional<plat::AXElement> element = tracker.element(wid);
    if (!element) {
      auto app = plat::apps().byPid(record.pid);
      if (app && !app->terminated && !PauseCalls::isFrozen(record.pid))
        for (const plat::AXElement& e : axWindowList(record.pid))
          if (axWindowNumber(e) == wid) {
            element = e;
            break;
          }
    }
    if (element) unpark(wid, *element);
  }

  ledger_.dropHiddenIf([](Pid, const std::string& bundleID) { return isPinned(bundleID); });
  std::map<Pid, std::string> waiting = ledger_.hidden();
  for (const auto& [pid, bundleID] : ledger_.unhiding()) waiting.emplace(pid, bundleID);
  for (const auto& [pid, bundleID] : waiting) {
    auto app = plat::apps().byPid(pid);
    if (app && !app->terminated) plat::apps().unhide(pid);
  }
  plat::Clock& clock = plat::clock();
  const double deadline = clock.media() + kUnhideWait;
  while (!waiting.empty() && clock.media() < deadline) {
    plat::mainLoop().runFor(kUnhideSlice);
    std::erase_if(waiting, [](const auto& e) { return !stillHidden(e.first); });
  }
  ledger_.resetTo(waiting);

  parks_.eraseIf(
      [](const ParkedWindow& w) { return w.extra == true && !windowBounds(w.windowID); });
  dropRecordsOfDeadApps();
  persist();
  plat::logf(kLog, plat::Level::Default,
             "restoreAll done: %{public}d windows and %{public}d apps left on record",
             static_cast<int64_t>(parks_.size()), static_cast<int64_t>(ledger_.hiddenCount()));
}

void WindowVisibility::recoverFromPreviousRun() {
  int64_t restored = 0, unhidden = 0, rescued = 0;
  plat::Apps& apps = plat::apps();
  plat::Accessibility& ax = plat::accessibility();

  std::optional<RecoveryRecord::State> stored;
  if (auto value = plat::defaults().get(kRecoveryKey)) {
    const Bytes* data = asBytes(*value);
    std::string error = "not data";
    if (data) stored = RecoveryRecord::decode(*data, &error);
    // Never read in part; the write at the end of the recovery replaces it.
    if (!stored)
      plat::logf(kLog, plat::Level::Error,
                 "recovery: the saved record does not decode (%{public}@)", error);
  }

  if (stored) {
    for (const ParkedWindow& record : stored->parked) {
      std::vector<plat::AppInfo> candidates;
      for (const plat::AppInfo& app : apps.running())
        if (!app.terminated && app.bundleID == record.bundleID) candidates.push_back(app);
      if (candidates.empty()) continue;
      plat::AppInfo app = candidates.front();
      for (const plat::AppInfo& c : candidates)
        if (c.pid == record.pid) app = c;
      SplitWindows split;
      if (!PauseCalls::isFrozen(app.pid)) split = splitWindowList(app.pid);

      // A relaunched process cannot hold the recorded window: a window of it that carries the
      // recorded number was given a reused number.
      std::optional<WindowEntry> found;
      if (app.pid == record.pid)
        for (const auto* list : {&split.trackable, &split.extras})
          for (const WindowEntry& w : *list)
            if (!found && w.id == record.windowID) found = w;
      if (!found && record.extra == true) {
        if (windowBounds(record.windowID)) parks_.record(record);
        continue;
      }
      if (!found) {
        // A relaunched application gave the window a new number: its title in the park zone.
        for (const WindowEntry& w : split.trackable) {
          if (axString(w.element, plat::ax::kTitle) != record.title) continue;
          auto frame = axFrame(w.element);
          if (frame && isInParkZone(*frame)) {
            found = w;
            break;
          }
        }
      }
      if (!found) {
        parks_.record(record);
        continue;
      }
      ParkedWindow adopted = record;
      adopted.windowID = found->id;
      adopted.pid = app.pid;
      parks_.record(adopted);
      if (unpark(found->id, found->element)) ++restored;
    }

    for (const RecoveryRecord::HiddenApp& entry : stored->hiddenApps) {
      if (isPinned(entry.bundleID)) continue;
      std::optional<plat::AppInfo> app = apps.byPid(entry.pid);
      if (!app || app->terminated || app->bundleID != entry.bundleID) {
        app.reset();
        for (const plat::AppInfo& a : apps.running())
          if (!a.terminated && a.bundleID == entry.bundleID) {
            app = a;
            break;
          }
      }
      if (!app || !app->hidden) continue;
      ledger_.noteUnhiding(app->pid, entry.bundleID);
      apps.unhide(app->pid);
      ++unhidden;
    }
    if (!ledger_.nothingUnhiding()) scheduleUnhideCheck();
  }

  const Rect visible = mainVisibleFrameQuartz();
  for (const plat::AppInfo& app : apps.running()) {
    if (app.terminated || app.policy != plat::Policy::Regular || PauseCalls::isFrozen(app.pid))
      continue;
    for (const WindowEntry& w : trackableWindowList(app.pid)) {
      if (parks_.contains(w.id)) continue;
      auto position = ax.copy(w.element, plat::ax::kPosition);
      auto size = ax.copy(w.element, plat::ax::kSize);
      const Point* origin = position.ok() ? std::get_if<Point>(&position.value) : nullptr;
      const Size* extent = size.ok() ? std::get_if<Size>(&size.value) : nullptr;
      if (!origin || !extent) continue;
      Rect frame = Rect::of(*origin, *extent);
      if (isMeaningfullyVisible(frame) || !isInParkZone(frame)) continue;
      ax.set(w.element, plat::ax::kPosition, ParkGeometry::centredFrame(frame, visible).origin());
      ++rescued;
    }
  }

  dropRecordsOfDeadApps();
  persist();
  plat::logf(kLog, plat::Level::Default,
             "recovery: %{public}d windows restored from saved frames, %{public}d apps unhidden, "
             "%{public}d stray windows rescued, %{public}d records kept",
             restored, unhidden, rescued, static_cast<int64_t>(parks_.size()));
}

}  // namespace vemble
