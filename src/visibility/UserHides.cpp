/*
 * Keeps a set of pids per workspace; showing an application removes its pid from each set, and a
 * set emptied this way stays.
 */
#include "visibility/UserHides.h"

namespace vemble {

std::set<Pid> UserHides::of(const Uuid& workspace) const {
  auto it = left_.find(workspace);
  return it == left_.end() ? std::set<Pid>{} : it->second;
}

bool UserHides::hidIn(const Uuid& workspace, Pid pid) const {
  auto it = left_.find(workspace);
  return it != left_.end() && it->second.contains(pid);
}

void UserHides::unhid(Pid pid) {
  for (auto& [workspace, pids] : left_) pids.erase(pid);
}

}  // namespace vemble
