/*
 * Turns the answers of the feed checker into a status, a pending version and the program's
 * activation state. A check asked for by the user takes two passes: checkNow() starts a quiet
 * probe, the found or noUpdate callback records the outcome, and cycleEnded() posts showUpdate()
 * for a find, which asks the feed again with alerts. probing_ tells the probe's callbacks from
 * those of an automatic check. Status changes go out as a statusChanged note, changes of the
 * pending version as a menu redraw.
 */
#include "services/Updates.h"

#include "base/Text.h"
#include "base/Uuid.h"
#include "base/Value.h"
#include "platform/Apps.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "services/ServiceCalls.h"

namespace vemble {

// The callbacks keep `this`, which the deleted copy operations hold to one address.
Updates::Updates()
    : feed_(
          {.feedParameters = [] { return feedParameters(); },
           .found =
               [this](const UpdateFeed::Item& item) {
                 setPendingVersion(item.version);
                 if (probing_) probeFound_ = true;
               },
           .noUpdate = [this](const UpdateFeed::NoUpdate& answer) { noUpdate(answer); },
           .skipped = [this] { setPendingVersion(std::nullopt); },
           .willShow = [this] { bringForward(); },
           .cycleEnded = [this](bool quiet,
                                std::optional<std::string> error) { cycleEnded(quiet, error); }}) {}

Updates& Updates::shared() {
  return plat::services().get<Updates>();
}

void Updates::start() {
  started_ = true;
  if (auto error = feed_.start())
    plat::logf("", plat::Level::Error, "update framework did not start: %{public}@", *error);
}

void Updates::setStatus(CheckStatus status) {
  status_ = std::move(status);
  plat::notes().post(std::string(statusChanged));
}

// A version already known needs no probe and goes straight to the offer. Otherwise the call does
// nothing while a check is running or the checker hasn't started.
void Updates::checkNow(bool openSettings) {
  if (pendingVersion_) {
    showUpdate(30);
    return;
  }
  if (!feed_.canCheck() || probing_) return;
  if (openSettings) ServiceCalls::showAboutSettings();
  // Both flags and the status are set before the request, since a missing feed address is answered
  // inside checkQuietly().
  probing_ = true;
  probeFound_ = false;
  setStatus({CheckStatus::Kind::checking, {}});
  feed_.checkQuietly();
}

void Updates::showUpdate(int tries) {
  // An automatic check may be under way. Thirty tries 0.1 s apart wait about three seconds for it;
  // after that the check is made regardless.
  if (feed_.busy() && tries > 0) {
    plat::mainLoop().postAfter(
        0.1, [this, tries] { showUpdate(tries - 1); }, "update offer retry");
    return;
  }
  setStatus({CheckStatus::Kind::idle, {}});
  bringForward();
  feed_.checkShowingUI();
}

void Updates::bringForward() {
  plat::SelfApp& self = plat::apps().self();
  self.setPolicy(plat::Policy::Regular);
  self.activate(true);
}

void Updates::noUpdate(const UpdateFeed::NoUpdate& answer) {
  setPendingVersion(std::nullopt);
  // An automatic check also arrives here. It may clear the pending version but must not touch the
  // status shown for the user's own check.
  if (!probing_) return;
  if (answer.reason == UpdateFeed::kReasonNewest ||
      answer.reason == UpdateFeed::kReasonNewerThanFeed) {
    // Moving the status away from `checking` also tells cycleEnded() that the probe was answered.
    status_ = {CheckStatus::Kind::upToDate,
               "Vemble " + plat::apps().self().shortVersion() + " is the newest version."};
  } else {
    status_ = {CheckStatus::Kind::upToDate,
               answer.recoverySuggestion.value_or("No update for this Mac.")};
  }
  plat::notes().post(std::string(statusChanged));
}

void Updates::cycleEnded(bool quiet, const std::optional<std::string>& error) {
  if (error) plat::logf("", plat::Level::Default, "updates: check ended: %{public}@", *error);
  if (quiet && probing_) {
    probing_ = false;
    if (probeFound_) {
      // Posted rather than called, because this runs inside the feed's reply handler, which still
      // has to finish and plan its next check.
      plat::mainLoop().post([this] { showUpdate(30); }, "offer the found update");
    } else if (status_.kind == CheckStatus::Kind::checking) {
      setStatus({CheckStatus::Kind::failed, std::string(kCheckFailed)});
    }
    return;
  }
  // The offer was shown as a modal alert, which has closed by now: back to menu-bar only.
  plat::SelfApp& self = plat::apps().self();
  if (!quiet && self.policy() == plat::Policy::Regular) self.setPolicy(plat::Policy::Accessory);
}

void Updates::setPendingVersion(std::optional<std::string> version) {
  // An unchanged version returns early, which spares a menu redraw when each check finds the same
  // update.
  if (version == pendingVersion_) return;
  pendingVersion_ = std::move(version);
  ServiceCalls::refreshMenu();
}

std::string Updates::checkInID() {
  // Stored text that isn't a UUID is treated like a missing one and replaced below.
  if (auto stored = readWith(asString, plat::defaults().get(kCheckInKey)))
    if (Uuid::parse(*stored)) return *stored;
  std::string made = text::lowercased(Uuid::random().string());
  plat::defaults().set(kCheckInKey, Value(made));
  return made;
}

std::vector<std::pair<std::string, std::string>> Updates::feedParameters() {
  bool used = readWith(asBool, plat::defaults().get(kUsedKey)).value_or(false);
  // Cleared as the query is built, so the value sent covers the time since the previous request.
  plat::defaults().set(kUsedKey, Value(false));
  std::string id = checkInID();
  plat::logf("Updates", plat::Level::Default, "feed request: used=%{public}@ id=%{public}@",
             std::string(used ? "1" : "0"), id.substr(0, 4) + "\u2026");
  return {{"used", used ? "1" : "0"}, {"id", id}};
}

}  // namespace vemble
