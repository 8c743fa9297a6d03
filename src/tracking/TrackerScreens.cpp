// Display changes, screen unlocks, sleep and wake. After a display change or an unlock the
// workspace is laid out again; before sleep every window is fingerprinted, so that windows an
// application renumbered during the sleep are found again after the wake.

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "platform/Log.h"
#include "platform/Platform.h"
#include "tracking/TrackerLayoutCalls.h"
#include "tracking/TrackerLog.h"
#include "tracking/WindowTracker.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {
using tracker::kLog;

// An unassigned live window that may be a renumbered one.
struct WakeCandidate {
  WindowID id = 0;
  std::string bundleID, title;
  // An empty rectangle when the frame could not be read; likewise the title is then empty.
  Rect frame;
  plat::AXElement element;
  Pid pid = 0;
};
struct WakeMatch {
  WindowID staleID = 0;
  // Index into the candidate list, which must not change once matches have been built.
  size_t liveIdx = 0;
  double distance = 0;
};
// Untitled windows match only when every edge moved less than this.
constexpr double kWakeFrameSlack = 8;
}  // namespace

void WindowTracker::screensChanged() {
  lastScreenChange_ = now();
  dockTiles_.reset();  // the Dock may have moved
  // The time stamp is set at once, while the layout waits half a second and is skipped if tracking
  // has stopped by then.
  later(
      0.5,
      [this] {
        if (!started_) return;
        // Park positions depend on the displays, so the request to park again goes out before the
        // workspace is laid out.
        TrackerLayoutCalls::requestReparkAll();
        WorkspaceManager::shared().reapplyLayout(false);
      },
      "WindowTracker.screensChanged");
}

void WindowTracker::screenUnlocked() {
  lastScreenChange_ = now();
  later(
      1.0,
      [this] {
        if (started_) WorkspaceManager::shared().reapplyLayout(false);
      },
      "WindowTracker.screenUnlocked");
}

void WindowTracker::willSleep() {
  // Resuming comes before the fingerprints, which ask the applications for window titles and
  // frames.
  PauseCalls::resumeAll("system going to sleep");
  // Fingerprints describe one sleep only; older ones could match windows that have since changed.
  windowFingerprints_.clear();
  for (const auto& [wid, element] : windowElements_) {
    auto owner = windowPIDs_.find(wid);
    if (owner == windowPIDs_.end()) continue;
    auto app = runningApp(owner->second);
    if (!app || !app->bundleID) continue;
    windowFingerprints_[wid] =
        WindowFingerprint{*app->bundleID, axString(element, plat::ax::kTitle).value_or(""),
                          axFrame(element).value_or(Rect{})};
  }
}

void WindowTracker::didWake() {
  lastWake_ = now();
  later(
      1.5, [this] { reconcileAfterWake(); }, "WindowTracker.reconcileAfterWake");
}

