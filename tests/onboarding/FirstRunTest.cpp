// First-run milestones on the simulated desktop: the one-time decision, the upload and its
// answers, de-duplication, the capped wait of the quit, and callers on other threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/Json.h"
#include "base/Value.h"
#include "onboarding/FirstRun.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "platform/Web.h"
#include "platform/sim/World.h"
#include "services/Updates.h"
#include "support/SimTest.h"

namespace vemble::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the milestone reporter on a simulated desktop whose clock, defaults, HTTP server and
// journal the tests control. The fixture installs version 2.4 of the program, stores a server
// address and makes the server answer 200. A test that expects uploads calls fresh before its
// first reach, then moves the clock so that replies can arrive. Results are read from three
// places: the requests made, the stored list of accepted milestones and the log.
constexpr const char* kBase = "https://milestones.example.com/api";

class FirstRunTest : public SimTest {
 protected:
  // The version set here is the one the upload body must carry as v. Replies take 0.05 s by
  // default, so a milestone counts as accepted only after the clock has moved.
  FirstRunTest() {
    plat::sim::AppSpec self = appSpec(plat::apps().self().bundleID());
    self.bundlePath = plat::apps().self().bundlePath();
    self.infoPlist.set("CFBundleShortVersionString", "2.4");
    desk().installApp(self);
    world().defaults().seed(std::string(FirstRun::kServerKey), kBase);
    answer(200);
  }
  // The server answers every upload with `status` after `latency`; none: it never answers.
  void answer(std::optional<int> status, double latency = 0.05) {
    // The handler runs long after this call has returned, so it keeps its own copy of status.
    world().http().setHandler(
        [status](const plat::HttpRequest&) -> std::optional<plat::HttpReply> {
          if (!status) return std::nullopt;
          return plat::HttpReply{*status, ""};
        },
        latency);
  }
  const std::vector<plat::HttpRequest>& requests() { return world().http().requests(); }
  std::vector<std::string> sent() {
    // An absent list reads as empty, so a test that calls back() on the result must first have had
    // a milestone accepted.
    return readWith(asStringArray, plat::defaults().get(FirstRun::kSentKey))
        .value_or(std::vector<std::string>{});
  }
  size_t logged(const std::string& part) {
    return world().journal().countOf({"log", "FirstRun", part});
  }
  // A fresh installation that has decided to report.
  void fresh() { FirstRun::decideAtLaunch(); }
};

// One stored state before a launch, with the decision and log line expected from it. An empty
// checkIn leaves the key out.
struct DecisionCase {
  const char* name;
  bool seenWelcome;
  std::optional<Value> checkIn;
  bool tracking;
  const char* line;
};

TEST_F(FirstRunTest, OnlyAFreshInstallationReportsAndTheDecisionIsMadeOnce) {
  const DecisionCase cases[] = {
      {"fresh", false, std::nullopt, true, "first run: tracking on (new install)"},
      {"tour seen", true, std::nullopt, false, "first run: tracking off (existing copy)"},
      {"has an id", false, Value("5d2b1f4e-0000-4000-8000-000000000000"), false,
       "first run: tracking off (existing copy)"},
      // Only a stored text counts as an identifier.
      {"odd id", false, Value(3), true, "first run: tracking on (new install)"},
  };
  for (const DecisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one defaults store. A decision left over from the previous case would be
    // kept, and the new state would never be looked at.
    plat::defaults().remove(FirstRun::kTrackKey);
    plat::defaults().remove("checkInID");
    plat::defaults().set("hasSeenWelcome", c.seenWelcome);
    if (c.checkIn) plat::defaults().set("checkInID", *c.checkIn);
    world().journal().clear();
    FirstRun::decideAtLaunch();
    EXPECT_EQ(readWith(asBool, plat::defaults().get(FirstRun::kTrackKey)), c.tracking);
    EXPECT_EQ(logged(c.line), 1u);
    // Decided: later launches keep the answer whatever they find.
    plat::defaults().set("hasSeenWelcome", !c.seenWelcome);
    FirstRun::decideAtLaunch();
    EXPECT_EQ(readWith(asBool, plat::defaults().get(FirstRun::kTrackKey)), c.tracking);
    // This shorter text matches the on and the off line alike, so a count of 1 shows that the
    // second call logged no decision at all, not even a different one.
    EXPECT_EQ(world().journal().countOf({"log", "FirstRun", "first run: tracking"}), 1u);
  }
}

