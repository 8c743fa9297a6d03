#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Ids.h"
#include "visibility/ParkRegistry.h"
#include "visibility/core/RecoveryRecord.h"

namespace vemble {

// The applications window visibility hid and those it asked to unhide, and the write-ahead record
// ("recoveryStateV2") written from them and the park registry before anything moves or hides, so
// that the restore at quit and the recovery after a crash can undo it. [main thread]
class HideLedger {
 public:
  static constexpr std::string_view kRecordKey = "recoveryStateV2";

  // Hidden by us or being unhidden by us.
  bool isOurs(Pid pid) const { return hidden_.contains(pid) || unhiding_.contains(pid); }
  bool hid(Pid pid) const { return hidden_.contains(pid); }
  bool isUnhiding(Pid pid) const { return unhiding_.contains(pid); }
  size_t hiddenCount() const { return hidden_.size(); }
  bool nothingUnhiding() const { return unhiding_.empty(); }
  const std::map<Pid, std::string>& hidden() const { return hidden_; }
  const std::map<Pid, std::string>& unhiding() const { return unhiding_; }

  void noteHidden(Pid pid, std::string bundleID) { hidden_[pid] = std::move(bundleID); }
  // The bundle identifier it was hidden under, when it was.
  std::optional<std::string> takeHidden(Pid pid);
  void dropHidden(Pid pid) { hidden_.erase(pid); }
  void noteUnhiding(Pid pid, std::string bundleID) { unhiding_[pid] = std::move(bundleID); }
  void dropUnhiding(Pid pid) { unhiding_.erase(pid); }
  // Neither hidden nor being unhidden by us any more.
  void forget(Pid pid) {
    hidden_.erase(pid);
    unhiding_.erase(pid);
  }
  void dropHiddenIf(const std::function<bool(Pid, const std::string&)>& drop);
  // Every application waits as hidden again; nothing is being unhidden.
  void resetTo(std::map<Pid, std::string> hidden);

  // Writes the record: every parked window and every application hidden or being unhidden (a pid
  // in both is stored once, as hidden); removes it when there is none. A frame that is not finite
  // keeps the previous record. Only the parked windows that changed since the last write are
  // encoded again; a write that stores the record forgets the registry's changes.
  void write(ParkRegistry& parks);

 private:
  std::map<Pid, std::string> hidden_;
  std::map<Pid, std::string> unhiding_;
  RecoveryRecord::Encoder encoder_;                    // encoded entries, kept between writes
  std::vector<RecoveryRecord::HiddenApp> hiddenList_;  // room reused by every write
};

}  // namespace vemble
