/*
 * Keeps the state that the rest of the class works on: park records, the ledger of applications
 * hidden by us, and the sets of applications hidden per workspace. Park records change in memory
 * and reach storage through persist, which some methods call themselves and others leave to the
 * caller. Changes to the per-workspace hides are saved on the spot, and just when something really
 * changed. Delayed work runs through later, which drops callbacks once the object is gone, and a
 * layout can fix the pinned list for its duration.
 */
#include "visibility/WindowVisibility.h"

#include <algorithm>
#include <vector>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityLog.h"
#include "visibility/core/ParkGeometry.h"
#include "windows/WindowHelpers.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using visibility::kLog;

WindowVisibility::WindowVisibility()
    : hiddenHere_(HiddenHereSets::load()),
      restackQueue_(plat::dispatch().serial("com.vemble.restack", plat::Qos::UserInteractive)) {}

WindowVisibility::~WindowVisibility() {
  // Marks the object as gone, so callbacks still waiting in the main loop find the flag cleared
  // and do nothing.
  alive_.end();
}

WindowVisibility& WindowVisibility::shared() {
  return plat::services().get<WindowVisibility>();
}

// The callback runs if the object still exists when the time comes. That is why callers may
// capture a plain this in what they pass.
void WindowVisibility::later(double seconds, std::function<void()> fn, std::string_view what) {
  plat::mainLoop().postAfter(
      seconds,
      [alive = weak(), fn = std::move(fn)] {
        if (auto a = alive.lock(); a && *a) fn();
      },
      what);
}

namespace {

// The pinned list read once at the start of a layout on this thread: a layout asks about every
// application several times, and nothing on the main thread can change the setting before it ends.
thread_local const std::vector<std::string>* tPinnedDuringLayout = nullptr;

}  // namespace

// Takes a copy of the pinned list and makes isPinned on this thread read it. The previous pointer
// is kept, so layouts can nest: the inner one uses its own copy and the outer one's returns
// afterwards.
WindowVisibility::PinnedForLayout::PinnedForLayout()
    : list_(SettingsManager::shared().pinnedBundleIDs()), outer_(tPinnedDuringLayout) {
  tPinnedDuringLayout = &list_;
}

// The thread's pointer refers to a member of this object, so it has to be reset before the object
// goes. Instances must end on the thread that created them, the innermost first.
WindowVisibility::PinnedForLayout::~PinnedForLayout() {
  tPinnedDuringLayout = outer_;
}

bool WindowVisibility::isPinned(std::string_view bundleID) {
  if (const std::vector<std::string>* pinned = tPinnedDuringLayout)
    return std::find(pinned->begin(), pinned->end(), bundleID) != pinned->end();
  return SettingsManager::shared().isPinned(bundleID);
}

// ---- Records and clean-ups ----

void WindowVisibility::persist() {
  ledger_.write(parks_);
}

bool WindowVisibility::isParked(WindowID wid) const {
  return parks_.contains(wid);
}

std::optional<WindowVisibility::ParkedWindow> WindowVisibility::parkRecord(WindowID wid) const {
  return parks_.get(wid);
}

// This is the frame the window returns to, not its current place in the park corner.
std::optional<Rect> WindowVisibility::savedFrame(WindowID wid) const {
  if (const ParkedWindow* w = parks_.find(wid)) return w->frame;
  return std::nullopt;
}

size_t WindowVisibility::parkedCount() const {
  return parks_.size();
}

std::optional<WindowID> WindowVisibility::parkedMainWindow(Pid pid) const {
  return parks_.mainOf(pid);
}

bool WindowVisibility::isOurs(Pid pid) const {
  return ledger_.isOurs(pid);
}

bool WindowVisibility::hidByUs(Pid pid) const {
  return ledger_.hid(pid);
}

bool WindowVisibility::isUnhiding(Pid pid) const {
  return ledger_.isUnhiding(pid);
}

void WindowVisibility::mainIsHere(Pid pid) {
  parks_.forgetMain(pid);
}

// Clears what is held under a pid. Process numbers can be reused, so leftovers could be taken for
// a new application's.
void WindowVisibility::forgetApp(Pid pid) {
  axQueues_.erase(pid);
  ledger_.forget(pid);
  parks_.eraseIf([pid](const ParkedWindow& w) { return w.pid == pid; });
  parks_.forgetMain(pid);  // a process that is gone has no main window to remember
  persist();
}

