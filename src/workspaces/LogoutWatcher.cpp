/*
 * Turns distributed session-end notices into callbacks on the main queue. start() subscribes; a
 * delivery then passes through started() or cancelled(), which drop notices for another user and
 * post the rest. The posted task looks at onStart or onCancel only when it runs, so an empty
 * callback is skipped and the one set at that moment is called.
 */
#include "workspaces/LogoutWatcher.h"

#include <string>
#include <utility>

#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"

namespace vemble {

const std::vector<std::string>& LogoutWatcher::startNotices() {
  static const std::vector<std::string> names = {
      "com.apple.logoutInitiated", "com.apple.restartInitiated", "com.apple.shutdownInitiated",
      "com.apple.logoutContinued"};
  return names;
}

LogoutWatcher::LogoutWatcher() = default;

LogoutWatcher::~LogoutWatcher() {
  // Tasks still queued hold only a weak reference to this flag; once it is ended they return
  // without touching the destroyed object.
  alive_.end();
}

void LogoutWatcher::start() {
  plat::DistributedCenter& center = plat::distributed();
  for (const std::string& name : startNotices())
    registrations_.push_back(center.observe(
        name,
        [this, name](const std::optional<Value>& object, const Dict&) { started(name, object); }));
  registrations_.push_back(center.observe(
      cancelNotice,
      [this](const std::optional<Value>& object, const Dict&) { cancelled(object); }));
}

// With uid 501, the text "502" gives true, while "501" or no object gives false.
bool LogoutWatcher::concernsAnotherUser(const std::optional<Value>& object) {
  if (!object) return false;
  std::optional<std::string> user = asString(*object);
  return user && *user != std::to_string(plat::system().uid());
}

void LogoutWatcher::started(const std::string& notice, const std::optional<Value>& object) {
  if (concernsAnotherUser(object)) return;
  plat::mainLoop().post(
      [this, alive = std::weak_ptr<bool>(alive_), notice] {
        if (auto live = alive.lock(); live && *live && onStart) onStart(notice);
      },
      "LogoutWatcher.started");
}

void LogoutWatcher::cancelled(const std::optional<Value>& object) {
  if (concernsAnotherUser(object)) return;
  plat::mainLoop().post(
      [this, alive = std::weak_ptr<bool>(alive_)] {
        if (auto live = alive.lock(); live && *live && onCancel) onCancel();
      },
      "LogoutWatcher.cancelled");
}

}  // namespace vemble
