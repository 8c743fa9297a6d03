/*
 * Sends simulated keys, clicks and modifiers through the input chain and checks which events pass,
 * change or are swallowed on the way. Most cases create a program tap on its own thread, feed
 * events through the desktop's input chain, then call advance so that the tap's thread can answer,
 * and only then read the results. Those come from two places: what the callback recorded on
 * arrival, and the world's journal, which holds what the chain did with each event. The last cases
 * build their own World to check how the hotkey thread may and may not wait for the main thread.
 */
#include "platform/sim/InputChain.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Dispatch.h"
#include "platform/EventTaps.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "support/SimTest.h"

namespace vemble {
namespace {

using plat::EvType;
using plat::TapEvent;
using plat::sim::InputChain;

constexpr uint64_t kCmdFlag = 0x100000, kShiftFlag = 0x20000;
// An event mask of the kind plat::maskBit builds: one bit for each event type, combined with OR.
constexpr uint64_t kKeysAndClicks = 0x1C4E;

// A tap of the program's own on a thread with its own run loop, as the hotkey thread has.
struct ProgramTap {
  std::unique_ptr<plat::TapPort> port;
  // Written before the answer is asked for, so an entry shows the event as it arrived, not as the
  // callback changed it.
  std::vector<std::string> seen;  // what the callback saw, and on which thread
  // Says that the attempt to create the tap has run, not that it succeeded: without trust this is
  // true while port is null.
  bool created = false;
};

class InputChainTest : public test::SimTest {
 protected:
  InputChain& input() { return desk().input(); }

  // Starts the thread and creates the tap on it; `answer` decides each event.
  void install(ProgramTap& tap, std::function<bool(TapEvent&)> answer,
               uint64_t mask = kKeysAndClicks) {
    // The tap is captured by reference because the test reads it afterwards; answer and mask are
    // copied because the thread goes on using them after install has returned.
    plat::dispatch().spawnThread("tapper", plat::Qos::UserInteractive, [&tap, answer, mask] {
      std::unique_ptr<plat::RunLoop> loop = plat::dispatch().makeThreadRunLoop("tapper");
      plat::RunLoop* raw = loop.get();
      // Posted before run, so the creation happens as a task of the loop the tap is attached to.
      // The raw pointer stays valid there because the thread's own function holds the loop until
      // run returns.
      loop->post([&tap, answer, mask, raw] {
        tap.port = plat::eventTaps().createHeadTap(
            mask,
            [&tap, answer](TapEvent& e) {
              tap.seen.push_back(InputChain::eventText(e) + " on " +
                                 plat::dispatch().currentQueueLabel());
              return answer(e);
            },
            *raw);
        tap.created = true;
      });
      loop->run();
    });
    // Lets the new thread run up to the creation without moving the virtual clock.
    advance(0);
    // A failed ASSERT leaves only this helper, so the calling test would still go on.
    ASSERT_TRUE(tap.created);
  }
  // Reads the arguments of the journal's input entries with one verb, such as pass, swallow or
  // switcher.
  std::vector<std::string> effects(const std::string& verb) {
    std::vector<std::string> out;
    for (const auto& e : world().journal().matching({"input", verb, ""})) out.push_back(e.args);
    return out;
  }
};

TEST_F(InputChainTest, TheProgramsTapDecidesOnItsOwnThreadAndMayChangeWhatPasses) {
  ProgramTap tap;
  install(tap, [](TapEvent& e) {
    // Key down and key up both carry key 0, so one press of A counts as two swallowed events.
    if (e.key == 0) return false;  // swallows A
    if (e.key == 18) e.key = 79;   // 1 goes on as F18
    return true;
  });
  Pid front = *desk().frontmostPid();
  world().journal().clear();
  input().press(0);
  input().press(18);
  advance(0);
  EXPECT_EQ(tap.seen, (std::vector<std::string>{
                          "keyDown 0 flags=0x0 on tapper", "keyUp 0 flags=0x0 on tapper",
                          "keyDown 18 flags=0x0 on tapper", "keyUp 18 flags=0x0 on tapper"}));
  std::string to = " to=" + std::to_string(front);
  // The tap recorded key 18 and the journal shows 79: the change made through the reference is
  // what reaches the front application.
  EXPECT_EQ(effects("pass"),
            (std::vector<std::string>{"keyDown 79 flags=0x0" + to, "keyUp 79 flags=0x0" + to}));
  EXPECT_EQ(effects("swallow").size(), 2u);
}

TEST_F(InputChainTest, TapsSeeOnlyTheirMaskAndTheHeadComesFirst) {
  ProgramTap tap;
  install(
      tap, [](TapEvent&) { return true; }, plat::maskBit(EvType::KeyDown));
  std::vector<std::string> toolSaw;
  // A tool inserted later goes ahead of the program; it swallows Caps Lock and listens to keys.
  input().addTap({.pid = 4242,
                  .mask = plat::maskBit(EvType::FlagsChanged) | plat::maskBit(EvType::KeyDown),
                  .filter = [&toolSaw](TapEvent& e) {
                    toolSaw.push_back(InputChain::eventText(e));
                    return e.type != EvType::FlagsChanged;
                  }});
  // Swallowing the Caps Lock event does not undo the lock: the next key still carries 0x10000 in
  // its flags.
  input().capsLock();
  input().press(4);
  input().leftDown({10, 10});
  advance(0);
  EXPECT_EQ(toolSaw,
            (std::vector<std::string>{"flagsChanged 57 flags=0x10000", "keyDown 4 flags=0x10000"}));
  // The key up and the click are in neither mask, so each tap's record has no trace of them.
  EXPECT_EQ(tap.seen, (std::vector<std::string>{"keyDown 4 flags=0x10000 on tapper"}));
  auto list = plat::eventTaps().list(128);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].tappingPid, 4242);
  EXPECT_EQ((*list)[1].tappingPid, desk().selfPid());
  // The argument is an upper limit: two taps exist, but one is returned.
  EXPECT_EQ(plat::eventTaps().list(1)->size(), 1u);
  input().setTapListFails(true);
  EXPECT_FALSE(plat::eventTaps().list(128));
}

