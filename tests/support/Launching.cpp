// Applications and windows on the simulated desktop, launched the way every suite needs them: at
// once, finished launching, or finished with a given set of windows open.

#include <utility>

#include "support/SimTest.h"

namespace vemble::test {

plat::sim::AppSpec SimTest::appSpec(const std::string& bundleID, plat::sim::AppProfile profile) {
  plat::sim::AppSpec spec;
  spec.bundleID = bundleID;
  spec.name = bundleID.substr(bundleID.rfind('.') + 1);
  spec.profile = profile;
  return spec;
}

plat::sim::WindowSpec SimTest::windowSpec(const std::string& title, Rect frame) {
  plat::sim::WindowSpec spec;
  spec.title = title;
  spec.frame = frame;
  return spec;
}

Pid SimTest::launch(const std::string& bundleID, plat::sim::AppProfile profile) {
  return desk().launch(appSpec(bundleID, profile));
}

Pid SimTest::launchReady(const std::string& bundleID, plat::sim::AppProfile profile) {
  return launchReady(appSpec(bundleID, profile));
}

Pid SimTest::launchReady(plat::sim::AppSpec spec) {
  const size_t windows = spec.windows.size();
  // Exactly the launch's own delays: a test's later times stay where it expects them.
  const double until =
      spec.didLaunchAfter + spec.finishedLaunchingAfter + (windows > 0 ? spec.windowsAfter : 0);
  Pid pid = desk().launch(std::move(spec));
  advance(until);
  const plat::sim::SimApp* app = desk().app(pid);
  EXPECT_TRUE(app && app->finishedLaunching) << "application " << pid << " is still launching";
  EXPECT_GE(desk().windowsOf(pid).size(), windows) << "application " << pid << "'s windows";
  return pid;
}

WindowID SimTest::open(Pid pid, const std::string& title, Rect frame) {
  return open(pid, windowSpec(title, frame));
}

WindowID SimTest::open(Pid pid, const plat::sim::WindowSpec& spec) {
  return desk().openWindow(pid, spec);
}

SimTest::Launched SimTest::launchWith(plat::sim::AppSpec spec,
                                      const std::vector<plat::sim::WindowSpec>& windows) {
  Launched app;
  app.pid = launchReady(std::move(spec));
  for (const plat::sim::WindowSpec& w : windows) app.windows.push_back(open(app.pid, w));
  advance(0);
  return app;
}

}  // namespace vemble::test
