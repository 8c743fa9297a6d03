#pragma once

// What the workspace manager's files share: the log category, the media clock the model stamps,
// membership in a workspace's lists, the first-run milestone and the words of a switch's log lines.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Ids.h"
#include "base/Uuid.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "workspaces/core/WindowPrint.h"

namespace vemble::manager {

inline constexpr std::string_view kLog = "Workspaces";

// The process with this pid now, with its start time; absent when it cannot be read.
std::optional<ProcessStamp> processStamp(Pid pid);

// A first-run milestone, when milestones are on and no tour is running.
void reachMilestone(const std::string& step);

inline double mediaNow() {
  return plat::clock().media();
}

inline bool contains(const std::vector<WindowID>& list, WindowID wid) {
  return std::find(list.begin(), list.end(), wid) != list.end();
}

inline bool contains(const std::vector<std::string>& list, std::string_view b) {
  return std::find(list.begin(), list.end(), b) != list.end();
}

inline bool contains(const std::vector<Uuid>& list, const Uuid& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

inline std::string focusText(bool focus) {
  return focus ? "true" : "false";
}

inline int64_t wholeMilliseconds(double seconds) {
  return static_cast<int64_t>(seconds * 1000);
}

}  // namespace vemble::manager
