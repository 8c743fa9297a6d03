// The practice stage: the "Work" workspace with the practice windows, the user's windows set
// aside and sent home, wrong moves put back, and the stage put away when the tour ends.
#include <algorithm>
#include <set>

#include "freeze/SmartFreeze.h"
#include "onboarding/Onboarding.h"
#include "platform/Accessibility.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "windows/WindowHelpers.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

// A remembered id can outlive its workspace, since the user may delete it at any time, so the
// current list is searched on each call. An empty id counts as not existing.
bool exists(const std::optional<Uuid>& id) {
  if (!id) return false;
  for (const Workspace& w : WorkspaceManager::shared().workspaces())
    if (w.id == *id) return true;
  return false;
}

std::string titleOf(Practice::Window w) {
  switch (w) {
    case Practice::Window::a:
      return "saas-dashboard";
    case Practice::Window::b:
      return "Shopping";
    case Practice::Window::n:
      return "Notes";
  }
  return "";
}

// Empty until the program's ready notice has reported that window, and empty again once it was
// closed or a restore was asked for. Callers then skip the window and wait for the next notice.
std::optional<WindowID> windowOf(Practice& p, Practice::Window w) {
  auto it = p.windowIDs.find(w);
  if (it == p.windowIDs.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// The match goes by process, not by reported window ids, so a second window the user opened in a
// practice program counts too. A window the tracker has no pid for counts as the user's.
bool Onboarding::isPracticeWindow(WindowID w) const {
  auto pid = WindowTracker::shared().pid(w);
  if (!pid) return false;
  for (Practice* p : Practice::all())
    if (auto app = p->app(); app && app->pid == *pid) return true;
  return false;
}

// May run again during a tour. The workspace part is skipped while the remembered workspace
// exists, the handlers are simply set anew, and a program is launched only if it isn't already on
// its way or showing windows.
void Onboarding::setStage() {
  WorkspaceManager& wm = WorkspaceManager::shared();
  std::weak_ptr<int> alive = alive_;
  bool built = false;
  if (!exists(practiceWorkspace_)) {
    // Read before the switch below, which makes "Work" the active workspace and would otherwise
    // turn it into its own home.
    homeWorkspace_ = wm.activeWorkspaceID();
    userWindows_.clear();
    // Each of the user's windows is noted with its workspace before "Work" is made.
    // returnUserWindows() later uses this map to send back those that ended up in a workspace of
    // the tour.
    for (const Workspace& w : wm.workspaces())
      for (WindowID wid : w.windowIDs)
        if (!isPracticeWindow(wid)) userWindows_[wid] = w.id;
    Workspace made = wm.createWorkspace(wm.uniqueName("Work"));
    practiceWorkspace_ = made.id;
    plat::logf(kTourLog, plat::Level::Default, "onboarding: practice workspace made, home kept");
    fixing_ = true;
    wm.switchToWorkspace(made.id, true, std::nullopt);
    fixing_ = false;
    lastActive_ = made.id;
    // A rebuilt stage keeps the pinned programs the first one hid, so all come back at the end.
    for (const plat::AppInfo& app : WindowVisibility::shared().shownPinnedApps(0)) {
      plat::logf(kTourLog, plat::Level::Default,
                 "onboarding: hiding pinned %{public}@ for the tour", app.bundleID.value_or("?"));
      WindowVisibility::shared().toggleHiddenAsUser(app);
      // A pid is listed once even if the user showed the program again and a rebuilt stage hid it
      // a second time, because putAwayStage() toggles once per entry.
      if (std::find(pinnedHidden_.begin(), pinnedHidden_.end(), app.pid) == pinnedHidden_.end())
        pinnedHidden_.push_back(app.pid);
    }
    built = true;
  }
  for (Practice* p : Practice::all()) {
    // The handlers sit in Practice objects that can outlive this one, so each checks the weak
    // alive_ pointer before it touches any member.
    p->onReady = [this, alive] {
      if (alive.lock()) placeWindows();
    };
    // Practice has already dropped the window's id when this runs. Outside the stage steps a
    // closed window stays closed.
    p->onClosed = [this, alive, p](Practice::Window w) {
      if (!alive.lock()) return;
      if (!step_ || !tour::isStageStep(*step_)) return;
      model_.hint = titleOf(w) + " was closed, so it's back.";
      card_.contentChanged();
      p->restore(w);
    };
  }
  // Notes isn't started here. A non-empty handler queue means a launch is still waiting for its
  // ready notice, and launching again would end the program just started. That is why even an
  // empty handler is passed to launch(): it marks the wait.
  for (Practice* p : {&Practice::code(), &Practice::shared()}) {
    if (!p->readyHandlers.empty()) continue;
    if (p->app() && !p->windowIDs.empty()) continue;
    p->launch([] {});
  }
  // A stage built again (the user deleted "Work") takes along the windows the programs already
  // showed; no ready notice would bring them.
  if (built) placeWindows();
}

// Brings each known practice window to the workspace it belongs in, then does what the current
// step was waiting for. It runs on each ready notice, after a rebuild and from restoreStage(), so
// it must cope with windows that are missing or already in place.
void Onboarding::placeWindows() {
  if (!step_ || !tour::isStageStep(*step_) || !practiceWorkspace_) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  std::vector<std::pair<WindowID, Uuid>> targets;
  if (auto a = windowOf(Practice::code(), Practice::Window::a))
    targets.emplace_back(*a, *practiceWorkspace_);
  // Shopping belongs in "Work" until it has a workspace of its own, and in that one from then on.
  if (auto b = windowOf(Practice::shared(), Practice::Window::b))
    targets.emplace_back(*b, projectBWorkspace_.value_or(*practiceWorkspace_));
  if (auto n = windowOf(Practice::notes(), Practice::Window::n))
    targets.emplace_back(*n, *practiceWorkspace_);
  // The earlier value is kept because restoreStage() calls this with the flag already up, and
  // simply lowering it here would end that state too early.
  const bool wasFixing = fixing_;
  fixing_ = true;
  // A window already in its place isn't moved again, and one whose target was deleted stays where
  // it is.
  for (const auto& [wid, to] : targets)
    if (wm.workspaceID(wid) != to && exists(to)) wm.moveWindow(wid, to, false, false);
  fixing_ = wasFixing;

  // The switchBack step needs a second workspace to switch from. If none was split off before, it
  // is made here as soon as the Shopping window is known, which may take until a later ready
  // notice.
  if (step_ == Step::switchBack && !projectBWorkspace_)
    if (auto b = windowOf(Practice::shared(), Practice::Window::b)) {
      Workspace made = wm.createWorkspace(wm.uniqueName("Shopping"));
      projectBWorkspace_ = made.id;
      const bool before = fixing_;
      fixing_ = true;
      wm.moveWindow(*b, made.id, true, false);
      fixing_ = before;
      // Read again after the move, which may have changed the active workspace.
      lastActive_ = wm.activeWorkspaceID();
      updateNames();
    }
  if (returnWhenReady_) {
    // Lowered before the check, so the wait is used up once even if the user already stands in the
    // expected workspace.
    returnWhenReady_ = false;
    if (auto want = expectedWorkspace(); want && want != wm.activeWorkspaceID()) goBack(*want);
  }
  if (step_ == Step::spinOff) {
    focusShopping();
    pointAtProjectB();
  }
  if (step_ == Step::appPie) updateAppTarget();
}

// Tells where the user should be standing at this point of the tour. In spinOff, done turns the
// answer from "Work" to the Shopping workspace; in switchBack it turns it the other way. In
// askHere "Work" stands in until the new workspace is made, but only in phase 0. An empty answer
// means callers don't switch at all.
std::optional<Uuid> Onboarding::expectedWorkspace() const {
  if (!step_) return std::nullopt;
  switch (*step_) {
    case Step::keys:
    case Step::appPie:
      return practiceWorkspace_;
    case Step::spinOff:
      return model_.done ? projectBWorkspace_ : practiceWorkspace_;
    case Step::switchBack:
      return model_.done ? practiceWorkspace_ : projectBWorkspace_;
    case Step::askHere:
      if (model_.askPhase == 0) return askWorkspace_ ? askWorkspace_ : practiceWorkspace_;
      return askWorkspace_;
    default:
      return std::nullopt;
  }
}

// The correction shows at once, while the restoring is handed to later(). puttingBack_ stays up
// from here until restoreStage() has run.
void Onboarding::putBack(const std::string& text) {
  setCorrection(text, Fix::pick, std::nullopt);
  spoiled_ = true;
  puttingBack_ = true;
  later(0, [](Onboarding& o) {
    o.restoreStage();
    o.puttingBack_ = false;
  });
}

// Undoes a wrong move in a fixed order: practice windows to their places, the user's windows home,
// the expected workspace in front, and only then the leftover workspaces removed.
void Onboarding::restoreStage() {
  if (!step_ || !tour::isStageStep(*step_) || !practiceWorkspace_) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  fixing_ = true;
  placeWindows();
  // Raised again because placeWindows() may go on to goBack() or focusShopping(), and the moves
  // below must run with the flag up whatever those leave behind.
  fixing_ = true;
  // Without a fallback, a window with no recorded workspace, such as one opened during the tour,
  // stays where it is for now.
  returnUserWindows(std::nullopt);
  // Comes before the search for strays, which spares the active workspace. A stray the user is
  // standing in can only be removed once they have been switched away from it.
  if (auto want = expectedWorkspace(); want && exists(want) && want != wm.activeWorkspaceID())
    wm.switchToWorkspace(*want, true, std::nullopt);
  std::set<Uuid> kept;
  for (const auto& id : {practiceWorkspace_, projectBWorkspace_, askWorkspace_})
    if (id) kept.insert(*id);
  // Copied out first, since moving windows and deleting workspaces changes the list being walked.
  std::vector<Workspace> strays;
  for (const Workspace& w : wm.workspaces()) {
    if (workspacesBefore_.count(w.id) || kept.count(w.id) || w.id == wm.activeWorkspaceID())
      continue;
    if (!w.bundleIDs.empty()) continue;
    // A stray is new since the tour began, has no role in it, lists no bundle ids and holds
    // nothing but practice windows. An empty workspace passes as well, because all_of is true for
    // an empty range; a single window of the user's keeps it.
    if (std::all_of(w.windowIDs.begin(), w.windowIDs.end(),
                    [&](WindowID wid) { return isPracticeWindow(wid); }))
      strays.push_back(w);
  }
  for (const Workspace& w : strays) {
    // The windows move to "Work" first, so none is still inside when its workspace is deleted.
    for (WindowID wid : w.windowIDs) wm.moveWindow(wid, *practiceWorkspace_, false, false);
    wm.deleteWorkspace(w.id);
  }
  fixing_ = false;
  lastActive_ = wm.activeWorkspaceID();
  updateNames();
}

// Looks only at workspaces made since the tour began. If window 41 was recorded in a workspace
// that still exists, it goes back there; if that one was deleted, or window 41 was never recorded,
// it goes to the fallback, and without one it stays.
void Onboarding::returnUserWindows(const std::optional<Uuid>& fallback) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  // The moves are collected before any is made, because moving a window changes the windowIDs
  // being walked.
  std::vector<std::pair<WindowID, Uuid>> moves;
  for (const Workspace& w : wm.workspaces()) {
    if (workspacesBefore_.count(w.id)) continue;
    for (WindowID wid : w.windowIDs) {
      if (isPracticeWindow(wid)) continue;
      std::optional<Uuid> to;
      if (auto it = userWindows_.find(wid); it != userWindows_.end() && exists(it->second))
        to = it->second;
      else
        to = fallback;
      if (to) moves.emplace_back(wid, *to);
    }
  }
  for (const auto& [wid, to] : moves) {
    plat::logf(kTourLog, plat::Level::Default,
               "onboarding: a window of the user's goes back to its workspace");
    wm.moveWindow(wid, to, false, false);
  }
}

// Ends the tour's stage: the user's windows go home, the programs quit, the state is cleared, and
// the tour's workspaces are deleted last. With now set they are deleted before returning;
// otherwise that waits for the programs to end.
void Onboarding::putAwayStage(bool now) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  const bool stage = practiceWorkspace_.has_value();
  std::vector<Uuid> tourSpaces;
  for (const Workspace& w : wm.workspaces())
    if (!workspacesBefore_.count(w.id) && w.id != wm.mainWorkspaceID()) tourSpaces.push_back(w.id);
  // Taken while the programs still run. isPracticeWindow() goes by their pids, so after they quit
  // it could no longer tell these windows from the user's.
  std::set<WindowID> practiceWindows;
  for (const Workspace& w : wm.workspaces())
    for (WindowID wid : w.windowIDs)
      if (isPracticeWindow(wid)) practiceWindows.insert(wid);

  // If the user deleted the home workspace during the tour, the main one takes its place.
  std::optional<Uuid> home = exists(homeWorkspace_) ? homeWorkspace_ : wm.mainWorkspaceID();
  fixing_ = true;
  if (stage) {
    returnUserWindows(home);
    if (home && home != wm.activeWorkspaceID()) wm.switchToWorkspace(*home, true, std::nullopt);
  }
  fixing_ = false;

  std::vector<Pid> running;
  for (Practice* p : Practice::all()) {
    // Both handlers go before quit(), so a late notice can't place windows or bring one back while
    // the stage is being put away.
    p->onReady = nullptr;
    p->onClosed = nullptr;
    if (auto app = p->app()) running.push_back(app->pid);
    p->quit();
  }
  practiceWorkspace_.reset();
  projectBWorkspace_.reset();
  askWorkspace_.reset();
  homeWorkspace_.reset();
  returnWhenReady_ = false;
  userWindows_.clear();
  // Only a program that is still hidden is toggled. One the user has already shown again would be
  // hidden by the same call.
  for (Pid pid : pinnedHidden_)
    if (auto app = plat::apps().byPid(pid); app && !app->terminated && app->hidden)
      WindowVisibility::shared().toggleHiddenAsUser(*app);
  pinnedHidden_.clear();
  if (!stage || tourSpaces.empty()) return;

  // Holds copies and no pointer to this object, so it can run after the object is gone. Each
  // workspace is checked afresh, since in the meantime the user may have deleted it or put a
  // window or program of their own there.
  auto remove = [tourSpaces, practiceWindows] {
    WorkspaceManager& manager = WorkspaceManager::shared();
    for (const Uuid& id : tourSpaces) {
      auto it = std::find_if(manager.workspaces().begin(), manager.workspaces().end(),
                             [&](const Workspace& w) { return w.id == id; });
      if (it == manager.workspaces().end() || !it->bundleIDs.empty()) continue;
      if (!std::all_of(it->windowIDs.begin(), it->windowIDs.end(),
                       [&](WindowID wid) { return practiceWindows.count(wid) > 0; }))
        continue;
      manager.deleteWorkspace(id);
    }
  };
  if (now) {
    remove();
    return;
  }
  // The practice programs' windows go with their programs; the workspaces go once they ended.
  auto check = std::make_shared<std::function<void(int)>>();
  // The function refers to itself weakly, because a strong reference would keep it alive forever.
  // Each posted call holds the strong one, so it is freed after the last check.
  std::weak_ptr<std::function<void(int)>> weak = check;
  *check = [running, remove, weak](int tries) {
    bool ended = std::all_of(running.begin(), running.end(), [](Pid pid) {
      auto app = plat::apps().byPid(pid);
      return !app || app->terminated;
    });
    // Checks come every 0.15 s, numbered 0 to 20. If a program refuses to end, the workspaces are
    // still removed at the 21st check, about 3.15 s after the start.
    if (ended || tries >= 20) {
      remove();
      return;
    }
    auto again = weak.lock();
    if (!again) return;
    plat::mainLoop().postAfter(
        0.15, [again, tries] { (*again)(tries + 1); }, "Onboarding.away");
  };
  plat::mainLoop().postAfter(
      0.15, [check] { (*check)(0); }, "Onboarding.away");
}

