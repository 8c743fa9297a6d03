// The tracker's state, its start, the observation of each application and the small reads and
// intents other services use.

#include "tracking/WindowTracker.h"
#include "tracking/TrackerLog.h"

#include <algorithm>
#include <charconv>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "tracking/MenuBarApps.h"
#include "tracking/TrackerCalls.h"
#include "tracking/TrackerLayoutCalls.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {
using tracker::kLog;

// Verdicts of the system-prompt check, per "pid:executable path"; they live as long as the program.
struct PromptVerdicts {
  std::map<std::string, bool> byKey;
};
}  // namespace

WindowTracker::WindowTracker() = default;

WindowTracker::~WindowTracker() {
  // Ends the token that weak() hands out before any member goes, so a delayed closure or an
  // observer callback that runs afterwards fails its lock() and leaves the tracker alone.
  alive_.end();
}

WindowTracker& WindowTracker::shared() {
  return plat::services().get<WindowTracker>();
}

std::map<std::string, bool>& WindowTracker::promptVerdicts() {
  return plat::services().get<PromptVerdicts>().byKey;
}

double WindowTracker::now() const {
  return plat::clock().media();
}

std::shared_ptr<plat::WorkItem> WindowTracker::later(double seconds, std::function<void()> fn,
                                                     std::string_view what) {
  return plat::mainLoop().postAfter(
      seconds,
      [alive = weak(), fn = std::move(fn)] {
        if (alive.lock()) fn();
      },
      what);
}

bool WindowTracker::isPinned(const std::optional<std::string>& bundleID) {
  return bundleID && SettingsManager::shared().isPinned(*bundleID);
}

// Asks the platform anew on each call, so a caller holding an old App gets its present policy and
// launch state. An entry marked terminated counts as absent.
std::optional<WindowTracker::App> WindowTracker::runningApp(Pid pid) {
  auto app = plat::apps().byPid(pid);
  if (!app || app->terminated) return std::nullopt;
  return app;
}

std::optional<WindowTracker::App> WindowTracker::frontmost() {
  auto app = plat::apps().frontmost();
  if (!app || app->terminated) return std::nullopt;
  return app;
}

// ---- Start ----

void WindowTracker::start() {
  wanted_ = true;
  // Each call made without the permission queues its own retry; the first to find it granted sets
  // started_ and the others end here.
  if (started_) return;
  if (!plat::accessibility().processTrusted()) {
    // Nothing else happens without the permission: no other application is touched and the stored
    // session stays as it is.
    later(
        3.0,
        [this] {
          if (wanted_) start();
        },
        "WindowTracker.start retry");
    return;
  }
  // Must be set before the loop below: observe() returns at once while it is false.
  started_ = true;
  flashTrust();
  auto& ax = plat::accessibility();
  // Set on the system-wide element, the timeout becomes the process's default for Accessibility
  // calls and limits how long an application that does not answer can hold the main thread.
  ax.setMessagingTimeout(ax.systemWide(), 1.0);
  TrackerLayoutCalls::recoverFromPreviousRun();

  auto running = plat::apps().running();
  MenuBarApps& menuBar = MenuBarApps::shared();
  menuBar.noteMenuBarApps(running);
  if (!menuBar.hasAppsWatch()) menuBar.watchRunningApps();

  registerNotifications();
  for (const auto& app : running) observe(app, 0);
  recordFocus();
  WorkspaceManager::shared().restoreSession(allLiveWindowIDs());
  // Follows restoreSession because it reads the window lists of the workspaces, which the restore
  // may fill.
  fillWindowOwners();

  PauseCalls::start();
  TrackerCalls::startSwitchDisplay();
  TrackerCalls::startParkCover();
  plat::logf(kLog, plat::Level::Default,
             "WindowTracker started: %{public}d apps observed, %{public}d windows tracked",
             static_cast<int64_t>(observers_.size()), static_cast<int64_t>(windowElements_.size()));
}

