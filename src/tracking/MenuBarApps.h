#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Ids.h"
#include "base/Lifetime.h"
#include "platform/Apps.h"
#include "platform/Types.h"

namespace vemble {

// Learns which applications act as menu-bar applications (they normally run without a Dock icon)
// and pins one as soon as it shows a Dock icon or a window, unless the user unpinned it. It keeps
// an observation on every running application, so that a change of activation policy or the end
// of launching is noticed at once, and announces that the running applications changed. The lists
// it learns ("menuBarAppsV1", "pinnedBundleIDs") are kept by the settings store.
//
// Main thread only; the observations arrive on any thread and only hop to the main queue, holding
// the watcher weakly.
class MenuBarApps {
 public:
  MenuBarApps() = default;
  ~MenuBarApps();
  MenuBarApps(const MenuBarApps&) = delete;
  MenuBarApps& operator=(const MenuBarApps&) = delete;

  // The program's single watcher, created on first use. [main]
  static MenuBarApps& shared();

  // Records menu-bar applications and pins one that shows a Dock icon.
  void noteMenuBarApps(const std::vector<plat::AppInfo>& apps);
  // Pins known menu-bar applications that show a window.
  void pinMenuBarApps(const std::vector<plat::AppInfo>& apps);
  // Whether the bundle's Info.plist says "LSUIElement".
  bool declaresMenuBarApp(const plat::AppInfo& app) const;
  // One pair of observations per running application.
  void syncAppWatches(const std::vector<plat::AppInfo>& apps);
  // Observes the running-application list (once; the window tracker's start).
  void watchRunningApps();
  bool hasAppsWatch() const { return static_cast<bool>(appsWatch_); }

 private:
  static bool isIgnored(const std::string& bundleID);
  static void postAsync(std::string name);

  Lifetime alive_;
  // The Info.plist answers, per bundle identifier, for the life of the process.
  mutable std::unordered_map<std::string, bool> declared_;
  // Processes already judged; a process's entry goes when it ends.
  std::set<Pid> lookedAt_;
  std::map<Pid, plat::Token> appWatches_;
  plat::Token appsWatch_;
};

}  // namespace vemble
