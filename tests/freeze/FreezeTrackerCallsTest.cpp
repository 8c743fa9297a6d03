// The window tracker wakes paused applications: on activation, on unhide, before the system
// sleeps, and when the application ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "freeze/FreezeFixture.h"
#include "tracking/WindowTracker.h"

namespace vemble {
namespace {

class FreezeTrackerCallsTest : public test::FreezeFixture {};

TEST_F(FreezeTrackerCallsTest, EachEventWakesThePausedApplication) {
  struct Case {
    const char* what;
    std::function<void(Pid)> event;
    std::string line;         // with "<pid>"
    bool windowless = false;  // out of sight by having no window, not by being hidden
  };
  const Case cases[] = {
      {"activation", [this](Pid pid) { desk().activate(pid); },
       "resumed com.example.big pid <pid> (activated)", true},
      {"unhide", [this](Pid pid) { desk().unhide(pid); },
       "resumed com.example.big pid <pid> (unhidden)"},
      {"sleep", [this](Pid) { desk().willSleep(); },
       "resumed com.example.big pid <pid> (system going to sleep)"},
      {"quit", [this](Pid pid) { desk().quit(pid); },
       "dropped com.example.big pid <pid>: app terminated while paused"},
  };
  desk().setTrusted(true);
  WindowTracker::shared().start();
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pid app = c.windowless ? launchReady("com.example.big") : outOfSight("com.example.big");
    if (c.windowless) {
      wm().assignApp("com.example.big", other());
      setMemory(app, 600);
    }
    Pid shell = child(app, "zsh");
    pauseByPass({"com.example.big"});
    world().log().clear();
    c.event(app);
    advance(0.1);
    std::string line = c.line;
    line.replace(line.find("<pid>"), 5, std::to_string(app));
    EXPECT_EQ(logged(line), 1u);
    EXPECT_FALSE(freezer().isFrozen(app));
    EXPECT_FALSE(stopped(shell));
    if (desk().app(app)) desk().quit(app);
    desk().didWake();
    advance(1);
  }
}

}  // namespace
}  // namespace vemble
