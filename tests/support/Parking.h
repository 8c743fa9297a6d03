#pragma once

#include <gtest/gtest.h>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "platform/Apps.h"
#include "platform/Platform.h"
#include "visibility/WindowVisibility.h"
#include "windows/WindowHelpers.h"

namespace vemble::test {

// Parks a window as window visibility does when a switch takes its workspace off the screen,
// first moving it to `from`, the frame it is to get back.
inline void parkFrom(WindowID wid, Pid owner, const Rect& from) {
  auto app = plat::apps().byPid(owner);
  ASSERT_TRUE(app && app->bundleID) << "no application " << owner;
  for (const plat::AXElement& e : axWindowList(owner)) {
    if (axWindowNumber(e) != wid) continue;
    plat::accessibility().set(e, plat::ax::kSize, from.size());
    plat::accessibility().set(e, plat::ax::kPosition, from.origin());
    WindowVisibility::shared().parkQuickly({WindowEntry{wid, e}}, *app, *app->bundleID);
    ASSERT_TRUE(WindowVisibility::shared().isParked(wid)) << "window " << wid << " not parked";
    return;
  }
  FAIL() << "window " << wid << " is not listed";
}

}  // namespace vemble::test
