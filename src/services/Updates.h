#pragma once

#include <optional>
#include <string>

namespace vemble {

// The program's handling around its update framework.
//
// For now this is the face the shell uses: there is no update framework on this system yet, so
// start() fails and says so in the log, no check can start and no update is ever pending. The
// framework and its glue come with the links, feedback and updates subsystem.
//
// Main thread only.
class Updates {
 public:
  Updates() = default;
  Updates(const Updates&) = delete;
  Updates& operator=(const Updates&) = delete;

  // The program's single update controller, created on first use.
  static Updates& shared();

  // Starts the updater; a failure is logged on the default log and otherwise ignored.
  void start();
  // Shows the pending update, or starts a check when one can start (opening the About page when
  // asked). For now: remembered only (checks()).
  void checkNow(bool openSettings);
  // Whether the updater can start a check now.
  bool canCheckForUpdates() const { return false; }
  // The version of an update found and not installed.
  const std::optional<std::string>& pendingVersion() const { return pendingVersion_; }
  // A change redraws the status item.
  void setPendingVersion(std::optional<std::string> version);

  bool started() const { return started_; }
  int checks() const { return checks_; }

 private:
  std::optional<std::string> pendingVersion_;
  bool started_ = false;
  int checks_ = 0;
};

}  // namespace vemble
