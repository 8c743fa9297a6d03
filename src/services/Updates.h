#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/UpdateFeed.h"

namespace vemble {

// The program's handling around its update checker (UpdateFeed): the quiet check behind the
// check-now actions with its status, the version of a found update for the status item, and the
// parameters of each feed request.
//
// Main thread only.
class Updates {
 public:
  struct CheckStatus {
    enum class Kind { upToDate, failed, idle, checking } kind = Kind::idle;
    std::string text;  // upToDate and failed only
    friend bool operator==(const CheckStatus&, const CheckStatus&) = default;
  };
  static constexpr std::string_view statusChanged = "VembleUpdateCheckStatus";
  static constexpr std::string_view kUsedKey = "usedSinceUpdateCheck";
  static constexpr std::string_view kCheckInKey = "checkInID";
  static constexpr std::string_view kCheckFailed =
      "Couldn't check for updates. Check your connection and try again.";

  Updates();
  Updates(const Updates&) = delete;
  Updates& operator=(const Updates&) = delete;

  // The program's single update controller, created on first use.
  static Updates& shared();

  // Starts the checker; a failure is logged on the default log and otherwise ignored.
  void start();
  // Shows the pending update, or starts a quiet check when one can start (opening the About page
  // when asked).
  void checkNow(bool openSettings);
  // Whether a check can start now.
  bool canCheckForUpdates() const { return feed_.canCheck(); }
  const CheckStatus& status() const { return status_; }
  // The version of an update found and not skipped.
  const std::optional<std::string>& pendingVersion() const { return pendingVersion_; }
  // A change redraws the status item.
  void setPendingVersion(std::optional<std::string> version);
  const UpdateFeed& controller() const { return feed_; }
  // The About page turns the automatic checks on and off here.
  UpdateFeed& controller() { return feed_; }

  // Whether the launch asked it to start (whether the checker runs is canCheckForUpdates()).
  bool started() const { return started_; }

  // The installation's identifier (lower-case UUID text), made and stored on first use.
  static std::string checkInID();
  // The query of each feed request; reads and clears "usedSinceUpdateCheck".
  static std::vector<std::pair<std::string, std::string>> feedParameters();

 private:
  void showUpdate(int tries);
  void bringForward();
  void setStatus(CheckStatus status);
  void noUpdate(const UpdateFeed::NoUpdate& answer);
  void cycleEnded(bool quiet, const std::optional<std::string>& error);

  UpdateFeed feed_;
  CheckStatus status_;
  bool started_ = false;
  bool probing_ = false;
  bool probeFound_ = false;
  std::optional<std::string> pendingVersion_;
};

}  // namespace vemble
