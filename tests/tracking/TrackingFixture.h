#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "support/SimTest.h"

namespace vemble::test {

// The simulated desktop as the tracking code sees it: window elements and the tracker's counts.
class TrackingTest : public SimTest {
 protected:
  // The window's element as its application lists it (also through "AXChildren").
  plat::AXElement elementOf(Pid pid, WindowID id) {
    for (auto attr : {plat::ax::kWindows, plat::ax::kChildren}) {
      auto r = ax().copy(ax().application(pid), attr);
      if (!r.ok()) continue;
      for (auto& e : std::get<std::vector<plat::AXElement>>(r.value))
        if (desk().window(id) && desk().window(id)->element.get() == e.identity()) return e;
    }
    ADD_FAILURE() << "window " << id << " has no element in the list of " << pid;
    return {};
  }

  size_t count(const std::string& family, const std::string& verb, const std::string& part = {}) {
    return world().journal().countOf({family, verb, part});
  }
  size_t logCount(const std::string& part) { return world().log().count("WindowTracker", part); }
};

}  // namespace vemble::test
