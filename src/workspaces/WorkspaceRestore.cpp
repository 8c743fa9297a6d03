// Restoring the session at launch: by window number after a relaunch within one boot and login
// session, by matching window prints after a restart or a new login, and the adoption of the
// restored model.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "windows/WindowHelpers.h"
#include "workspaces/LayoutCalls.h"
#include "workspaces/ManagerShared.h"
#include "workspaces/RegistryCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using namespace manager;

namespace {

// A quit record joins the match after a restart when it lies this close to the save.
constexpr double kQuitRecordWindow = 600;
// Seconds that saved windows without a match stay awaited, counted from the moment of the restore
// and not from the save.
constexpr double kRestartWait = 180;
// Main alone holds nothing worth restoring.
constexpr size_t kMinimumWorkspaces = 2;

Date wallDate() {
  return Date::fromWall(plat::clock().wall());
}

bool hasWorkspace(const std::vector<Workspace>& list, const Uuid& id) {
  return std::any_of(list.begin(), list.end(), [&](const Workspace& w) { return w.id == id; });
}

// The saved numbers that another owner's window carries now: a number can be given to a new window
// while the program is not running.
std::set<WindowID> reusedNumbers(const Session& session, const std::set<WindowID>& live) {
  // Keyed by number, so a number listed twice keeps its first record. Numbers that are not live
  // are left out: no window is there to compare them with.
  std::map<WindowID, WindowOwner> saved;
  if (session.windows)
    for (const SavedWindow& w : *session.windows)
      if (live.contains(w.id)) saved.try_emplace(w.id, WindowOwner{w.print.bundleID, w.process});
  if (saved.empty()) return {};

  // The registry is asked first; the numbers it has no process for go into one combined query. A
  // number that neither source can place stays out of owners.
  std::map<WindowID, Pid> owners;
  std::vector<WindowID> unknown;
  for (const auto& [wid, owner] : saved) {
    if (std::optional<Pid> pid = RegistryCalls::pid(wid))
      owners[wid] = *pid;
    else
      unknown.push_back(wid);
  }
  if (!unknown.empty())
    for (const auto& [wid, described] : windowBoundsAndOwners(unknown))
      if (described.pid > 0) owners[wid] = described.pid;

  // Each process is looked up once, however many windows it owns. An entry that stays empty means
  // no running application with a bundle identifier was found, and that answer is cached as well.
  std::map<Pid, std::optional<WindowOwner>> byPid;
  std::set<WindowID> reused;
  for (const auto& [wid, owner] : saved) {
    std::optional<WindowOwner> now;
    if (auto it = owners.find(wid); it != owners.end()) {
      auto [entry, fresh] = byPid.try_emplace(it->second);
      if (fresh) {
        std::optional<plat::AppInfo> app = plat::apps().byPid(it->second);
        if (app && !app->terminated && app->bundleID)
          entry->second = WindowOwner{*app->bundleID, processStamp(it->second)};
      }
      now = entry->second;
    }
    // now is empty when the window's owner could not be established, so sameOwner has to decide
    // that case too.
    if (!SessionMatch::sameOwner(owner, now)) reused.insert(wid);
  }
  return reused;
}

}  // namespace

