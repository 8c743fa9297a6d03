#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Ids.h"

namespace vemble {

// A snapshot of all processes: parent, name and start time of each, and the children of each
// parent in the order the process listing gave them. A plain value.
struct ProcessTable {
  struct Info {
    Pid ppid = 0;
    std::string name;  // the kernel's short command name, never the arguments
    uint64_t startSec = 0;
    uint64_t startUsec = 0;
  };

  std::unordered_map<Pid, Info> info;
  std::unordered_map<Pid, std::vector<Pid>> children;

  // Every process that can be read in full now. [main]
  static ProcessTable snapshot();
  // The pid first, then its descendants, without the excluded pids and anything below them.
  std::vector<Pid> tree(Pid of, const std::set<Pid>& excluding) const;
};

}  // namespace vemble
