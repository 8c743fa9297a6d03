/*
 * Groups the client windows of one snapshot into applications by pid, and compares two snapshots
 * to list what changed. The comparison builds the applications of both sides afresh, then matches
 * applications by pid and windows by id. Its loops append straight to the result, so their order
 * in the code is the order in which changes are reported; moving one changes what observers see
 * first. Neither function alters a snapshot.
 */
#include "platform/x11/core/DesktopModel.h"

#include <algorithm>
#include <map>
#include <set>

namespace vemble::X11Core {

// The pointer leads into `clients` and is valid only while that vector is unchanged. Null means no
// such window.
const ClientWindow* DesktopModel::find(WindowID id) const {
  for (const ClientWindow& c : clients)
    if (c.id == id) return &c;
  return nullptr;
}

std::vector<AppModel> applications(const DesktopModel& model, const std::vector<Pid>& order) {
  std::map<Pid, AppModel> byPid;
  std::vector<Pid> appearance;
  // Windows the user minimised do not make a hidden application by themselves.
  std::set<Pid> hiddenWithApp;
  for (const ClientWindow& c : model.clients) {
    if (c.pid <= 0) continue;
    auto [it, fresh] = byPid.try_emplace(c.pid);
    AppModel& a = it->second;
    if (fresh) {
      a.pid = c.pid;
      // Starts true so that one window that isn't iconic can clear it; the loop after this one
      // also clears it where no window was hidden with its application. Two minimised windows thus
      // leave the application unhidden, while one minimised and one hidden with it make it hidden.
      a.hidden = true;
      appearance.push_back(c.pid);
    }
    a.windows.push_back(c.id);
    // A window without a type counts as normal unless it is transient; a transient one keeps None
    // and can't make its application regular.
    WinType t = c.type == WinType::None && !c.transient ? WinType::Normal : c.type;
    if (t == WinType::Normal && !c.states.skipTaskbar) a.regular = true;
    if (!c.states.hidden) a.hidden = false;
    if (c.states.hidden && c.hiddenWithApp) hiddenWithApp.insert(c.pid);
    if (c.id == model.active) a.active = true;
  }
  for (auto& [pid, a] : byPid)
    if (!hiddenWithApp.contains(pid)) a.hidden = false;
  std::vector<AppModel> out;
  // Erasing each pid once it is moved out keeps a repeated pid in `order` from yielding it twice,
  // and leaves the second loop just the newcomers. Pids in `order` without windows are skipped.
  for (Pid p : order)
    if (auto it = byPid.find(p); it != byPid.end())
      out.push_back(std::move(it->second)), byPid.erase(it);
  for (Pid p : appearance)
    if (auto it = byPid.find(p); it != byPid.end())
      out.push_back(std::move(it->second)), byPid.erase(it);
  return out;
}

std::vector<Change> changes(const DesktopModel& before, const DesktopModel& after) {
  using K = Change::Kind;
  std::vector<Change> out;
  auto appsBefore = applications(before, {});
  auto appsAfter = applications(after, {});
  auto findApp = [](const std::vector<AppModel>& apps, Pid p) -> const AppModel* {
    for (const AppModel& a : apps)
      if (a.pid == p) return &a;
    return nullptr;
  };

  for (const AppModel& a : appsAfter)
    if (!findApp(appsBefore, a.pid)) out.push_back({K::Launched, a.pid, 0});
  for (const ClientWindow& c : after.clients)
    if (c.pid > 0 && !before.find(c.id)) out.push_back({K::WindowCreated, c.pid, c.id});
  for (const ClientWindow& c : after.clients) {
    const ClientWindow* was = before.find(c.id);
    // A new window was already reported as created, with no separate move, resize or title change.
    if (!was || c.pid <= 0) continue;
    // Position and size are tested apart, so a frame that changes both reports a move and then a
    // resize.
    if (c.frame.x != was->frame.x || c.frame.y != was->frame.y)
      out.push_back({K::WindowMoved, c.pid, c.id});
    if (c.frame.w != was->frame.w || c.frame.h != was->frame.h)
      out.push_back({K::WindowResized, c.pid, c.id});
    if (c.title != was->title) out.push_back({K::TitleChanged, c.pid, c.id});
  }
  for (const AppModel& a : appsAfter) {
    const AppModel* was = findApp(appsBefore, a.pid);
    if (!was) continue;
    if (a.hidden != was->hidden) out.push_back({a.hidden ? K::Hidden : K::Unhidden, a.pid, 0});
    if (a.regular != was->regular) out.push_back({K::PolicyChanged, a.pid, 0});
  }

  // An active id that is not among the clients counts as pid 0, the same as no active application.
  const ClientWindow* activeBefore = before.find(before.active);
  const ClientWindow* activeAfter = after.find(after.active);
  Pid pidBefore = activeBefore ? activeBefore->pid : 0;
  Pid pidAfter = activeAfter ? activeAfter->pid : 0;
  if (pidBefore != pidAfter) {
    // An application that is gone gets no deactivation; its termination is reported further down.
    if (pidBefore > 0 && findApp(appsAfter, pidBefore))
      out.push_back({K::Deactivated, pidBefore, 0});
    if (pidAfter > 0) out.push_back({K::Activated, pidAfter, 0});
  }
  // Switching between two windows of one application reports only this, with no activation.
  if (pidAfter > 0 && (after.active != before.active || pidBefore != pidAfter))
    out.push_back({K::FocusedWindowChanged, pidAfter, after.active});

  // The pid comes from the older snapshot, the only one that still has the window.
  for (const ClientWindow& c : before.clients)
    if (c.pid > 0 && !after.find(c.id)) out.push_back({K::WindowDestroyed, c.pid, c.id});
  for (const AppModel& a : appsBefore)
    if (!findApp(appsAfter, a.pid)) out.push_back({K::Terminated, a.pid, 0});
  if (before.currentDesktop != after.currentDesktop) out.push_back({K::ActiveSpaceChanged, 0, 0});
  return out;
}

}  // namespace vemble::X11Core
