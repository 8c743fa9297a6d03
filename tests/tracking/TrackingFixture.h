#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "support/SimTest.h"

namespace vemble::test {

// The simulated desktop with a few shortcuts for launching applications and opening windows.
class TrackingTest : public SimTest {
 protected:
  plat::sim::Desktop& desk() { return world().desktop(); }
  plat::Accessibility& ax() { return plat::accessibility(); }

  static plat::sim::AppSpec appSpec(const std::string& bundleID,
                                    plat::sim::AppProfile profile = {}) {
    plat::sim::AppSpec spec;
    spec.bundleID = bundleID;
    spec.name = bundleID.substr(bundleID.rfind('.') + 1);
    spec.profile = profile;
    return spec;
  }
  Pid launch(const std::string& bundleID, plat::sim::AppProfile profile = {}) {
    return desk().launch(appSpec(bundleID, profile));
  }
  WindowID open(Pid pid, const std::string& title, Rect frame = {100, 100, 800, 600}) {
    plat::sim::WindowSpec spec;
    spec.title = title;
    spec.frame = frame;
    return desk().openWindow(pid, spec);
  }
  WindowID open(Pid pid, plat::sim::WindowSpec spec) { return desk().openWindow(pid, spec); }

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