TEST_F(FirstRunTest, AnExistingCopyNeverSendsAMilestone) {
  plat::defaults().set("hasSeenWelcome", true);
  FirstRun::decideAtLaunch();
  FirstRun::reach("launched");
  FirstRun::reach("tour:quit", true);
  advance(30);
  EXPECT_THAT(requests(), IsEmpty());
  EXPECT_THAT(FirstRun::reached(), ElementsAre("launched", "tour:quit"));
  // Reached again and again (a tour replayed for as long as the program runs), the list keeps
  // only the latest.
  for (size_t i = 0; i < 3 * FirstRun::kReachedKept; ++i) FirstRun::reach("tour:welcome");
  // By now 2 + 3 * kReachedKept calls have been made and repeats are not merged, so without the
  // trim the list would be that long.
  EXPECT_EQ(FirstRun::reached().size(), FirstRun::kReachedKept);
  EXPECT_EQ(FirstRun::reached().back(), "tour:welcome");
}

TEST_F(FirstRunTest, AMilestoneIsPostedUntilTheServerAcceptsItThenNeverAgain) {
  fresh();
  // 3 * 86400 + 60 seconds is three whole days and a minute. Days count from 0, so the body and
  // the log say 3, and the minute keeps the test off the day boundary.
  advance(3 * 86400 + 60);  // the fourth day of the installation
  FirstRun::reach("launched");
  // The request is made inside reach, before the clock moves. The assertion also guards the access
  // to the first element below.
  ASSERT_EQ(requests().size(), 1u);
  // This refers into the live request list, so it is read only before the next reach can add to
  // that list.
  const plat::HttpRequest& r = requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, std::string(kBase) + "/v1/progress");
  EXPECT_THAT(r.headers,
              ElementsAre(std::pair<std::string, std::string>{"Content-Type", "application/json"}));
  json::Json body = json::Json::parse(r.body.value_or(""));
  EXPECT_EQ(
      body,
      json::Json({{"id", Updates::checkInID()}, {"step", "launched"}, {"v", "2.4"}, {"day", 3}}));
  EXPECT_EQ(logged("first run: reached launched (day 3)"), 1u);
  EXPECT_THAT(sent(), IsEmpty()) << "stored only once the server has accepted it";
  advance(1);
  EXPECT_THAT(sent(), ElementsAre("launched"));

  FirstRun::reach("launched");
  FirstRun::reach("pie");
  advance(1);
  // Three calls give two requests: the repeated launched is found in the stored list and skipped.
  EXPECT_EQ(requests().size(), 2u);
  EXPECT_THAT(sent(), ElementsAre("launched", "pie"));
}

TEST_F(FirstRunTest, AMilestoneReachedAgainWhileItsUploadRunsIsSentOnce) {
  fresh();
  // With a reply after 5 s, the second reach at 1 s meets a running upload and the third at 6 s
  // meets a stored milestone. Both must be held back, each for its own reason.
  answer(200, 5);
  FirstRun::reach("switch");
  advance(1);
  FirstRun::reach("switch");
  EXPECT_EQ(requests().size(), 1u);
  advance(5);
  FirstRun::reach("switch");
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_THAT(sent(), ElementsAre("switch"));
}

// One server answer and its outcome. No status means silence, and reason is checked only where
// accepted is false.
struct AnswerCase {
  std::optional<int> status;
  bool accepted;
  const char* reason;  // of the "not sent" line
};