TEST_F(InputChainTest, NoTapWithoutTrust) {
  desk().setTrusted(false);
  ProgramTap tap;
  // This callback would swallow everything, so the two passed events below prove that it was never
  // attached.
  install(tap, [](TapEvent&) { return false; });
  EXPECT_FALSE(tap.port);
  input().press(0);
  advance(0);
  EXPECT_EQ(effects("pass").size(), 2u);
}

TEST_F(InputChainTest, ASlowCallbackLosesItsTapAndTheEventGoesOnUnchanged) {
  ProgramTap tap;
  install(tap, [](TapEvent& e) {
    if (e.type == EvType::KeyDown) {
      e.key = 79;
      // Sleeps on the virtual clock past the time the chain allows. Both the new key and the false
      // returned afterwards come too late to count: key 0 passes and nothing is swallowed.
      plat::dispatch().sleep(1.5);
      return false;
    }
    return true;
  });
  world().journal().clear();
  input().keyDown(0);
  // Two seconds cover the whole 1.5 second sleep, so the late answer has been given by the time
  // the checks run.
  advance(2);
  EXPECT_FALSE(tap.port->enabled());
  ASSERT_EQ(effects("pass").size(), 1u);
  EXPECT_EQ(effects("pass")[0].rfind("keyDown 0 ", 0), 0u);
  EXPECT_TRUE(effects("swallow").empty());
  // The callback got the notice; a disabled tap sees nothing until it is enabled again.
  ASSERT_EQ(tap.seen.size(), 2u);
  // The first entry is the key down, recorded before the sleep; the notice reaches the same
  // callback as an event of its own type.
  EXPECT_EQ(tap.seen[1].rfind("tapDisabledByTimeout", 0), 0u);
  input().keyUp(0);
  advance(0);
  EXPECT_EQ(tap.seen.size(), 2u);
}

TEST_F(InputChainTest, UserInputDisablesWithOrWithoutTheNotice) {
  ProgramTap tap;
  install(tap, [](TapEvent&) { return true; });
  input().disableProgramTaps(EvType::TapDisabledUser, true);
  advance(0);
  ASSERT_EQ(tap.seen.size(), 1u);
  EXPECT_EQ(tap.seen[0].rfind("tapDisabledByUserInput", 0), 0u);
  EXPECT_EQ(input().enabledProgramTaps(), 0u);
  // The tap has to be enabled again, or the second disabling would have nothing to turn off. With
  // false no notice is sent, so the count of seen events stays at one.
  tap.port->setEnabled(true);
  input().disableProgramTaps(EvType::TapDisabledUser, false);
  advance(0);
  EXPECT_EQ(tap.seen.size(), 1u);
  // Invalidating removes the tap from the chain altogether, while a disabled one is still there
  // and can be enabled again.
  tap.port->invalidate();
  EXPECT_EQ(input().programTaps(), 0u);
}

TEST_F(InputChainTest, PostedEventsComeBackThroughEveryTapWithThePostersPid) {
  ProgramTap tap;
  install(tap, [](TapEvent&) { return true; });
  plat::dispatch().global(plat::Qos::Default).async([] {
    plat::eventTaps().postHID(48, true, kCmdFlag);
    plat::eventTaps().postHID(48, false, kCmdFlag);
  });
  advance(0);
  std::string from = " from=" + std::to_string(desk().selfPid());
  EXPECT_EQ(tap.seen, (std::vector<std::string>{"keyDown 48 flags=0x100000" + from + " on tapper",
                                                "keyUp 48 flags=0x100000" + from + " on tapper"}));
  // The poster's pid is the first argument, so an event can be made to come from another process.
  input().post(777, TapEvent{EvType::KeyDown, 53, 0, false, {}, 0});
  advance(0);
  EXPECT_EQ(tap.seen.back(), "keyDown 53 flags=0x0 from=777 on tapper");
}

