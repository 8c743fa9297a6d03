#pragma once

#include <string>

#include "base/Ids.h"
#include "base/Uuid.h"
#include "platform/Apps.h"
#include "store/Upcall.h"

namespace vemble {

// What the workspace model, the window registry and the layout ask of pausing hidden applications
// (freeze), which sits above them and reads them. Unconnected, nothing is ever paused.
struct PauseCalls {
  static inline Upcall<bool(Pid)> isFrozen{[](Pid) { return false; }};
  // Wakes one paused application; nothing at all when it is not paused.
  static inline Upcall<void(Pid, const std::string&)> resume{[](Pid, const std::string&) {}};
  // Wakes every paused application present in that workspace.
  static inline Upcall<void(const Uuid&, const std::string&)> resumeApps{
      [](const Uuid&, const std::string&) {}};
  // True when the application stays paused against that workspace; otherwise false, resumed if
  // it was paused.
  static inline Upcall<bool(const plat::AppInfo&, const Uuid&, const std::string&)> resumeIfPresent{
      [](const plat::AppInfo&, const Uuid&, const std::string&) { return false; }};
  // The application quit or crashed.
  static inline Upcall<void(Pid)> appTerminated{[](Pid) {}};
  static inline Upcall<void(const std::string&)> resumeAll{[](const std::string&) {}};
  // Started with the registry.
  static inline Upcall<void()> start{[] {}};
};

}  // namespace vemble
