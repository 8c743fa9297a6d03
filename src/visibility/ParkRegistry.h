#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "base/Ids.h"
#include "base/SpareNodes.h"
#include "visibility/core/RecoveryRecord.h"

namespace vemble {

// The windows window visibility moved off the screen, each with the frame it goes back to, the
// main window a switch parked per application, and the recent re-parks of each window. It writes
// nothing: whoever changes it writes the record. [main thread]
class ParkRegistry {
 public:
  using ParkedWindow = RecoveryRecord::ParkedWindow;
  using Records = std::map<WindowID, ParkedWindow>;

  ParkRegistry() = default;
  // The noted changes point into this registry's own entries: a copy would point into the other.
  ParkRegistry(const ParkRegistry&) = delete;
  ParkRegistry& operator=(const ParkRegistry&) = delete;
  ParkRegistry(ParkRegistry&&) = default;
  ParkRegistry& operator=(ParkRegistry&&) = default;

  bool contains(WindowID wid) const { return windows_.contains(wid); }
  bool empty() const { return windows_.empty(); }
  size_t size() const { return windows_.size(); }
  // Null when the window is not parked; valid until the next change.
  const ParkedWindow* find(WindowID wid) const;
  std::optional<ParkedWindow> get(WindowID wid) const;
  const Records& all() const { return windows_; }
  // Whether any record is of an extra window (a sheet, a panel): the walks for them skip otherwise.
  bool hasExtras() const { return extras_ > 0; }

  // Records the window's way back, replacing an earlier record.
  void record(ParkedWindow window);
  // True when the window had a record.
  bool erase(WindowID wid);
  // The records of an application or of applications that are gone; how many went.
  size_t eraseIf(const std::function<bool(const ParkedWindow&)>& gone);
  // Moves a record to the window's new number; false when there was none.
  bool remap(WindowID old, WindowID to);

  // The main window a switch parked while other windows of its application stayed.
  std::optional<WindowID> mainOf(Pid pid) const;
  void setMain(Pid pid, WindowID wid) { mains_[pid] = wid; }
  void forgetMain(Pid pid) { mains_.erase(pid); }

  // The records added, replaced or removed since the last clearChanged(), in the order made, a
  // window perhaps more than once (its last change holds): what the next write of the record
  // encodes again. A change's record is the entry in the registry (entries stay where they are
  // while others come and go), read only when no later change of the window follows.
  const std::vector<RecoveryRecord::Change>& changed() const { return changed_; }
  void clearChanged() { changed_.clear(); }

  // The re-parks of the window in the last while, media seconds; empty when none.
  const std::vector<double>& reparks(WindowID wid);
  void setReparks(WindowID wid, std::vector<double> times) { reparks_[wid] = std::move(times); }
  void forgetReparks(WindowID wid) { reparks_.erase(wid); }

 private:
  Records windows_;
  size_t extras_ = 0;  // records whose `extra` is true
  std::vector<RecoveryRecord::Change> changed_;
  std::map<Pid, WindowID> mains_;
  std::map<WindowID, std::vector<double>> reparks_;
  // Records erased, kept for the next ones: a switch shows the windows of one workspace and parks
  // those of another, hundreds of each.
  SpareNodes<Records> spare_;
};

}  // namespace vemble