// Compares records with the running applications and drops those whose process is missing or
// terminated. The result is not written here.
void WindowVisibility::dropRecordsOfDeadApps() {
  std::set<Pid> live;
  for (const plat::AppInfo& app : plat::apps().running())
    if (!app.terminated) live.insert(app.pid);
  parks_.eraseIf([&](const ParkedWindow& w) { return !live.contains(w.pid); });
  ledger_.dropHiddenIf([&](Pid pid, const std::string&) { return !live.contains(pid); });
}

void WindowVisibility::forgetParked(WindowID wid) {
  if (parks_.erase(wid)) persist();
  // Runs even without a record: showAgainIfParked also stores times for windows that are not
  // parked.
  parks_.forgetReparks(wid);
}

void WindowVisibility::remapParked(WindowID old, WindowID to) {
  if (parks_.remap(old, to)) persist();
}

void WindowVisibility::requestReparkAll() {
  reparkAll_ = true;
}

// Has three answers: yes, no, and nothing when this bundle ID has no entry yet.
std::optional<bool> WindowVisibility::offersNewWindow(const std::string& bundleID) const {
  auto it = newWindowSupport_.find(bundleID);
  if (it == newWindowSupport_.end()) return std::nullopt;
  return it->second;
}

// ---- Park geometry against the current displays ----

bool WindowVisibility::isMeaningfullyVisible(const Rect& frame) const {
  // The displays are read on each call, so the answer follows a change of displays.
  return ParkGeometry::isMeaningfullyVisible(frame, displayBounds());
}

bool WindowVisibility::isInParkZone(const Rect& frame) const {
  return ParkGeometry::isInParkZone(frame, displayBounds());
}

// ---- Hidden here ----

bool WindowVisibility::isHiddenHere(std::string_view bundleID, const Uuid& in) const {
  return hiddenHere_.contains(bundleID, in);
}

void WindowVisibility::markHiddenHere(const Uuid& in, std::string bundleID) {
  if (hiddenHere_.add(in, std::move(bundleID))) saveHiddenHere();
}

// Ends the active workspace's hide of this application. False means there was none, or no active
// workspace or bundle ID, and then nothing is saved, refreshed or announced.
bool WindowVisibility::showHere(const plat::AppInfo& app, bool refresh) {
  const auto& active = WorkspaceManager::shared().activeWorkspaceID();
  if (!active || !app.bundleID) return false;
  if (!hiddenHere_.remove(*app.bundleID, *active)) return false;
  // Saved before the refresh and the notice, so whoever asks isHiddenHere in response already gets
  // the new answer.
  saveHiddenHere();
  plat::logf(kLog, plat::Level::Default, "shown here again: %{public}@", *app.bundleID);
  if (refresh) this->refresh(app);
  plat::notes().post(std::string(hiddenHereChanged));
  WindowTracker::shared().refreshSolo();
  return true;
}

// The quiet counterpart of showHere: it works for any workspace and neither refreshes windows nor
// posts a notice.
void WindowVisibility::endHiddenHere(std::string_view bundleID, const Uuid& in) {
  if (hiddenHere_.remove(bundleID, in)) saveHiddenHere();
}

void WindowVisibility::forgetHiddenHere(std::string_view bundleID) {
  if (hiddenHere_.removeEverywhere(bundleID)) saveHiddenHere();
}

void WindowVisibility::pruneHiddenHere() {
  std::set<Uuid> ids;
  for (const Workspace& w : WorkspaceManager::shared().workspaces()) ids.insert(w.id);
  if (hiddenHere_.keepWorkspaces(ids)) saveHiddenHere();
}

void WindowVisibility::saveHiddenHere() {
  const auto& workspaces = WorkspaceManager::shared().workspaces();
  // Hides of workspaces that no longer exist are dropped before saving. With no workspaces listed
  // this step is skipped, since keeping an empty set would discard every hide.
  if (!workspaces.empty()) {
    std::set<Uuid> ids;
    for (const Workspace& w : workspaces) ids.insert(w.id);
    hiddenHere_.keepWorkspaces(ids);
  }
  hiddenHere_.save();
}

}  // namespace vemble