void WindowTracker::registerNotifications() {
  using plat::WsEvent;
  auto& events = plat::workspaceEvents();
  auto on = [&](WsEvent event, void (WindowTracker::*handler)(const std::optional<plat::AppRef>&)) {
    registrations_.push_back(
        events.observe(event, [this, handler](const auto& app) { (this->*handler)(app); }));
  };
  auto onPlain = [&](WsEvent event, void (WindowTracker::*handler)()) {
    registrations_.push_back(
        events.observe(event, [this, handler](const auto&) { (this->*handler)(); }));
  };
  on(WsEvent::DidLaunch, &WindowTracker::appLaunched);
  on(WsEvent::WillLaunch, &WindowTracker::appWillLaunch);
  on(WsEvent::DidTerminate, &WindowTracker::appTerminated);
  on(WsEvent::DidActivate, &WindowTracker::appActivated);
  on(WsEvent::DidUnhide, &WindowTracker::appUnhidden);
  on(WsEvent::DidHide, &WindowTracker::appHidden);
  onPlain(WsEvent::WillSleep, &WindowTracker::willSleep);
  onPlain(WsEvent::DidWake, &WindowTracker::didWake);
  onPlain(WsEvent::ScreenParametersChanged, &WindowTracker::screensChanged);
  registrations_.push_back(plat::distributed().observe(
      "com.apple.screenIsUnlocked", [this](const auto&, const auto&) { screenUnlocked(); }));
  registrations_.push_back(
      plat::notes().observe(std::string(vemble::runningAppsChanged),
                            [this](const plat::Note&) { runningAppsChanged(); }));
}

// Collects the windows of every workspace and looks up their owners in one call. A window the
// lookup does not return gets no entry, and try_emplace keeps an owner noted earlier.
void WindowTracker::fillWindowOwners() {
  std::vector<WindowID> ids;
  for (const auto& w : WorkspaceManager::shared().workspaces())
    ids.insert(ids.end(), w.windowIDs.begin(), w.windowIDs.end());
  for (const auto& [wid, fo] : windowBoundsAndOwners(ids)) windowOwners_.try_emplace(wid, fo.pid);
}

// ---- Observation ----

void WindowTracker::observe(const App& given, int attempt) {
  if (!started_) return;
  // Retries look at the application as it is now.
  auto current = runningApp(given.pid);
  if (!current) return;
  const App& app = *current;
  if (!app.bundleID || WorkspaceManager::ignoredBundleIDs().count(*app.bundleID)) return;
  // Comes before the policy test, which would otherwise send a prompt process that is not a
  // regular application into the retries.
  if (isSystemPrompt(app)) {
    observePrompt(app, 0);
    return;
  }
  if (PauseCalls::isFrozen(app.pid)) return;
  auto retry = [this, attempt, pid = app.pid] {
    // Attempts 0 to 5 may queue another, after 0.25, 0.5, 0.75, 1, 1.25 and 1.5 s, so an
    // application gets up to seven tries over about 5.25 s and is then left until something calls
    // observe() again.
    if (attempt > 5) return;
    later((attempt + 1) * 0.25,
          [this, attempt, pid] {
            if (auto again = runningApp(pid)) observe(*again, attempt + 1);
          },
          "WindowTracker.observe retry");
  };
  // A process that is not regular is retried too, since its policy can change while it launches.
  if (app.policy != plat::Policy::Regular || !app.finishedLaunching) {
    retry();
    return;
  }
  if (observers_.count(app.pid)) {
    scan(app);
    return;
  }
  auto& ax = plat::accessibility();
  auto made = ax.createObserver(
      app.pid, [this, alive = weak()](const plat::AXElement& e, std::string_view name) {
        if (alive.lock()) handle(name, e);
      });
  if (!made.ok() || made.value.isNull()) return;
  plat::AXElement appElement = ax.application(app.pid);
  plat::AXError created = ax.addNotification(made.value, appElement, plat::ax::kWindowCreated);
  plat::AXError focused =
      ax.addNotification(made.value, appElement, plat::ax::kFocusedWindowChanged);
  // Both notifications are required. If one fails, the observer is neither scheduled nor stored,
  // so the next attempt passes the observers_ test above and begins with a new one.
  if (created == plat::AXError::Success && focused == plat::AXError::Success) {
    ax.scheduleOnMain(made.value);
    observers_[app.pid] = made.value;
    plat::logf(kLog, plat::Level::Info, "observing %{public}@ (pid %{public}d)", *app.bundleID,
               app.pid);
    // Runs after the registration, so a window opened around this moment is either in the scan or
    // reported by a notification; scanning first would leave a gap.
    scan(app);
    return;
  }
  plat::logf(kLog, plat::Level::Info,
             "observe %{public}@: AX not ready (%{public}d/%{public}d), attempt %{public}d",
             *app.bundleID, static_cast<int32_t>(created), static_cast<int32_t>(focused), attempt);
  retry();
}

