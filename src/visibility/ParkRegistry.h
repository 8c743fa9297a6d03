#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "base/Ids.h"
#include "visibility/core/RecoveryRecord.h"

namespace vemble {

// The windows window visibility moved off the screen, each with the frame it goes back to, the
// main window a switch parked per application, and the recent re-parks of each window. It writes
// nothing: whoever changes it writes the record. [main thread]
class ParkRegistry {
 public:
  using ParkedWindow = RecoveryRecord::ParkedWindow;

  ParkRegistry() = default;
  // The noted changes point into this registry's own entries: a copy would point into the other.
  ParkRegistry(const ParkRegistry&) = delete;
  ParkRegistry& operator=(const ParkRegistry&) = delete;
  ParkRegistry(ParkRegistry&&) = default;
  ParkRegistry& operator=(ParkRegistry&&) = default;

  bool contains(WindowID wid) const { return find(wid) != nullptr; }
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  // Null when the window is not parked; valid until the next change.
  const ParkedWindow* find(WindowID wid) const;
  std::optional<ParkedWindow> get(WindowID wid) const;
  // Every record, in window order; valid until the next change.
  RecoveryRecord::ParkedView all() const { return {windows_, records_, count_}; }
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
  // Where the window is or would go in the lists below.
  size_t placeOf(WindowID wid) const;
  bool at(size_t place, WindowID wid) const {
    return place < windows_.size() && windows_[place] == wid;
  }
  // The entry holding the record at that place, to write into: the lists only read them.
  ParkedWindow& entryAt(size_t place) { return const_cast<ParkedWindow&>(*records_[place]); }
  ParkedWindow& freshEntry();
  // Drops the record at that place; its place stays, empty.
  void dropAt(size_t place);
  // Drops the empty places once they outnumber both the records and the floor.
  void trim();

  // The parked windows sorted by window, and their records in the same order: a switch records
  // and drops hundreds of windows and looks each up several times, in two flat lists rather than
  // a node per window. A window shown keeps its place, empty, for when it is parked again (a
  // workspace shown, then left again), so that records come and go without moving the others.
  std::vector<WindowID> windows_;
  std::vector<const ParkedWindow*> records_;  // null: an empty place
  size_t count_ = 0;                          // records
  static constexpr size_t kEmptyFloor = 1024;
  // Where the records live: an entry stays where it is while others come and go. The entries of
  // records dropped are kept for the next ones, with their texts' room.
  std::deque<ParkedWindow> entries_;
  std::vector<ParkedWindow*> spare_;
  size_t extras_ = 0;  // records whose `extra` is true
  std::vector<RecoveryRecord::Change> changed_;
  std::map<Pid, WindowID> mains_;
  std::map<WindowID, std::vector<double>> reparks_;
};

}  // namespace vemble