TEST_F(FirstRunTest, OnlyA2xxAnswerCountsAndAFailedMilestoneIsSentWhenReachedAgain) {
  // An accepted answer has to come first, because the loop calls back() on the stored list even
  // for refused ones.
  const AnswerCase cases[] = {
      {200, true, ""},          {204, true, ""},
      {299, true, ""},          {304, false, "HTTP 304"},
      {500, false, "HTTP 500"}, {std::nullopt, false, "no answer from the server"}};
  fresh();
  for (const AnswerCase& c : cases) {
    // Each case needs its own step name, since an accepted step is not sent again. The silent
    // server's case becomes tour:0.
    const std::string step = "tour:" + std::to_string(c.status.value_or(0));
    SCOPED_TRACE(step);
    answer(c.status);
    size_t before = requests().size();
    FirstRun::reach(step);
    // Silence turns into a failure only when the timeout has passed, so every case waits that
    // long.
    advance(FirstRun::kTimeout + 1);
    EXPECT_EQ(requests().size(), before + 1);
    EXPECT_EQ(sent().back() == step, c.accepted);
    EXPECT_EQ(logged("first run: " + step + " not sent"), c.accepted ? 0u : 1u);
    // The log is not cleared between cases. A count of 1 holds because each failing case has a
    // different reason.
    if (!c.accepted) EXPECT_EQ(logged("not sent (" + std::string(c.reason) + ")"), 1u);
    // Reached again once the server is back: sent again, then stored.
    answer(200);
    FirstRun::reach(step);
    advance(1);
    // An accepted step adds one request in total, as the second reach is skipped. A refused one
    // adds two.
    EXPECT_EQ(requests().size(), before + (c.accepted ? 1 : 2));
    EXPECT_EQ(sent().back(), step);
  }
}

TEST_F(FirstRunTest, WithoutAServerAddressNothingIsSentAndNothingIsLoggedAsFailed) {
  fresh();
  for (const char* base : {"", "   "}) {
    plat::defaults().set(FirstRun::kServerKey, base);
    FirstRun::reach("launched");
    // A waiting call must also cope with having no upload to wait for.
    FirstRun::reach("tour:quit", true);
  }
  plat::defaults().remove(FirstRun::kServerKey);
  FirstRun::reach("launched");
  advance(30);
  EXPECT_THAT(requests(), IsEmpty());
  EXPECT_EQ(logged("not sent"), 0u);
  // With an address, the same call would log that the step was reached.
  EXPECT_EQ(logged("reached"), 0u);
}

TEST_F(FirstRunTest, AWaitingCallerIsHeldTwoSecondsAtMostWhileTheServerStalls) {
  fresh();
  answer(std::nullopt);
  double t0 = now();
  FirstRun::reach("tour:quit", true);
  // The wait itself moves the simulated clock, with no advance here, so it can be compared with
  // the cap exactly.
  EXPECT_EQ(since(t0), FirstRun::kWaitCap);
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_EQ(logged("not sent"), 0u) << "the upload is still under way";
  // A quick answer ends the wait at once, with the milestone stored.
  answer(204, 0.3);
  t0 = now();
  FirstRun::reach("tour:closed", true);
  EXPECT_LT(since(t0), FirstRun::kWaitCap);
  // The stalled tour:quit is not in the list, and its open upload did not hold up this one.
  EXPECT_THAT(sent(), ElementsAre("tour:closed"));
}

TEST_F(FirstRunTest, MilestonesReachedOnAnotherThreadAreSentFromTheMainThread) {
  fresh();
  auto queue = plat::dispatch().serial("com.vemble.test.milestones", plat::Qos::Default);
  bool waited = false;
  size_t seenAfterWait = 0;
  // The block writes to locals of this test, so it must finish before the test returns. The 3 s
  // below cover the two-second cap and both short replies.
  queue->async([&] {
    FirstRun::reach("trusted");
    FirstRun::reach("workspace", true);
    seenAfterWait = world().http().requests().size();
    waited = true;
  });
  advance(3);
  ASSERT_TRUE(waited);
  // The count was taken on the queue right after the waiting call. It includes the earlier call
  // that did not wait, so that upload had started by then too.
  EXPECT_EQ(seenAfterWait, 2u) << "a waiting caller returns after its upload started";
  EXPECT_THAT(FirstRun::reached(), ElementsAre("trusted", "workspace"));
  EXPECT_THAT(sent(), ElementsAre("trusted", "workspace"));
}

}  // namespace
}  // namespace vemble::test
