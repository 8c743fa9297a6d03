#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/Screens.h"
#include "platform/WindowServer.h"
#include "platform/sim/Desktop.h"
#include "support/SimTest.h"

namespace vemble::test {

// The simulated desktop seen the way the program sees it: through the platform families. These
// tests park, hide and stop as a program that keeps no records would, so the write-ahead checks
// are off (WriteAheadTest covers them).
class DesktopTest : public SimTest {
 protected:
  DesktopTest() { world().writeAheadChecks() = {false, false, false}; }
  plat::WindowServer& ws() { return plat::windowServer(); }
  plat::Apps& apps() { return plat::apps(); }

  std::optional<plat::WinDesc> describe(WindowID id) {
    auto d = ws().describe(std::vector<WindowID>{id});
    if (!d || d->empty()) return std::nullopt;
    return d->front();
  }
  // The window list (which must not fail), as a value.
  std::vector<plat::WinDesc> windowList(uint32_t options) { return ws().list(options).value(); }
  std::vector<WindowID> listed(uint32_t options) {
    std::vector<WindowID> out;
    for (auto& d : windowList(options)) out.push_back(*d.number);
    return out;
  }
  std::vector<plat::AXElement> axList(Pid pid, std::string_view attribute = plat::ax::kWindows) {
    auto r = ax().copy(ax().application(pid), attribute);
    if (!r.ok()) return {};
    return std::get<std::vector<plat::AXElement>>(r.value);
  }
  // The window's Accessibility element, found through its application's window list.
  plat::AXElement element(Pid pid, WindowID id) {
    for (auto& e : axList(pid))
      if (auto n = ax().windowNumber(e); n.ok() && n.value == id) return e;
    ADD_FAILURE() << "window " << id << " is not in the Accessibility list of " << pid;
    return {};
  }
  std::optional<Rect> axFrame(const plat::AXElement& e) {
    auto p = ax().copy(e, plat::ax::kPosition);
    auto s = ax().copy(e, plat::ax::kSize);
    if (!p.ok() || !s.ok()) return std::nullopt;
    auto pt = std::get<Point>(p.value);
    auto sz = std::get<Size>(s.value);
    return Rect{pt.x, pt.y, sz.w, sz.h};
  }

  void stop(Pid pid, bool stopped) {
    auto& table = plat::processTable();
    auto info = table.info(pid);
    ASSERT_TRUE(info);
    ASSERT_EQ(
        table.signalIfSame(pid, info->start, stopped ? plat::Sig::Stop : plat::Sig::Cont, nullptr),
        plat::SendResult::Sent);
  }
};

}  // namespace vemble::test