void WindowTracker::runningAppsChanged() {
  if (!started_) return;
  auto running = plat::apps().running();
  std::set<Pid> pids;
  for (const auto& a : running) pids.insert(a.pid);
  std::erase_if(promptObservers_, [&](const auto& e) { return !pids.count(e.first); });
  // A pid can be reused, so verdicts go with their process; a later one with the same pid and path
  // is judged afresh.
  std::erase_if(promptVerdicts(), [&](const auto& e) {
    // The part before the first ":" is the pid; one that does not read as a number is 0.
    std::string_view head = std::string_view(e.first).substr(0, e.first.find(':'));
    Pid pid = 0;
    auto [end, err] = std::from_chars(head.data(), head.data() + head.size(), pid);
    // from_chars accepts a number followed by other text, so the end is compared as well: "412"
    // gives 412, "41x" gives 0.
    if (err != std::errc() || end != head.data() + head.size()) pid = 0;
    return !pids.count(pid);
  });
  for (const auto& app : running)
    if (!promptObservers_.count(app.pid) && isSystemPrompt(app)) observePrompt(app, 0);
}

// ---- Registry reads ----

std::optional<Pid> WindowTracker::pid(WindowID wid) const {
  auto it = windowPIDs_.find(wid);
  if (it == windowPIDs_.end()) return std::nullopt;
  return it->second;
}

std::optional<plat::AXElement> WindowTracker::element(WindowID wid) const {
  auto it = windowElements_.find(wid);
  if (it == windowElements_.end()) return std::nullopt;
  return it->second;
}

// Goes by window number, the map's order, not by focus. A window without an element is left out,
// so the result can be shorter than windowCount(), which counts owners alone.
std::vector<WindowEntry> WindowTracker::knownWindows(Pid pid) const {
  std::vector<WindowEntry> out;
  for (const auto& [wid, owner] : windowPIDs_) {
    if (owner != pid) continue;
    auto e = windowElements_.find(wid);
    if (e != windowElements_.end()) out.push_back({wid, e->second});
  }
  return out;
}

int WindowTracker::windowCount(Pid pid) const {
  return static_cast<int>(std::count_if(windowPIDs_.begin(), windowPIDs_.end(),
                                        [pid](const auto& e) { return e.second == pid; }));
}

std::optional<std::string> WindowTracker::title(WindowID wid) const {
  auto it = windowTitles_.find(wid);
  if (it == windowTitles_.end()) return std::nullopt;
  return it->second;
}

// ---- Intents ----

void WindowTracker::noteLaunchKey() {
  launchKeyAt_ = now();
}

void WindowTracker::forgetIntent() {
  launchKeyAt_ = 0;
  lastClick_.reset();
}

void WindowTracker::noteSwitcherChoice() {
  // Copies the focus history now, because the activation that follows the choice can reorder
  // windowMRU_.
  switchChosen_ = SwitchChoice{now(), windowMRU_};
}

void WindowTracker::noteOpeningHere(Pid pid) {
  // Holds a deadline, not a start: noted at 100.0 it lasts to 102.0, and a further call moves it
  // on.
  openingHereUntil_[pid] = now() + 2.0;
}

void WindowTracker::clearPrimed() {
  primed_.reset();
}

bool WindowTracker::clickedRecently() const {
  return lastClick_ && now() - lastClick_->at < 1.0;
}

bool WindowTracker::switcherChosenRecently() const {
  return switchChosen_ && now() - switchChosen_->at < 1.0;
}

}  // namespace vemble