TEST_F(InputChainTest, CommandTabThatPassesDrivesTheSystemSwitcher) {
  Pid a = launchReady("com.example.A");
  Pid b = launchReady("com.example.B");
  Pid c = launchReady("com.example.C");
  desk().activate(a);
  desk().activate(b);
  desk().activate(c);  // order: C, B, A
  input().modifierDown(kCmdFlag);
  // The first Tab already selects B, the application behind the front one; the next goes on to A.
  // With Shift held the step goes back to B, and without it on to A again, which releasing Command
  // then chooses.
  input().press(48);
  EXPECT_TRUE(input().switcherShown());
  input().press(48);
  input().modifierDown(kShiftFlag);
  input().press(48);
  input().modifierUp(kShiftFlag);
  input().press(48);  // B, A, B, A
  input().modifierUp(kCmdFlag);
  advance(0);
  EXPECT_FALSE(input().switcherShown());
  EXPECT_EQ(desk().frontmostPid(), a);
  EXPECT_EQ(
      effects("switcher"),
      (std::vector<std::string>{"show pid=" + std::to_string(b), "step pid=" + std::to_string(a),
                                "step pid=" + std::to_string(b), "step pid=" + std::to_string(a),
                                "choose pid=" + std::to_string(a)}));
  input().modifierDown(kCmdFlag);
  input().press(48);
  input().press(53);
  // After Escape has cancelled the switcher, releasing Command chooses nothing: cancel stays the
  // last entry and A stays in front.
  input().modifierUp(kCmdFlag);
  advance(0);
  EXPECT_EQ(effects("switcher").back(), "cancel");
  EXPECT_EQ(desk().frontmostPid(), a);
}

TEST_F(InputChainTest, CapsLockTogglesTheLockAndModifiersReachTheHidState) {
  EXPECT_FALSE(plat::capsLock().isOn());
  input().capsLock();
  EXPECT_TRUE(plat::capsLock().isOn());
  input().modifierDown(kCmdFlag);
  EXPECT_EQ(plat::eventTaps().hidFlags(), kCmdFlag | 0x10000);
  // Turning the lock off clears only its own bit; Command stays held until it is released below,
  // and then the flags are zero.
  EXPECT_TRUE(plat::capsLock().set(false));
  EXPECT_FALSE(plat::capsLock().isOn());
  input().modifierUp(kCmdFlag);
  EXPECT_EQ(plat::eventTaps().hidFlags(), 0u);
  EXPECT_TRUE(plat::capsLock().set(true));
  EXPECT_TRUE(plat::capsLock().isOn());
  // A refused change returns false and leaves the lock as it was.
  input().setCapsLockRefuses(true);
  EXPECT_FALSE(plat::capsLock().set(false));
  EXPECT_TRUE(plat::capsLock().isOn());
}

TEST(InputChainFaults, TheHotkeyThreadNeverWaitsForTheMainThread) {
  struct Case {
    const char* what;
    std::function<void()> provoke;
    std::string reported;
  } cases[] = {
      {"a sync onto the main loop",
       [] {
         plat::sim::World w;
         // The thread's name matters here, since the expected report quotes it.
         plat::dispatch().spawnThread("com.vemble.hotkeys", plat::Qos::UserInteractive,
                                      [] { plat::mainLoop().sync([] {}); });
         w.advance(1);
       },
       "'com.vemble.hotkeys' waits for the main thread: a sync"},
      {"a lock the waiting main thread holds",
       [] {
         plat::sim::World w;
         plat::Mutex lock("HotkeyManager.lock");
         plat::dispatch().spawnThread("com.vemble.hotkeys", plat::Qos::UserInteractive, [&lock] {
           plat::dispatch().sleep(0.5);
           plat::LockGuard g(lock);
         });
         plat::LockGuard g(lock);
         // At 0.5 seconds the thread wants the lock while the main thread sleeps until 2 with it
         // held, which is reported as a fault.
         plat::dispatch().sleep(2);  // the main thread waits while it holds the lock
       },
       "lock 'HotkeyManager.lock' is held by the main thread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, so that the single report expected below belongs to this case
    // alone.
    test::FaultCapture capture;
    bool left = false;
    try {
      c.provoke();
    } catch (const plat::sim::Fault&) {
      // The fault has to reach the main thread too, and unwinding through provoke ends that case's
      // World before the next one starts.
      left = true;
    }
    EXPECT_TRUE(left);
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_NE(capture.reports()[0].find(c.reported), std::string::npos) << capture.reports()[0];
  }
}

TEST(InputChainLocks, AMainThreadThatOnlyHoldsTheLockBrieflyIsWaitedFor) {
  plat::sim::World w;
  plat::Mutex lock("HotkeyManager.lock");
  bool done = false;
  plat::dispatch().spawnThread("com.vemble.hotkeys", plat::Qos::UserInteractive, [&] {
    plat::LockGuard g(lock);
    done = true;
  });
  { plat::LockGuard g(lock); }
  // The main thread has let go of the lock before it waits here, so the hotkey thread can take it
  // and no fault is raised.
  w.advance(0.1);
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace vemble
