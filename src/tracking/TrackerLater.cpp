// Members whose behaviour comes with the tracker's later work (activations, screens and sleep,
// activation jumps, hides, prompts, Dock clicks). Until then each does the least it can:
// the time stamps other decisions read, the bookkeeping of a click, and waking the applications
// Dodar Idovav paused (on activation, unhide, termination and sleep); nothing else.

#include "freeze/SmartFreeze.h"
#include "platform/Platform.h"
#include "tracking/WindowTracker.h"

namespace vemble {

// ---- The check mark at start ----

void WindowTracker::flashTrust() {
  // The flash draws on the application delegate's status item, which does not exist yet.
}

// ---- Application events ----

void WindowTracker::appActivated(const std::optional<plat::AppRef>& app) {
  if (app) SmartFreeze::shared().resume(app->pid, "activated");
  if (app) lastActivation_ = {app->pid, now()};
  scheduleActivationCheck();
}

bool WindowTracker::hasLaunchIntent() {
  return now() - launchKeyAt_ < 1.0;
}

// ---- Hides ----

void WindowTracker::appHidden(const std::optional<plat::AppRef>&) {
  handoffAt_ = now();
  refreshSolo();
}

void WindowTracker::appUnhidden(const std::optional<plat::AppRef>& app) {
  refreshSolo();
  if (app) SmartFreeze::shared().resume(app->pid, "unhidden");
}

// ---- Screens, unlock, sleep and wake ----

void WindowTracker::screensChanged() {
  lastScreenChange_ = now();
  dockTiles_.reset();
}

void WindowTracker::screenUnlocked() {
  lastScreenChange_ = now();
}

void WindowTracker::willSleep() {
  SmartFreeze::shared().resumeAll("system going to sleep");
}

void WindowTracker::didWake() {
  lastWake_ = now();
}

// ---- Activation jumps ----

void WindowTracker::suppressActivationJumps() {
  suppressJumpsUntil_ = now() + 0.35;
  // One coalesced check once the switch's own activations are over.
  later(
      0.40, [this] { scheduleActivationCheck(); }, "WindowTracker.suppressActivationJumps");
}

void WindowTracker::checkActivation() {}

// ---- Dock clicks ----

void WindowTracker::noteClick(Point point, bool) {
  lastClick_ = Click{point, now(), std::nullopt};
  dockClickPID_.reset();
  launchKeyAt_ = 0;
  switchChosen_.reset();
}

// ---- System prompts ----

bool WindowTracker::isSystemPrompt(const App&) {
  return false;
}

std::vector<WindowTracker::App> WindowTracker::promptsShowing() const {
  return {};
}

std::optional<plat::Image> WindowTracker::requestingAppIcon(const App&) const {
  return std::nullopt;
}

void WindowTracker::promptAppeared(const App&, const std::optional<plat::AXElement>&, int) {}

std::optional<plat::Image> WindowTracker::promptIcon(const App& app) const {
  auto it = promptIcons_.find(app.pid);
  if (it == promptIcons_.end()) return std::nullopt;
  return it->second;
}

void WindowTracker::observePrompt(const App&, int) {}

}  // namespace vemble
