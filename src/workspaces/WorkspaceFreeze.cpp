// The session freeze at logout and power-off: the session is saved once at the first notice and no
// save is written after it, so the applications the logout quits one by one are not saved away;
// a cancelled logout, or ten minutes without a further notice, thaws it.

#include <memory>
#include <optional>
#include <string>

#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "store/LogFile.h"
#include "workspaces/ManagerShared.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using namespace manager;

namespace {
constexpr double kThawAfter = 600;
}  // namespace

void WorkspaceManager::watchLogout() {
  std::weak_ptr<bool> alive = alive_;
  auto live = [alive] {
    auto token = alive.lock();
    return token && *token;
  };
  powerOffWatch_ = plat::workspaceEvents().observe(
      plat::WsEvent::WillPowerOff, [this, live](const std::optional<plat::AppRef>&) {
        if (live()) freezeSession("power off");
      });
  logoutWatcher_.onStart = [this, live](const std::string& notice) {
    if (live()) freezeSession(notice);
  };
  logoutWatcher_.onCancel = [this, live] {
    if (live()) thawSession("logout cancelled");
  };
  logoutWatcher_.start();
}

void WorkspaceManager::freezeSession(const std::string& reason) {
  if (!sessionFrozen_) {
    saveSession();
    sessionFrozen_ = true;
    plat::logf(kLog, plat::Level::Default,
               "session frozen (%{public}@): app quits from here on aren't saved", reason);
    FileLog::write([&] { return "session frozen (" + reason + ")"; });
  }
  // Every further notice gives the logout another ten minutes.
  if (thawWork_) thawWork_->cancel();
  thawWork_ = plat::mainLoop().postAfter(
      kThawAfter,
      [this, alive = std::weak_ptr<bool>(alive_)] {
        if (auto live = alive.lock(); live && *live) thawSession("still running 10 min later");
      },
      "thawSession");
}

void WorkspaceManager::thawSession(const std::string& reason) {
  if (thawWork_) thawWork_->cancel(), thawWork_.reset();
  if (!sessionFrozen_) return;
  sessionFrozen_ = false;
  plat::logf(kLog, plat::Level::Default, "session thawed (%{public}@)", reason);
  FileLog::write([&] { return "session thawed (" + reason + ")"; });
  scheduleSave();
}

}  // namespace vemble