// Pairs each assigned window number that is no longer live with an unassigned live window of the
// same application, moves the tracker's records to the new number and forgets the numbers left
// without a partner.
void WindowTracker::reconcileAfterWake() {
  if (!started_) return;
  auto& wm = WorkspaceManager::shared();
  std::set<WindowID> live = allLiveWindowIDs();
  std::set<WindowID> assigned;
  for (const auto& w : wm.workspaces()) assigned.insert(w.windowIDs.begin(), w.windowIDs.end());
  std::set<WindowID> stale;
  for (WindowID wid : assigned)
    if (!live.count(wid)) stale.insert(wid);

  if (!stale.empty()) {
    std::vector<WakeCandidate> candidates;
    for (const App& app : plat::apps().running()) {
      if (app.terminated || app.policy != plat::Policy::Regular || !app.bundleID ||
          WorkspaceManager::ignoredBundleIDs().count(*app.bundleID) ||
          PauseCalls::isFrozen(app.pid))
        continue;
      for (const WindowEntry& w : trackableWindowList(app.pid)) {
        // A window already in a workspace is accounted for and cannot be the new number of a lost
        // one.
        if (assigned.count(w.id)) continue;
        candidates.push_back({w.id, *app.bundleID,
                              axString(w.element, plat::ax::kTitle).value_or(""),
                              axFrame(w.element).value_or(Rect{}), w.element, app.pid});
      }
    }

    std::vector<WakeMatch> matches;
    for (WindowID old : stale) {
      auto print = windowFingerprints_.find(old);
      // A window that was not fingerprinted before sleep cannot be matched and is forgotten below.
      if (print == windowFingerprints_.end()) continue;
      const WindowFingerprint& f = print->second;
      for (size_t i = 0; i < candidates.size(); ++i) {
        const WakeCandidate& c = candidates[i];
        if (f.bundleID != c.bundleID) continue;
        double dx = c.frame.minX() - f.frame.minX(), dy = c.frame.minY() - f.frame.minY(),
               dw = c.frame.width() - f.frame.width(), dh = c.frame.height() - f.frame.height();
        // If either window has a title, the titles must be equal and the frame may differ by any
        // amount; it then only ranks the match.
        if (!f.title.empty() || !c.title.empty()) {
          if (f.title != c.title) continue;
        } else if (!(std::abs(dx) < kWakeFrameSlack && std::abs(dy) < kWakeFrameSlack &&
                     std::abs(dw) < kWakeFrameSlack && std::abs(dh) < kWakeFrameSlack)) {
          continue;
        }
        matches.push_back({old, i, dx * dx + dy * dy + dw * dw + dh * dh});
      }
    }
    // The closest pairs are settled first. If an old window at x 0 has two candidates with its
    // title at x 10 and x 500, otherwise alike, the distances are 100 and 250000 and the first
    // wins. Ties keep the order in which they were found.
    std::stable_sort(matches.begin(), matches.end(), [](const WakeMatch& a, const WakeMatch& b) {
      return a.distance < b.distance;
    });

    std::set<WindowID> usedStale;
    std::set<size_t> usedLive;
    for (const WakeMatch& m : matches) {
      // Each old number and each live window is used once, so a later pair that shares either side
      // is dropped.
      if (usedStale.count(m.staleID) || usedLive.count(m.liveIdx)) continue;
      usedStale.insert(m.staleID);
      usedLive.insert(m.liveIdx);
      const WakeCandidate& c = candidates[m.liveIdx];
      WindowID old = m.staleID;
      wm.remapWindowID(old, c.id);
      TrackerLayoutCalls::remapParked(old, c.id);
      windowElements_.erase(old);
      forgetWindowPid(old);
      windowTitles_.erase(old);
      dialogWindows_.erase(old);
      windowOwners_.erase(old);
      // With old 5 and new 9, the list 9, 3, 5 becomes 0, 3, 5, then 0, 3, 9 and finally 3, 9.
      // Zeroing has to come before the new number is written, or it would wipe that entry too.
      if (auto at = std::find(windowMRU_.begin(), windowMRU_.end(), old); at != windowMRU_.end()) {
        // A focus noted since the wake may already list the new number: it keeps the old place.
        std::replace(windowMRU_.begin(), windowMRU_.end(), c.id, WindowID{0});
        *at = c.id;
        std::erase(windowMRU_, WindowID{0});
      }
      observedWindows_.erase(old);
      // Registers the window under its new number only after the entries for the old one are gone.
      noteWindow(c.id, c.element, c.pid);
      plat::logf(kLog, plat::Level::Info, "Wake remap: window %{public}u -> %{public}u", old, c.id);
    }
    for (WindowID old : stale)
      if (!usedStale.count(old)) forgetWindow(old, std::nullopt, "stale after wake");
  }
  // Runs even when no number went stale, so every wake that gets here ends with a fresh layout.
  wm.reapplyLayout(false);
}

}  // namespace vemble
