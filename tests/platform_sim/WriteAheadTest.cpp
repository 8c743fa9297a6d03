// The desktop's write-ahead checks of the program (a park, a hide or a stop before the record that
// undoes it fails the test), and the program's crash and relaunch on the same desktop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Value.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/Services.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "support/SimTest.h"

namespace vemble {
namespace {

using plat::sim::World;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Goes through the program's own defaults, so the record gets there the way the program would
// write it. The value is stored as bytes, not as a string.
void storeJson(const std::string& key, const std::string& text) {
  plat::defaults().set(key, Bytes(text.begin(), text.end()));
}

// A fresh world with one application and its window element; `provoke` acts as the program.
struct Case {
  const char* name;
  // Receives the world, the application's pid, its window's ID and the accessibility element of
  // that window. A fault may leave it as an exception, so statements after the faulting call do
  // not run.
  std::function<void(World&, Pid, WindowID, const plat::AXElement&)> provoke;
  std::string reported;  // empty: no fault
};

// Builds a new world for the case, so no record, parked window or stopped process carries over to
// the next one, then compares what was thrown and what was reported with the expectation.
void run(const Case& c) {
  SCOPED_TRACE(c.name);
  // Declared outside the block of the world, so it also holds what is reported while the world is
  // torn down. The reports are examined only after that.
  test::FaultCapture capture;
  bool faulted = false;
  {
    World w;
    plat::sim::AppSpec spec;
    spec.bundleID = "com.example.a";
    Pid pid = w.desktop().launch(spec);
    w.advance(0);
    WindowID wid = w.desktop().openWindow(pid, plat::sim::WindowSpec{});
    w.advance(0);
    plat::AXElement element;
    auto list = plat::accessibility().copy(plat::accessibility().application(pid), "AXWindows");
    // Both std::get and at throw if the application gives no list of windows or an empty one, so a
    // broken setup cannot pass for a case without a fault.
    element = std::get<std::vector<plat::AXElement>>(list.value).at(0);
    try {
      c.provoke(w, pid, wid, element);
    } catch (const plat::sim::Fault&) {
      faulted = true;
    }
  }
  // A fault must show twice: as an exception that reaches this function and as a captured report.
  // An empty expected text demands neither.
  EXPECT_EQ(faulted, !c.reported.empty());
  if (c.reported.empty()) {
    // The streamed part is evaluated only when the check fails, which means that there is a first
    // report, so at(0) is not reached on an empty list.
    EXPECT_TRUE(capture.reports().empty()) << capture.reports().at(0);
  } else {
    // Exactly one report is allowed. The assertion must stop the function here, since the next
    // line takes the first element.
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_THAT(capture.reports()[0], HasSubstr(c.reported));
  }
}

TEST(WriteAheadTest, AParkHideOrStopBeforeItsRecordFailsTheTest) {
  // The move to (1439, 899) is what the checks take for a park. A later row moves the same window
  // to (1000, 500), which is outside the park zone and needs no record.
  auto park = [](const plat::AXElement& e) {
    plat::accessibility().set(e, plat::ax::kPosition, Point{1439, 899});
  };
  const Case cases[] = {
      {"a park without a record", [&](World&, Pid, WindowID, const plat::AXElement& e) { park(e); },
       "reached the park zone before \"recoveryStateV2\" listed it"},
      {"a park from a queue, without a record",
       [&](World& w, Pid, WindowID, const plat::AXElement& e) {
         auto q = plat::dispatch().serial("com.vemble.ax.test", plat::Qos::UserInteractive);
         // The job may run after this call returns, so it holds copies of the element and of the
         // lambda. Its fault still has to come out on the test's thread to be caught in run.
         q->async([e, park] { park(e); });
         w.advance(1);
       },
       "reached the park zone before \"recoveryStateV2\" listed it"},
      {"a park after its record",
       [&](World&, Pid pid, WindowID wid, const plat::AXElement& e) {
         // The record must be stored before the move, as the check happens at the move itself. The
         // bundle ID "a" is not that of the launched application, and the case still expects no
         // fault.
         storeJson("recoveryStateV2",
                   R"({"parked":[{"windowID":)" + std::to_string(wid) + R"(,"pid":)" +
                       std::to_string(pid) +
                       R"(,"bundleID":"a","title":"A","frame":[[0,0],[1,1]]}],"hiddenApps":[]})");
         park(e);
       },
       ""},
      {"a move that does not reach the park zone",
       [](World&, Pid, WindowID, const plat::AXElement& e) {
         plat::accessibility().set(e, plat::ax::kPosition, Point{1000, 500});
       },
       ""},
      {"with the check of parks off",
       [&](World& w, Pid, WindowID, const plat::AXElement& e) {
         // Set on this case's own world, so the checks stay on for the other rows.
         w.writeAheadChecks().parks = false;
         park(e);
       },
       ""},
      {"a hide without a record",
       [](World&, Pid pid, WindowID, const plat::AXElement&) { plat::apps().hide(pid); },
       "the program hid pid"},
      {"a hide after its record",
       [](World&, Pid pid, WindowID, const plat::AXElement&) {
         storeJson("recoveryStateV2", R"({"parked":[],"hiddenApps":[{"pid":)" +
                                          std::to_string(pid) + R"(,"bundleID":"a"}]})");
         plat::apps().hide(pid);
       },
       ""},
      {"a stop without a record",
       [](World&, Pid pid, WindowID, const plat::AXElement&) {
         // The start time comes from the process table at this moment, so the signal names the
         // process that runs under this pid now.
         plat::processTable().signalIfSame(pid, plat::processTable().info(pid)->start,
                                           plat::Sig::Stop, nullptr);
       },
       "SIGSTOP reached pid"},
      {"a stop after its record",
       [](World&, Pid pid, WindowID, const plat::AXElement&) {
         // A stop is looked up in another record than parks and hides: "frozenV1" holds a list of
         // applications, each with the processes stopped for it.
         storeJson("frozenV1", R"([{"pid":)" + std::to_string(pid) +
                                   R"(,"bundleID":"a","procs":[{"pid":)" + std::to_string(pid) +
                                   R"(,"sec":0,"usec":0}]}])");
         plat::processTable().signalIfSame(pid, plat::processTable().info(pid)->start,
                                           plat::Sig::Stop, nullptr);
       },
       ""},
  };
  for (const Case& c : cases) run(c);
}

// The checks read the record as it is at each check, whichever way it changed since the last one.
TEST(WriteAheadTest, EachCheckReadsTheRecordAsItIsNow) {
  auto park = [](const plat::AXElement& e) {
    plat::accessibility().set(e, plat::ax::kPosition, Point{1439, 899});
  };
  auto unpark = [](const plat::AXElement& e) {
    plat::accessibility().set(e, plat::ax::kPosition, Point{1000, 500});
  };
  // Builds a record that lists the given windows and applications. A comma is added unless the
  // text still ends in "[", so two windows give "[{...},{...}]" and an empty list gives "[]".
  auto recovery = [](std::vector<WindowID> parked, std::vector<Pid> hidden) {
    std::string text = R"({"parked":[)";
    for (WindowID wid : parked)
      text += (text.back() == '[' ? "" : ",") + std::string(R"({"windowID":)") +
              std::to_string(wid) + R"(,"pid":1,"bundleID":"a","title":"A","frame":[[0,0],[1,1]]})";
    text += R"(],"hiddenApps":[)";
    for (Pid pid : hidden)
      text += (text.back() == '[' ? "" : ",") + std::string(R"({"pid":)") + std::to_string(pid) +
              R"(,"bundleID":"a"})";
    return text + "]}";
  };
  // The pids go into the "procs" of one application entry whose own pid is 1. With no pids the
  // entry remains and its "procs" is empty, so the record exists but lists no process.
  auto frozen = [](std::vector<Pid> pids) {
    std::string text = R"([{"pid":1,"bundleID":"a","procs":[)";
    for (Pid pid : pids)
      text += (text.back() == '[' ? "" : ",") + std::string(R"({"pid":)") + std::to_string(pid) +
              R"(,"sec":0,"usec":0})";
    return text + "]}]";
  };
  auto signal = [](Pid pid, plat::Sig sig) {
    plat::processTable().signalIfSame(pid, plat::processTable().info(pid)->start, sig, nullptr);
  };
  const std::string unlisted = "reached the park zone before \"recoveryStateV2\" listed it";
  const Case cases[] = {
      {"a park after its record was rewritten without it",
       [&](World&, Pid, WindowID wid, const plat::AXElement& e) {
         storeJson("recoveryStateV2", recovery({wid}, {}));
         // This first park is allowed and makes the check read the record that lists the window.
         // Moving the window back makes the second park a new arrival in the zone. If the check
         // still used its first reading, the second park would pass and the case would fail.
         park(e);
         unpark(e);
         storeJson("recoveryStateV2", recovery({}, {}));
         park(e);
       },
       unlisted},
      {"a park after its record was removed",
       [&](World&, Pid, WindowID wid, const plat::AXElement& e) {
         storeJson("recoveryStateV2", recovery({wid}, {}));
         park(e);
         unpark(e);
         plat::defaults().remove("recoveryStateV2");
         park(e);
       },
       unlisted},
      {"a park after the domain was replaced",
       [&](World&, Pid, WindowID wid, const plat::AXElement& e) {
         storeJson("recoveryStateV2", recovery({wid}, {}));
         park(e);
         unpark(e);
         // Empties the whole domain without naming the key, so a check that noticed only changes
         // to its own key would miss this.
         plat::defaults().replacePersistentDomain({});
         park(e);
       },
       unlisted},
      {"a park after the record the last check read was rewritten with it",
       [&](World&, Pid pid, WindowID wid, const plat::AXElement& e) {
         // The opposite direction: the hide makes the check read a record without the window, and
         // the park must then find the window in the rewritten one. An old reading would report a
         // fault where none is due.
         storeJson("recoveryStateV2", recovery({}, {pid}));
         plat::apps().hide(pid);
         storeJson("recoveryStateV2", recovery({wid}, {pid}));
         park(e);
       },
       ""},
      {"a park after an argument's record was edited in place",
       [&](World& w, Pid, WindowID wid, const plat::AXElement& e) {
         const std::string listed = recovery({wid}, {}), empty = recovery({}, {});
         // The record is placed among the arguments, past the plat::defaults() calls of the other
         // rows, and is then overwritten there. The check has to look at the value itself to see
         // the change.
         w.defaults().arguments().set("recoveryStateV2", Bytes(listed.begin(), listed.end()));
         park(e);
         unpark(e);
         w.defaults().arguments().set("recoveryStateV2", Bytes(empty.begin(), empty.end()));
         park(e);
       },
       unlisted},
      {"a hide after its record was rewritten without it",
       [&](World&, Pid pid, WindowID, const plat::AXElement&) {
         storeJson("recoveryStateV2", recovery({}, {pid}));
         plat::apps().hide(pid);
         // The application must be visible again, or the second hide would have nothing to hide.
         plat::apps().unhide(pid);
         storeJson("recoveryStateV2", recovery({}, {}));
         plat::apps().hide(pid);
       },
       "the program hid pid"},
      {"a stop after its record was rewritten without it",
       [&](World&, Pid pid, WindowID, const plat::AXElement&) {
         storeJson("frozenV1", frozen({pid}));
         signal(pid, plat::Sig::Stop);
         // The process is continued first, so that the second Stop stops a running process again.
         signal(pid, plat::Sig::Cont);
         storeJson("frozenV1", frozen({}));
         signal(pid, plat::Sig::Stop);
       },
       "SIGSTOP reached pid"},
  };
  for (const Case& c : cases) run(c);
}

// A service of the program that counts its own destruction.
struct Probe {
  // Shared by all instances, so a test has to set it to 0 before it counts.
  static inline int destroyed = 0;
  ~Probe() { ++destroyed; }
};

class CrashTest : public test::SimTest {};

TEST_F(CrashTest, ACrashEndsEveryThreadOfTheProgramAtThatInstant) {
  Pid pid = desk().launch(appSpec("com.example.a"));
  advance(0);
  std::vector<std::string> done;
  // The program: a queue job that makes two effects, a delayed main-queue closure and a service.
  plat::services().get<Probe>();
  Probe::destroyed = 0;
  // Due at 5 seconds, well inside the advance(10) after the relaunch, so it would show up in
  // "done" if it outlived the crash.
  plat::mainLoop().postAfter(5, [&] { done.push_back("delayed closure"); });
  // The hook runs before the effect is made. Crashing at "second=" therefore keeps the first value
  // and loses the second, which puts the crash exactly between the two effects of the job.
  world().journal().beforeEffect("defaults", "set", [&](const plat::sim::Effect& e) {
    if (e.args.starts_with("second=")) world().crashProgram();
    return std::string();
  });
  auto queue = plat::dispatch().serial("com.vemble.worker", plat::Qos::Default);
  auto group = std::make_shared<plat::Group>();
  bool crashed = false;
  // Under an exploring seed the job may run at the queueing already: the main thread then leaves
  // from there.
  try {
    queue->async(*group, [&] {
      plat::defaults().set("first", 1);
      plat::defaults().set("second", 2);
      done.push_back("after the crash");
    });
    // The main thread is waiting here when the job crashes the program. It must not wait out its
    // second: the crash leaves the wait as a ProgramCrash exception.
    group->waitUntil(now() + 1);
  } catch (const plat::sim::ProgramCrash&) {
    crashed = true;
  }
  EXPECT_TRUE(crashed);
  // What the program stored before the crash stays on the desktop for the next run. The int comes
  // back as an int64_t.
  EXPECT_EQ(stored("first"), Value(int64_t{1}));
  EXPECT_EQ(stored("second"), std::nullopt);

  bool launched = false;
  world().setLauncher([&] { launched = true; });
  world().launchProgram();
  EXPECT_TRUE(launched);
  // The service of the old run has been destroyed exactly once, and the new run starts without
  // one.
  EXPECT_EQ(Probe::destroyed, 1);
  EXPECT_EQ(plat::services().find<Probe>(), nullptr);
  advance(10);
  EXPECT_TRUE(done.empty());
  EXPECT_TRUE(desk().app(pid));  // the desktop and its applications stay
  // The new program's queues work.
  auto again = plat::dispatch().serial("com.vemble.worker", plat::Qos::Default);
  // The same label as before the crash is used on purpose: the old queue's unfinished job must
  // neither block the new queue nor run on it.
  again->async([&] { done.push_back("new run"); });
  advance(0);
  EXPECT_THAT(done, ElementsAre("new run"));
  EXPECT_THAT(world().journal().matching({"world", "", ""}).size(), 2u);
}

TEST_F(CrashTest, ACrashFromTheTestEndsTheProgramAtOnce) {
  std::vector<std::string> done;
  // The loop is not run between this post and the crash, so the closure is still waiting when the
  // program ends.
  plat::mainLoop().post([&] { done.push_back("posted"); });
  auto queue = plat::dispatch().serial("com.vemble.sleeper", plat::Qos::Default);
  queue->async([&] {
    // Whether or not the job has started by the time of the crash, this sleep keeps it from
    // reaching the next line before then.
    plat::dispatch().sleep(1);
    done.push_back("woke");
  });
  world().crashProgram();
  // Two seconds go past the end of the one-second sleep, so a worker that survived would have
  // woken and left its entry.
  advance(2);
  EXPECT_TRUE(done.empty());
}

}  // namespace
}  // namespace vemble
