// The per-process Accessibility queues and the fan-out with its budget: answers in time are
// returned, late ones reach the main queue or are dropped, and the main thread never waits past
// the budget for an application that does not answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "visibility/VisibilityFanOut.h"
#include "visibility/VisibilityFixture.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using Job = WindowVisibility::Job<std::string>;

class FanOutTest : public test::VisibilityTest {
 protected:
  // A job that takes `seconds` on its queue and answers `answer`.
  static Job slow(Pid pid, double seconds, std::string answer) {
    return {pid, [seconds, answer] {
              plat::dispatch().sleep(seconds);
              return answer;
            }};
  }
};

TEST_F(FanOutTest, NoJobsAnswerAtOnceWithoutAQueue) {
  const double t0 = now();
  auto out = vis().perApp<std::string>({}, "read", 0.5, nullptr, nullptr);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(since(t0), 0);
  EXPECT_EQ(vis().axQueueCount(), 0u);
}

TEST_F(FanOutTest, ALateAnswerReachesTheMainQueueAndIsNotReturned) {
  std::vector<std::string> late;
  std::vector<std::string> where;
  const double t0 = now();
  auto out = vis().perApp<std::string>({slow(501, 0.01, "quick"), slow(502, 0.3, "slow")}, "moves",
                                       0.08, nullptr, [&](Pid pid, std::string answer) {
                                         late.push_back(std::to_string(pid) + " " + answer);
                                         where.push_back(plat::dispatch().currentQueueLabel());
                                       });
  EXPECT_EQ(since(t0), 0.08);  // the main thread waits the budget, not the slow job
  EXPECT_THAT(out, ElementsAre(std::pair<const Pid, std::string>{501, "quick"}));
  EXPECT_TRUE(late.empty());
  advance(0.3);
  EXPECT_THAT(late, ElementsAre("502 slow"));
  EXPECT_THAT(where, ElementsAre("main"));
  ASSERT_TRUE(vis().hasAxQueue(502));
  EXPECT_EQ(vis().axQueue(502)->label(), "com.vemble.ax.502");
  EXPECT_EQ(logged("timed out"), 0u);  // a late handler takes the place of the line
}

TEST_F(FanOutTest, WithoutALateHandlerLateAnswersAreDroppedAndTheStepLoggedOnce) {
  auto out = vis().perApp<std::string>({slow(501, 0.7, "a"), slow(502, 0.9, "b")}, "read", 0.5,
                                       nullptr, nullptr);
  EXPECT_TRUE(out.empty());
  advance(1);
  EXPECT_THAT(lines("timed out"), ElementsAre("applyLayout: read timed out for some apps"));
  EXPECT_EQ(world().log().find("Visibility", "timed out").at(0).level, plat::Level::Error);
}

TEST_F(FanOutTest, MeanwhileRunsBetweenSlicesUntilTheJobsAreDone) {
  int calls = 0;
  const double t0 = now();
  auto out = vis().perApp<std::string>(
      {slow(501, 0.009, "a")}, "moves", 0.5, [&] { ++calls; }, nullptr);
  EXPECT_THAT(out, ElementsAre(std::pair<const Pid, std::string>{501, "a"}));
  EXPECT_EQ(since(t0), 0.009);
  EXPECT_EQ(calls, 4);  // after the slices ending at 2, 4, 6 and 8 ms
  EXPECT_EQ(logged("timed out"), 0u);

  // A budget over before the wait starts: no call at all, what is there already is returned.
  calls = 0;
  out = vis().perApp<std::string>(
      {{501, [] { return std::string("b"); }}}, "moves", 0, [&] { ++calls; }, nullptr);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(logged("moves timed out"), 1u);
}

TEST_F(FanOutTest, JobsOfOneProcessRunInTheOrderQueued) {
  std::vector<std::string> ran;
  auto record = [&](std::string what) {
    return Job{501, [&ran, what] {
                 ran.push_back(what);
                 plat::dispatch().sleep(0.2);
                 return what;
               }};
  };
  vis().perApp<std::string>({record("first")}, "read", 0.05, nullptr, [](Pid, std::string) {});
  vis().perApp<std::string>({record("second"),
                             {502,
                              [&ran] {
                                ran.push_back("other app");
                                return std::string();
                              }}},
                            "moves", 0.05, nullptr, [](Pid, std::string) {});
  advance(1);
  // The other application did not wait behind the first one's job.
  EXPECT_THAT(ran, ElementsAre("first", "other app", "second"));
}

TEST_F(FanOutTest, AHungApplicationCostsTheMainThreadOnlyTheBudget) {
  Launched hung = app("com.example.hung", {"Hung"});
  Launched fine = app("com.example.fine", {"Fine"});
  std::vector<WindowVisibility::Job<std::optional<WindowVisibility::WindowState>>> jobs;
  for (const Launched* a : {&hung, &fine}) {
    plat::AXElement e = element(a->windows[0]);
    jobs.emplace_back(a->pid, [e] { return WindowVisibility::readState(e); });
  }
  desk().profile(hung.pid).hung = true;
  const double t0 = now();
  auto out = vis().perApp<std::optional<WindowVisibility::WindowState>>(std::move(jobs), "read",
                                                                        0.5, nullptr, nullptr);
  EXPECT_EQ(since(t0), 0.5);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(out.at(fine.pid));
  EXPECT_EQ(out.at(fine.pid)->frame, frame(fine.windows[0]));
  EXPECT_EQ(out.at(fine.pid)->title, "Fine");
  EXPECT_FALSE(out.at(fine.pid)->minimized);
  EXPECT_EQ(logged("read timed out"), 1u);
}

TEST_F(FanOutTest, AWindowStateIsReadInOneCall) {
  Launched a = app("com.example.a", {"Doc"});
  desk().minimise(a.windows[0]);
  plat::AXElement e = element(a.windows[0]);
  world().journal().clear();
  auto state = WindowVisibility::readState(e);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->frame, frame(a.windows[0]));
  EXPECT_TRUE(state->minimized);
  EXPECT_FALSE(state->fullScreen);
  EXPECT_EQ(state->title, "Doc");
  EXPECT_EQ(effects("ax", "copyMany", "AXPosition,AXSize,AXMinimized,AXFullScreen,AXTitle"), 1u);
  EXPECT_EQ(world().journal().all().size(), 1u);
  desk().closeWindow(a.windows[0]);
  EXPECT_FALSE(WindowVisibility::readState(e));
}

}  // namespace
}  // namespace vemble