// Copies workspace names, numbers and chips into the model the card shows. Nearly all are written
// only when they differ.
void Onboarding::updateNames() {
  WorkspaceManager& wm = WorkspaceManager::shared();
  // With a stage up but no home known, the last home name is kept. The active workspace may then
  // be one of the tour's and would give a wrong name.
  if (!practiceWorkspace_ || homeWorkspace_) {
    std::string home = name(homeWorkspace_ ? homeWorkspace_ : wm.activeWorkspaceID());
    if (home != model_.homeName) model_.homeName = home;
  }
  if (practiceWorkspace_) model_.practiceName = name(practiceWorkspace_);
  auto pn = number(practiceWorkspace_);
  if (pn != model_.practiceNumber) model_.practiceNumber = pn;
  auto bn = number(projectBWorkspace_);
  if (bn != model_.projectBNumber) model_.projectBNumber = bn;
  auto here = chip(wm.activeWorkspaceID());
  if (here != model_.here) model_.here = here;
  auto pc = chip(practiceWorkspace_);
  if (pc != model_.practiceChip) model_.practiceChip = pc;
}

// Brings back practice programs hidden in the active workspace, but only those with a window in
// it, so none is shown where it doesn't belong.
void Onboarding::showPracticeHere() {
  if (!step_ || !tour::isStageStep(*step_)) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  auto active = wm.activeWorkspaceID();
  if (!active) return;
  const Workspace* here = nullptr;
  for (const Workspace& w : wm.workspaces())
    if (w.id == *active) here = &w;
  if (!here) return;
  WindowVisibility& vis = WindowVisibility::shared();
  for (Practice* p : Practice::all()) {
    auto app = p->app();
    if (!app) continue;
    // A program can be hidden as a whole or just in this workspace. Either is enough to go on, and
    // both are lifted below.
    if (!app->hidden && !vis.isHiddenHere(p->bundleID, *active)) continue;
    bool owns = std::any_of(here->windowIDs.begin(), here->windowIDs.end(), [&](WindowID wid) {
      return WindowTracker::shared().pid(wid) == app->pid;
    });
    if (!owns) continue;
    plat::logf(kTourLog, plat::Level::Default, "onboarding: %{public}@ was hidden here, showing it",
               p->name);
    if (app->hidden) plat::apps().unhide(app->pid);
    vis.showHere(*app, true);
  }
}