// Takes one of two ways from the stored session: another boot or login goes to
// restoreAfterRestart, where windows are matched by print, and the same one is restored here by
// window number. The numbered way needs Main and at least one more workspace in the save; without
// them the current model stays as it is.
void WorkspaceManager::restoreSession(const std::set<WindowID>& live) {
  if (std::optional<Session> session = storedSession()) {
    // A save without a login identifier is judged by boot time alone. When the save has one and
    // the current one cannot be read, the two count as different and the windows are matched by
    // print.
    const bool sameLogin = !session->loginSession || loginSession() == session->loginSession;
    if (session->bootTime != bootTime() || !sameLogin) {
      restoreAfterRestart(*session);
    } else if (hasWorkspace(session->workspaces, session->mainID) &&
               session->workspaces.size() >= kMinimumWorkspaces) {
      // A relaunch: window numbers still hold.
      const Date now = wallDate();
      const double savedAgo = now.since2001 - session->savedAt.since2001;
      // A deadline that passed while the program was not running ends the wait: awaited stays
      // empty and late matching is not armed again.
      const bool waitLasts = session->pendingUntil && *session->pendingUntil > now;
      std::vector<PendingWindow> awaited;
      if (waitLasts && session->pending) awaited = *session->pending;

      // A saved number held by another owner's window is a new window: it joins the workspace
      // the user returns to, like a window opened there, and inherits nothing of the old one.
      const std::set<WindowID> reused = reusedNumbers(*session, live);
      auto kept = [&](WindowID wid) { return live.contains(wid) && !reused.contains(wid); };
      std::vector<Workspace> list = session->workspaces;
      for (Workspace& w : list)
        std::erase_if(w.windowIDs, [&](WindowID wid) { return !kept(wid); });
      // The saved active workspace, or Main when the list no longer has it. This is the same
      // choice adopt makes, so the reused numbers land in the workspace that is about to be shown.
      const Uuid here = hasWorkspace(list, session->activeID) ? session->activeID : session->mainID;
      for (Workspace& w : list)
        if (w.id == here) w.windowIDs.insert(w.windowIDs.end(), reused.begin(), reused.end());
      for (WindowID wid : reused)
        plat::logf(kLog, plat::Level::Default,
                   "window %{public}u carries a saved number but has another owner: a new window",
                   wid);
      // The saved order minus closed windows and reused numbers; a window that merely inherited a
      // number must not inherit its place in the focus history.
      std::vector<WindowID> focus;
      for (WindowID wid : session->focusOrder.value_or(std::vector<WindowID>{}))
        if (kept(wid)) focus.push_back(wid);
      RegistryCalls::adoptFocusOrder(focus);
      adopt(list, *session, session->lastActivated);

      if (session->pendingUntil && !awaited.empty()) {
        // Has to run after adopt, because workspaces_ holds the restored list only from then on.
        std::erase_if(awaited, [&](const PendingWindow& p) {
          return !hasWorkspace(workspaces_, p.workspace);
        });
        // The previous run's wait goes on until its own deadline.
        armLateMatching(std::move(awaited), *session->pendingUntil, {});
      }
      size_t windows = 0;
      for (const Workspace& w : workspaces_) windows += w.windowIDs.size();
      plat::logf(kLog, plat::Level::Default,
                 "session restored: %{public}d workspaces, %{public}d windows (saved %.0fs ago), "
                 "%{public}d windows still awaited",
                 static_cast<int64_t>(workspaces_.size()), static_cast<int64_t>(windows), savedAgo,
                 static_cast<int64_t>(pendingWindows_.size()));
    }
  }
  // Set on every path, also when nothing was restored. saveSession returns while this is false, so
  // the stored session cannot be overwritten before it has been read here; the save scheduled next
  // depends on it.
  sessionLoaded_ = true;
  scheduleSave();
}

