// The menu-bar-app watch: which running applications act as menu-bar applications, the pins of
// those that show a Dock icon or a window, and the observations of every running application.

#include "tracking/MenuBarApps.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/Text.h"
#include "base/Value.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "store/SettingsManager.h"
#include "store/StoredValues.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using stored::post;

namespace {

// Keys of other subsystems' notifications that the watcher posts.
constexpr std::string_view kPinnedChanged = "pinnedChanged";
constexpr std::string_view kRunningAppsChanged = "runningAppsChanged";

}  // namespace

// Closures still queued hold alive_ weakly and test it before they use the watcher.
MenuBarApps::~MenuBarApps() {
  alive_.end();
}

MenuBarApps& MenuBarApps::shared() {
  return plat::services().get<MenuBarApps>();
}

bool MenuBarApps::isIgnored(const std::string& bundleID) {
  return WorkspaceManager::ignoredBundleIDs().contains(bundleID);
}

// The answer is cached per bundle, and an absent path or key is cached as false as well. An
// application without a bundle identifier gets false and no entry.
bool MenuBarApps::declaresMenuBarApp(const plat::AppInfo& app) const {
  if (!app.bundleID) return false;
  if (auto it = declared_.find(*app.bundleID); it != declared_.end()) return it->second;
  bool answer = false;
  if (app.bundlePath) {
    // The value may be a boolean or a string; "1" and "true" in any case count as yes.
    if (auto v = plat::apps().infoPlist(*app.bundlePath, "LSUIElement")) {
      if (auto b = asBool(*v))
        answer = *b;
      else if (auto s = asString(*v))
        answer = *s == "1" || text::lowercased(*s) == "true";
    }
  }
  declared_[*app.bundleID] = answer;
  return answer;
}

// Delivers in a later turn of the main loop, so observers do not run in the middle of the caller's
// work.
void MenuBarApps::postAsync(std::string name) {
  plat::mainLoop().post([name = std::move(name)] { plat::notes().post(name); }, "postNotification");
}

// Handles each application in two steps: learn whether it belongs to the menu-bar set, then pin it
// if it is now regular. One already in the set goes straight to the second step.
void MenuBarApps::noteMenuBarApps(const std::vector<plat::AppInfo>& apps) {
  SettingsManager& store = SettingsManager::shared();
  bool pinnedAny = false;
  // The stored set, copied only when an application joins it: every switch asks of every
  // application, and most ask nothing new.
  const std::set<std::string>& stored = store.menuBarBundleIDs();
  std::optional<std::set<std::string>> known;
  Pid self = plat::apps().self().pid();
  for (const plat::AppInfo& app : apps) {
    if (!app.finishedLaunching || app.terminated || !app.bundleID) continue;
    const std::string& bundle = *app.bundleID;
    // Once something was added, the copy is asked instead of the store, so a second process of the
    // same bundle counts as known within this call.
    if (!(known ? *known : stored).contains(bundle)) {
      // A regular application whose bundle declares no menu bar app is none, whatever else is
      // true of it: every switch asks of every application, and most are such.
      if (app.policy == plat::Policy::Regular) {
        // Looks only at the cache, without reading the bundle; an application with no answer yet
        // goes on to be judged below.
        if (auto it = declared_.find(bundle); it != declared_.end() && !it->second) continue;
      }
      if (lookedAt_.contains(app.pid)) continue;
      if (app.policy == plat::Policy::Accessory && !declaresMenuBarApp(app) && app.launchDateWall) {
        // Launched 4 seconds ago, it is looked at again in 11.5, when its age of 15.5 is past the
        // limit. It is not entered in lookedAt_ here, or the second look would skip it.
        double age = plat::clock().wall() - *app.launchDateWall;
        if (age < 15) {
          // Young accessory applications often turn regular while they finish starting up.
          plat::mainLoop().postAfter(
              15 + 0.5 - age,
              [alive = std::weak_ptr<bool>(alive_), pid = app.pid] {
                // The process is looked up afresh by its pid, since its policy may have changed
                // during the wait.
                auto live = alive.lock();
                if (!live || !*live) return;
                if (auto now = plat::apps().byPid(pid))
                  MenuBarApps::shared().noteMenuBarApps({*now});
              },
              "noteMenuBarApps");
          continue;
        }
      }
      // Regular applications stay out, as the cached Info.plist answer already spares them a
      // second look.
      if (app.policy != plat::Policy::Regular) lookedAt_.insert(app.pid);
      if (app.pid == self || isIgnored(bundle) ||
          (app.bundlePath && app.bundlePath->starts_with("/System/")) ||
          SettingsManager::notMenuBarApps().contains(bundle))
        continue;
      // An accessory application counts whatever its bundle says; a regular one needs the
      // declaration.
      bool menuBarApp = app.policy == plat::Policy::Accessory ||
                        (app.policy == plat::Policy::Regular && declaresMenuBarApp(app));
      if (!menuBarApp) continue;
      if (!known) known = stored;
      known->insert(bundle);
    }
    // Accessory applications stop here: they are learned now and pinned once they turn regular.
    if (app.policy != plat::Policy::Regular) continue;
    // Read again for each application because writePinned() below changes the list; an old copy
    // could pin a bundle twice or drop a pin just made.
    std::vector<std::string> pinned = store.pinnedBundleIDs();
    if (std::find(pinned.begin(), pinned.end(), bundle) != pinned.end() ||
        store.menuBarUnpinned().contains(bundle))
      continue;
    pinned.push_back(bundle);
    store.writePinned(pinned);
    plat::logf(stored::kLog, plat::Level::Default,
               "menu bar app %{public}@ shows a Dock icon: pinned", bundle);
    pinnedAny = true;
  }
  // Written once after the loop, and only if something was learned.
  if (known) store.setMenuBarBundleIDs(std::move(*known));
  if (pinnedAny) postAsync(std::string(kPinnedChanged));
}

