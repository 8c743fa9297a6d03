#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Lifetime.h"
#include "base/Value.h"
#include "platform/Types.h"

namespace vemble {

// Watches the system's notices that this user's session is ending (logout, restart, shutdown, a
// logout going on) or that the logout was called off. A notice whose object is another user's id
// is not ours; one without an object, or with an object that is not text, is. The handlers only
// test the user and queue the callback on the main queue, whatever thread delivers the notice.
//
// One instance, owned by the workspace manager; once started it watches for the life of its owner.
class LogoutWatcher {
 public:
  // The notices that start a logout, in the order they are registered.
  static const std::vector<std::string>& startNotices();
  static constexpr const char* cancelNotice = "com.apple.logoutCancelled";

  LogoutWatcher();
  ~LogoutWatcher();
  LogoutWatcher(const LogoutWatcher&) = delete;
  LogoutWatcher& operator=(const LogoutWatcher&) = delete;

  std::function<void(const std::string& notice)> onStart;
  std::function<void()> onCancel;

  // Registers for the four start notices, then the cancel notice.
  void start();
  void started(const std::string& notice, const std::optional<Value>& object);
  void cancelled(const std::optional<Value>& object);

 private:
  static bool concernsAnotherUser(const std::optional<Value>& object);

  std::vector<plat::Token> registrations_;
  Lifetime alive_;
};

}  // namespace vemble