// Pools the saved prints from the session's windows, its still awaited windows and the recent quit
// records, then matches them against the live windows. Pairs go to their saved workspace, live
// windows left over go to Main, and saved windows left over are handed to late matching.
void WorkspaceManager::restoreAfterRestart(const Session& session) {
  if (session.workspaces.size() < kMinimumWorkspaces ||
      !hasWorkspace(session.workspaces, session.mainID))
    return;
  if (!session.windows) {
    plat::logf(kLog, plat::Level::Default,
               "session from before a restart has no window fingerprints (older build): not "
               "restored");
    return;
  }

  std::map<WindowID, WindowPrint> prints;
  for (const SavedWindow& w : *session.windows) prints.try_emplace(w.id, w.print);
  // A number without a print cannot be matched and is skipped. This happens for the windows
  // saveSession leaves out of its list while their numbers remain in the workspaces.
  std::vector<PendingWindow> saved;
  for (const Workspace& w : session.workspaces)
    for (WindowID wid : w.windowIDs)
      if (auto it = prints.find(wid); it != prints.end()) saved.push_back({w.id, it->second, wid});
  for (const PendingWindow& p : session.pending.value_or(std::vector<PendingWindow>{}))
    if (hasWorkspace(session.workspaces, p.workspace)) saved.push_back(p);

  // Applications that quit shortly before (or after) the save: the session does not list their
  // windows, their quit records do.
  std::set<std::string> bundles;
  // An application that already has prints in saved keeps its quit record out of the match, so
  // that its windows are not entered twice.
  for (const PendingWindow& p : saved) bundles.insert(p.print.bundleID);
  bool chosen = false;
  for (auto it = quitRecords_.begin(); it != quitRecords_.end();) {
    // The distance counts in both directions. With a save at 1400, a quit at 1000 is 400 seconds
    // apart and joins; a quit at 800 is exactly 600 apart and its record stays for a later
    // reopening.
    const double apart = std::abs(session.savedAt.since2001 - it->second.quitAt.since2001);
    if (bundles.contains(it->first) || !(apart < kQuitRecordWindow)) {
      ++it;
      continue;
    }
    for (const PendingWindow& p : it->second.windows)
      if (hasWorkspace(session.workspaces, p.workspace)) saved.push_back(p);
    // The record is used up: its windows now take part in this match and are awaited if it finds
    // nothing. erase returns the next entry, so the loop must not advance by itself here.
    it = quitRecords_.erase(it);
    chosen = true;
  }
  if (chosen) saveQuitRecords();

  // The live side is read from the model as it stands before adopt replaces it.
  std::vector<WindowID> current;
  for (const Workspace& w : workspaces_)
    current.insert(current.end(), w.windowIDs.begin(), w.windowIDs.end());
  std::vector<PrintedWindow> live = RegistryCalls::windowPrints(current);

  // Both lists keep the order of saved and live, so the indices in a pair are valid for those
  // vectors too. Filtering just one of them would attach windows to the wrong workspace.
  std::vector<WindowPrint> savedPrints, livePrints;
  for (const PendingWindow& p : saved) savedPrints.push_back(p.print);
  for (const PrintedWindow& l : live) livePrints.push_back(l.second);
  std::vector<SessionMatch::Pair> pairs = SessionMatch::match(savedPrints, livePrints);
  // Windows are appended in the order of the pairs, so sorting by saved index rebuilds the saved
  // order inside each workspace. Pairs (saved 2, live 0) and (saved 0, live 1) add live 1 first,
  // then live 0.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.saved < b.saved; });

  std::vector<Workspace> list = session.workspaces;
  // The saved numbers belong to the earlier boot or login; the workspaces keep their other
  // properties and are filled with live numbers below.
  for (Workspace& w : list) w.windowIDs.clear();
  // Returns a pointer into list, so list must not grow or shrink while home or main is in use.
  auto in = [&](const Uuid& id) -> Workspace* {
    for (Workspace& w : list)
      if (w.id == id) return &w;
    return nullptr;
  };
  std::map<SessionMatch::Rule, int64_t> byRule;
  std::vector<bool> savedPaired(saved.size()), livePaired(live.size());
  for (const SessionMatch::Pair& pair : pairs) {
    savedPaired[pair.saved] = true;
    livePaired[pair.live] = true;
    Workspace* home = in(saved[pair.saved].workspace);
    if (!home) continue;
    home->windowIDs.push_back(live[pair.live].first);
    ++byRule[pair.rule];
  }
  // Cannot be null: the check at the top returns unless the session contains its Main.
  Workspace* main = in(session.mainID);
  int64_t toMain = 0;
  std::vector<PrintedWindow> candidates;
  // A live window without a pair goes to Main for now and is also passed to late matching as a
  // candidate.
  for (size_t i = 0; i < live.size(); ++i) {
    if (livePaired[i]) continue;
    main->windowIDs.push_back(live[i].first);
    candidates.push_back(live[i]);
    ++toMain;
  }
  // Applications assigned whole before the restore stay assigned.
  for (const Workspace& w : workspaces_)
    for (const std::string& b : w.bundleIDs)
      if (std::none_of(list.begin(), list.end(),
                       [&](const Workspace& n) { return contains(n.bundleIDs, b); }))
        main->bundleIDs.push_back(b);

  // Activation stamps of another boot mean nothing.
  adopt(list, session, {});

  std::vector<PendingWindow> awaited;
  for (size_t i = 0; i < saved.size(); ++i)
    if (!savedPaired[i]) awaited.push_back(saved[i]);
  // Counted here because awaited is moved away in the next statement, before the log line needs
  // the number.
  const int64_t awaitedCount = static_cast<int64_t>(awaited.size());
  armLateMatching(std::move(awaited), Date{wallDate().since2001 + kRestartWait}, candidates);
  plat::logf(kLog, plat::Level::Default,
             "session restored after a restart: %{public}d workspaces; matched %{public}d by "
             "title, %{public}d by frame, %{public}d as the only one; %{public}d live windows to "
             "Main, %{public}d saved windows awaited",
             static_cast<int64_t>(workspaces_.size()), byRule[SessionMatch::Rule::title],
             byRule[SessionMatch::Rule::frame], byRule[SessionMatch::Rule::onlyOne], toMain,
             awaitedCount);
}

// Replaces the whole model and lays out the active workspace; both ways of restoring end here. The
// list must contain from.mainID, which is taken over unchecked. setWorkspaces comes first because
// the find calls below have to search the new list.
void WorkspaceManager::adopt(std::vector<Workspace> list, const Session& from,
                             const std::map<Uuid, double>& lastActivated) {
  setWorkspaces(std::move(list));
  mainWorkspaceID_ = from.mainID;
  colorCounter_ = from.colorCounter;
  lastActivated_.clear();
  // Stamps of workspaces that are not in the new list are dropped.
  for (const auto& [id, at] : lastActivated)
    if (find(id)) lastActivated_[id] = at;
  activeWorkspaceID_ = find(from.activeID) ? from.activeID : from.mainID;
  RegistryCalls::refreshSolo();
  scheduleSave();
  adoptDisplays(from.displayCurrent);

  // The flag covers the layout, as in switchToWorkspace, and is cleared before postChanged so that
  // observers meet a finished model. Main is passed as the workspace being left, and focus is off.
  isSwitching_ = true;
  LayoutCalls::applyLayout(*activeWorkspaceID_, from.mainID, false, true);
  isSwitching_ = false;
  RegistryCalls::suppressActivationJumps();
  postChanged();
}

}  // namespace vemble