// Learns nothing: the bundle must already be in the menu-bar set. The caller vouches for the
// window, as nothing here checks for one.
void MenuBarApps::pinMenuBarApps(const std::vector<plat::AppInfo>& apps) {
  SettingsManager& store = SettingsManager::shared();
  bool pinnedAny = false;
  for (const plat::AppInfo& app : apps) {
    if (!app.bundleID) continue;
    const std::string& bundle = *app.bundleID;
    std::vector<std::string> pinned = store.pinnedBundleIDs();
    if (!store.menuBarBundleIDs().contains(bundle) ||
        std::find(pinned.begin(), pinned.end(), bundle) != pinned.end() ||
        store.menuBarUnpinned().contains(bundle) || isIgnored(bundle))
      continue;
    pinned.push_back(bundle);
    store.writePinned(pinned);
    plat::logf(stored::kLog, plat::Level::Default, "menu bar app %{public}@ shows a window: pinned",
               bundle);
    pinnedAny = true;
  }
  if (pinnedAny) postAsync(std::string(kPinnedChanged));
}

// Needs the full list of running applications: a process left out of `apps` loses its watch and
// its verdict. Processes already watched keep their observation.
void MenuBarApps::syncAppWatches(const std::vector<plat::AppInfo>& apps) {
  std::set<Pid> live;
  for (const auto& app : apps) live.insert(app.pid);
  for (auto it = appWatches_.begin(); it != appWatches_.end();) {
    if (live.contains(it->first)) {
      ++it;
      continue;
    }
    // The system may reuse a pid, and a leftover entry would keep the new process from being
    // judged.
    lookedAt_.erase(it->first);
    it = appWatches_.erase(it);
  }
  for (const auto& app : apps) {
    if (appWatches_.contains(app.pid)) continue;
    // Arrives on any thread; only hops to the main queue.
    auto changed = [alive = std::weak_ptr<bool>(alive_), pid = app.pid] {
      plat::mainLoop().post(
          [alive, pid] {
            // The watcher may end between the callback and this turn of the main loop, so it is
            // tested here and not in the callback.
            auto watcher = alive.lock();
            if (watcher && *watcher)
              if (auto now = plat::apps().byPid(pid)) MenuBarApps::shared().noteMenuBarApps({*now});
            // Posted even when the watcher is gone or the process is not found.
            plat::notes().post(std::string(kRunningAppsChanged));
          },
          "appChanged");
    };
    appWatches_.emplace(app.pid, plat::apps().observeApp(app.pid, changed));
  }
  // Posted on each call, whether or not a watch was added or dropped.
  post(kRunningAppsChanged);
}

void MenuBarApps::watchRunningApps() {
  // A second call changes nothing while the first observation is held.
  if (appsWatch_) return;
  auto changed = [alive = std::weak_ptr<bool>(alive_)] {
    plat::mainLoop().post(
        [alive] {
          auto live = alive.lock();
          // The list is read here, on the main queue, so it is the current one and not that of the
          // moment the change arrived.
          if (live && *live) MenuBarApps::shared().syncAppWatches(plat::apps().running());
        },
        "syncAppWatches");
  };
  appsWatch_ = plat::apps().observeList(changed, true);
}

}  // namespace vemble
