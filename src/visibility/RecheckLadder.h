#pragma once

#include <map>

#include "base/Ids.h"

namespace vemble {

// The checks that follow a hide or an unhide: at most one of each pending, and the unhides tried
// per application before giving up. [main thread]
class RecheckLadder {
 public:
  enum class Check { hide, unhide };

  // True when the check was not pending and now is.
  bool schedule(Check check);
  void ran(Check check) { pending(check) = false; }

  // The number of this try to unhide the application.
  int nextUnhideTry(Pid pid) { return ++unhideTries_[pid]; }
  void forgetUnhideTries(Pid pid) { unhideTries_.erase(pid); }

 private:
  bool& pending(Check check) { return check == Check::hide ? hidePending_ : unhidePending_; }

  bool hidePending_ = false;
  bool unhidePending_ = false;
  std::map<Pid, int> unhideTries_;
};

inline bool RecheckLadder::schedule(Check check) {
  bool& flag = pending(check);
  if (flag) return false;
  flag = true;
  return true;
}

}  // namespace vemble