void Onboarding::focusShopping() {
  auto b = windowOf(Practice::shared(), Practice::Window::b);
  auto app = Practice::shared().app();
  if (!b || !app) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  // Focusing a window that lies in another workspace could pull the user away from this one, so
  // nothing happens then.
  if (wm.workspaceID(*b) != wm.activeWorkspaceID()) return;
  auto element = WindowTracker::shared().element(*b);
  if (!element) return;
  // Must come first: a frozen program can't answer the accessibility requests that follow.
  SmartFreeze::shared().resume(app->pid, "focusing one of its windows");
  plat::accessibility().set(*element, "AXMain", plat::AXValue(true));
  plat::accessibility().perform(*element, "AXRaise");
  activateWithoutRaising(app->pid);
  plat::apps().activate(app->pid, true);
}

// Moves askHere from phase 0 to phase 1 once no practice window is visible in the new workspace.
// If one still shows, the attempt is undone.
void Onboarding::confirmEmpty(const Uuid& ws) {
  if (step_ != Step::askHere || model_.askPhase != 0 || model_.done) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  // The user may have moved on since this check was asked for, so the workspace must still be both
  // the chosen and the active one.
  if (askWorkspace_ != ws || wm.activeWorkspaceID() != ws) return;
  // Every practice window, not only the ones the programs reported: any window of theirs that a
  // workspace lists, a second one the user opened included.
  std::set<WindowID> all = Practice::allTrackedWindowIDs();
  for (Practice* p : Practice::all())
    for (const auto& [w, wid] : p->windowIDs) all.insert(wid);
  const std::vector<WindowID> ids(all.begin(), all.end());
  auto frames = windowBoundsAndOwners(ids);
  std::vector<Rect> displays = displayBounds();
  std::string showing;
  for (WindowID wid : ids) {
    auto it = frames.find(wid);
    // A window the system gives no bounds for counts as not showing.
    if (it == frames.end()) continue;
    if (!tour::showsOnAnyDisplay(it->second.frame, windowIsOnScreen(wid), displays)) continue;
    const Rect& f = it->second.frame;
    // Builds the log text, such as "12 {{40, 60}, {800, 600}}" with fractions cut off. An empty
    // string afterwards means that nothing shows.
    showing += (showing.empty() ? "" : ", ") + std::to_string(wid) + " {{" +
               std::to_string(static_cast<long long>(f.x)) + ", " +
               std::to_string(static_cast<long long>(f.y)) + "}, {" +
               std::to_string(static_cast<long long>(f.w)) + ", " +
               std::to_string(static_cast<long long>(f.h)) + "}}";
  }
  if (showing.empty()) {
    model_.askPhase = 1;
    card_.contentChanged();
    setCorrection(std::nullopt, std::nullopt, std::nullopt);
    pointAtOpener();
    std::weak_ptr<int> alive = alive_;
    timer_ = plat::mainLoop().repeating(
        0.25, 0, plat::kCommonModes,
        [this, alive] {
          if (alive.lock()) watchForWindowHere();
        },
        "Onboarding.askHere");
    return;
  }
  plat::logf(kTourLog, plat::Level::Error,
             "onboarding: new workspace made but practice windows still show: %{public}@", showing);
  // Forgotten before putBack(), so that expectedWorkspace() answers "Work" again and
  // restoreStage() no longer spares the failed workspace but can remove it as a stray.
  askWorkspace_.reset();
  putBack(
      "The practice windows stayed up, so that isn't a fresh workspace yet. Click the + button "
      "again.");
}

// Runs every 0.25 s from the timer set in confirmEmpty(). The step succeeds when the new workspace
// lists its first practice window, whichever program it belongs to.
void Onboarding::watchForWindowHere() {
  if (step_ != Step::askHere || model_.askPhase != 1 || model_.done) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  if (!askWorkspace_ || wm.activeWorkspaceID() != askWorkspace_) return;
  if (!model_.pieOpen) pointAtOpener();
  for (const Workspace& w : wm.workspaces())
    if (w.id == *askWorkspace_)
      for (WindowID wid : w.windowIDs)
        if (isPracticeWindow(wid)) {
          succeed();
          // Leaves both loops at once, as succeed() may change the workspaces they walk.
          return;
        }
}

}  // namespace vemble
