#pragma once

#include <map>
#include <set>

#include "base/Ids.h"
#include "base/Uuid.h"

namespace vemble {

// The applications the user had hidden in each workspace when it was left, redone when it comes
// back, and those whose hide a switch is redoing right now. [main thread]
class UserHides {
 public:
  void rememberFor(const Uuid& workspace, std::set<Pid> pids) {
    left_[workspace] = std::move(pids);
  }
  // The pids remembered for the workspace; empty when none.
  std::set<Pid> of(const Uuid& workspace) const;
  bool hidIn(const Uuid& workspace, Pid pid) const;
  // The user showed the application: it is hidden nowhere any more.
  void unhid(Pid pid);

  void redoing(Pid pid) { redoing_.insert(pid); }
  void redone(Pid pid) { redoing_.erase(pid); }
  bool isRedoing(Pid pid) const { return redoing_.contains(pid); }

 private:
  std::map<Uuid, std::set<Pid>> left_;
  std::set<Pid> redoing_;
};

}  // namespace vemble
