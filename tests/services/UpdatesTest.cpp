/*
 * Runs the update check against a simulated world: an HTTP handler plays the feed, virtual time
 * carries the replies and the daily schedule, and the outcome is read from requests, alerts,
 * stored defaults and the log. The fixture installs the program as version 2.4 and seeds a feed
 * address, which has to be in place before start(). From there a check comes either from
 * checkNow(), which publishes status changes that the fixture collects, or from the daily timer,
 * which leaves that status alone. Both can end in an alert whose answer decides whether the
 * version stays pending or is skipped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "base/Text.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Web.h"
#include "platform/sim/World.h"
#include "services/Updates.h"
#include "settings/SettingsWindowController.h"
#include "support/SimTest.h"

namespace vemble::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = Updates::CheckStatus::Kind;

// Keeps the sequence of statuses, not just the last one, so a test can still see a short-lived
// "checking" after the check has ended.
class UpdatesTest : public SimTest {
 protected:
  UpdatesTest() {
    // The spec uses the running program's own bundle ID and path, so the version set here is the
    // program's own. Expected texts such as "Vemble 2.4 is the newest version." depend on it.
    plat::sim::AppSpec self = appSpec(plat::apps().self().bundleID());
    self.bundlePath = plat::apps().self().bundlePath();
    self.infoPlist.set("CFBundleShortVersionString", "2.4");
    desk().installApp(self);
    world().defaults().seed("updateFeedURL", "https://updates.example.com/feed.json");
    // The note's content is ignored. The status is read back when the note arrives, so an entry is
    // what a listener would have seen at that moment.
    token_ = plat::notes().observe(std::string(Updates::statusChanged), [this](const plat::Note&) {
      statuses_.push_back(updates().status());
    });
  }
  Updates& updates() { return Updates::shared(); }
  // The handler holds its own copy of the reply and gives it to later requests too, until feed()
  // is called again.
  void feed(std::optional<plat::HttpReply> reply) {
    world().http().setHandler([reply](const plat::HttpRequest&) { return reply; });
  }
  const std::vector<Updates::CheckStatus>& statuses() const { return statuses_; }

 private:
  plat::Token token_;
  std::vector<Updates::CheckStatus> statuses_;
};

// The quiet check behind the About page's button, against each kind of feed.
struct FeedCase {
  // Becomes the suffix of the generated test name, so it must be unique in the list and made of
  // letters and digits only.
  const char* name;
  std::optional<plat::HttpReply> reply;  // none: nothing answers
  Updates::CheckStatus status;
  std::optional<std::string> pending;
  const char* logged;  // a part of the default log's line, "" for none
};
class UpdateCheckTest : public UpdatesTest, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(UpdateCheckTest, ReportsItsOutcome) {
  const FeedCase& c = GetParam();
  feed(c.reply);
  // start() has to come first: without a started updater canCheckForUpdates() is not expected to
  // be true, and the assertion would end the test here.
  updates().start();
  ASSERT_TRUE(updates().canCheckForUpdates());
  updates().checkNow(false);
  updates().checkNow(false);  // one check at a time
  // Long enough for the Unreachable case to give up as well; the final status is only compared
  // after this.
  advance(40);
  EXPECT_EQ(world().http().requests().size(), 1u);
  // Only the first entry is common to the cases. The outcome differs, so it is checked through
  // status() below.
  EXPECT_EQ(statuses().front(), (Updates::CheckStatus{Kind::checking, ""}));
  EXPECT_EQ(updates().status(), c.status);
  EXPECT_EQ(updates().pendingVersion(), c.pending);
  // A failed check writes one "check ended" line and a successful one writes none; an empty
  // c.logged marks the successful cases.
  EXPECT_EQ(world().log().count("", "updates: check ended"),
            std::string(c.logged).empty() ? 0u : 1u);
  if (*c.logged) EXPECT_EQ(world().log().count("", c.logged), 1u);
  // checkNow(false) must not bring up the settings window, whatever the outcome; checkNow(true)
  // opens the About page.
  EXPECT_THAT(SettingsWindowController::shared().shown(), IsEmpty());
}

// 2.3.9 counts as older than 2.4 because 3 against 4 decides before the 9 matters. The three
// failures show the user the same text and differ only in the log line, which names the cause:
// unreadable JSON, an HTTP status other than success, or no answer.
INSTANTIATE_TEST_SUITE_P(
    Feeds, UpdateCheckTest,
    ::testing::Values(FeedCase{"Same",
                               plat::HttpReply{200, R"({"version":"2.4"})"},
                               {Kind::upToDate, "Vemble 2.4 is the newest version."},
                               std::nullopt,
                               ""},
                      FeedCase{"Older",
                               plat::HttpReply{200, R"({"version":"2.3.9"})"},
                               {Kind::upToDate, "Vemble 2.4 is the newest version."},
                               std::nullopt,
                               ""},
                      FeedCase{"Malformed",
                               plat::HttpReply{200, R"({"version":)"},
                               {Kind::failed, std::string(Updates::kCheckFailed)},
                               std::nullopt,
                               "the update feed could not be read"},
                      FeedCase{"ServerError",
                               plat::HttpReply{503, ""},
                               {Kind::failed, std::string(Updates::kCheckFailed)},
                               std::nullopt,
                               "the update feed answered 503"},
                      FeedCase{"Unreachable",
                               std::nullopt,
                               {Kind::failed, std::string(Updates::kCheckFailed)},
                               std::nullopt,
                               "the update feed could not be reached"}),
    [](const auto& info) { return std::string(info.param.name); });

// 2.10 is newer than 2.4 only when the parts compare as numbers (10 > 4); compared as text it
// would sort first and no offer would come.
TEST_F(UpdatesTest, ANewerVersionIsOfferedWithItsPageAndCanBeSkipped) {
  feed(plat::HttpReply{200, R"({"version":"2.10","page":"https://example.com/get"})"});
  updates().start();
  // The answer is queued before the check because the alert appears, and is answered, while time
  // advances.
  world().alerts().answerNext("Skip This Version");
  updates().checkNow(true);
  // Checked before any time passes: the About page opens with the request, not with the reply.
  EXPECT_THAT(SettingsWindowController::shared().shown(), ElementsAre(SettingsPane::about));
  advance(2);
  // The status stays "checking" until the update is offered.
  EXPECT_THAT(statuses(), ElementsAre(Updates::CheckStatus{Kind::checking, ""},
                                      Updates::CheckStatus{Kind::idle, ""}));
  ASSERT_EQ(world().alerts().shown().size(), 1u);
  EXPECT_EQ(world().alerts().shown()[0].message, "Vemble 2.10 is available.");
  EXPECT_EQ(updates().status().kind, Kind::idle);
  // Skipping drops the pending version, and the feed's page is not opened.
  EXPECT_EQ(updates().pendingVersion(), std::nullopt);
  EXPECT_THAT(world().launchServices().opened(), IsEmpty());
}

TEST_F(UpdatesTest, APendingVersionIsOfferedAtOnceAndItsPageOpens) {
  feed(plat::HttpReply{200, R"({"version":"3.0","page":"https://example.com/get"})"});
  updates().start();
  // A quiet check still offers an update it finds. "Later" closes the alert but keeps 3.0 pending,
  // which the second half of the test relies on.
  updates().checkNow(false);
  world().alerts().answerNext("Later");
  advance(2);
  ASSERT_EQ(updates().pendingVersion(), "3.0");
  world().alerts().answerNext("Open Download Page");
  updates().checkNow(true);
  advance(2);
  EXPECT_THAT(world().launchServices().opened(), ElementsAre("https://example.com/get"));
  // Opening the download page installs nothing, so the version remains pending and can be offered
  // again.
  EXPECT_EQ(updates().pendingVersion(), "3.0");
  // A known update is offered without the About page.
  EXPECT_THAT(SettingsWindowController::shared().shown(), IsEmpty());
}

TEST_F(UpdatesTest, WithoutAFeedAddressNothingStartsAndTheLogSaysSo) {
  // The fixture's constructor seeded the address, so it has to be removed before start() looks for
  // it.
  world().defaults().remove("updateFeedURL");
  updates().start();
  EXPECT_FALSE(updates().canCheckForUpdates());
  EXPECT_EQ(world().log().count("", "update framework did not start: no update feed address"), 1u);
  // Even a check asked for by the user is a no-op here: no request goes out and no status change
  // is published.
  updates().checkNow(true);
  advance(1);
  EXPECT_THAT(world().http().requests(), IsEmpty());
  EXPECT_THAT(statuses(), IsEmpty());
}

TEST_F(UpdatesTest, FeedParametersReportUseOnceAndTheInstallationID) {
  world().defaults().seed("usedSinceUpdateCheck", true);
  auto first = Updates::feedParameters();
  // Reading the parameters uses up the flag: the first call reports used=1 and the second used=0,
  // while the ID stays the same.
  auto second = Updates::feedParameters();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], (std::pair<std::string, std::string>{"used", "1"}));
  EXPECT_EQ(second[0], (std::pair<std::string, std::string>{"used", "0"}));
  EXPECT_EQ(first[1].first, "id");
  EXPECT_EQ(first[1].second, second[1].second);
  // The ID sent to the feed is in lower case, although checkInID() returns a stored one with its
  // case unchanged.
  EXPECT_EQ(first[1].second, text::lowercased(first[1].second));
  // The log carries only the first four characters followed by an ellipsis. Matching on used=1
  // picks out the first call's line.
  EXPECT_EQ(world().log().count("Updates", "used=1 id=" + first[1].second.substr(0, 4) + "\u2026"),
            1u);
  EXPECT_EQ(world().log().count("Updates", first[1].second), 0u);  // never the whole identifier
}

TEST_F(UpdatesTest, CheckInIDKeepsAStoredUuidAndReplacesAnythingElse) {
  world().defaults().seed("checkInID", "0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(Updates::checkInID(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
  world().defaults().seed("checkInID", "not a uuid");
  std::string made = Updates::checkInID();
  EXPECT_NE(made, "not a uuid");
  // A UUID in text form has 32 hexadecimal digits and 4 hyphens, hence 36. The new one is also
  // written back to the defaults, replacing the bad value.
  EXPECT_EQ(made.size(), 36u);
  EXPECT_EQ(stored("checkInID"), Value(made));
}

TEST_F(UpdatesTest, TheRequestCarriesTheParametersAsItsQuery) {
  world().defaults().seed("checkInID", "0f8fad5b-d9cb-469f-a165-70867728950e");
  feed(plat::HttpReply{200, R"({"version":"2.4"})"});
  updates().start();
  updates().checkNow(false);
  advance(1);
  ASSERT_EQ(world().http().requests().size(), 1u);
  // The order is fixed, used before id. It reads used=0 because this test never seeds
  // usedSinceUpdateCheck.
  EXPECT_EQ(world().http().requests()[0].url,
            "https://updates.example.com/feed.json?used=0&id=0f8fad5b-d9cb-469f-a165-70867728950e");
}

// The daily check on virtual time: when it runs, what it stores, and what it shows.
class AutomaticUpdatesTest : public UpdatesTest {
 protected:
  size_t requests() { return world().http().requests().size(); }
  // Holds a value only after a feed has been read; a failed check leaves it empty.
  std::optional<double> lastCheck() { return updates().controller().lastCheck(); }
  double wall() { return plat::clock().wall(); }
};

TEST_F(AutomaticUpdatesTest, TheFeedIsReadOnceADayWithoutShowingAnything) {
  feed(plat::HttpReply{200, R"({"version":"2.4"})"});
  // Asked before anything is stored under the key, so this is the built-in default.
  EXPECT_TRUE(updates().controller().automaticallyChecks()) << "on unless turned off";
  updates().start();
  // The two advances bracket the due moment: one second before it there is no request, one second
  // after it there is exactly one.
  advance(UpdateFeed::kFirstDelay - 1);
  EXPECT_EQ(requests(), 0u);
  EXPECT_EQ(lastCheck(), std::nullopt);
  advance(2);
  ASSERT_EQ(requests(), 1u);
  const double checked = wall();
  ASSERT_TRUE(lastCheck().has_value());
  EXPECT_NEAR(*lastCheck(), checked, 1);
  EXPECT_EQ(stored(std::string(UpdateFeed::kLastCheckKey)), Value(*lastCheck()));
  advance(UpdateFeed::kInterval - 10);
  EXPECT_EQ(requests(), 1u);
  advance(20);
  EXPECT_EQ(requests(), 2u);
  // The second check ran up to ten seconds before now, so the bound leaves some slack while still
  // proving that the stored date moved on by a day.
  EXPECT_GT(*lastCheck(), checked + UpdateFeed::kInterval - 20);
  EXPECT_THAT(world().alerts().shown(), IsEmpty());
  EXPECT_THAT(statuses(), IsEmpty()) << "the About page's status is the user's checks only";
}

TEST_F(AutomaticUpdatesTest, TheNextCheckCountsFromTheStoredLastCheck) {
  feed(plat::HttpReply{200, R"({"version":"2.4"})"});
  // The stored date is one interval less 3600 seconds old, so the next check is due in 3600:
  // nothing at 3590, one request by 3610.
  world().defaults().seed(std::string(UpdateFeed::kLastCheckKey),
                          wall() - UpdateFeed::kInterval + 3600);
  updates().start();
  advance(3590);
  EXPECT_EQ(requests(), 0u);
  advance(20);
  EXPECT_EQ(requests(), 1u);
  // A check the user asks for moves the next automatic one a day on.
  advance(7200);
  updates().checkNow(false);
  advance(1);
  EXPECT_EQ(requests(), 2u);
  // Counted from the earlier automatic check, over 7200 seconds before the user's, the next one
  // would fall inside this wait and make three requests.
  advance(UpdateFeed::kInterval - 10);
  EXPECT_EQ(requests(), 2u);
  advance(20);
  EXPECT_EQ(requests(), 3u);
}

TEST_F(AutomaticUpdatesTest, AStoredDateInTheFutureDelaysTheCheckADayAtMost) {
  feed(plat::HttpReply{200, R"({"version":"2.4"})"});
  // Taken at face value, this date would put the next check 31 days away; the wait is limited to
  // one interval instead.
  world().defaults().seed(std::string(UpdateFeed::kLastCheckKey), wall() + 30 * 86400.0);
  updates().start();
  advance(UpdateFeed::kInterval + 1);
  EXPECT_EQ(requests(), 1u);
}

// A stored last check that is no moment is none: the first check comes as on a first launch.
TEST_F(AutomaticUpdatesTest, AStoredLastCheckThatIsNoMomentCountsAsNone) {
  const std::string key(UpdateFeed::kLastCheckKey);
  for (double stored : {-HUGE_VAL, HUGE_VAL}) {
    world().defaults().seed(key, stored);
    EXPECT_EQ(lastCheck(), std::nullopt) << stored;
  }
  feed(plat::HttpReply{200, R"({"version":"2.4"})"});
  // NaN is left in the defaults while start() runs, so the schedule is tested as well as
  // lastCheck(): the request comes after kFirstDelay, not after a full interval.
  world().defaults().seed(key, std::nan(""));
  EXPECT_EQ(lastCheck(), std::nullopt);
  updates().start();
  advance(UpdateFeed::kFirstDelay - 1);
  EXPECT_EQ(requests(), 0u);
  advance(2);
  EXPECT_EQ(requests(), 1u);
}

TEST_F(AutomaticUpdatesTest, AFeedThatCannotBeReadIsAskedAgainADayLaterQuietly) {
  feed(std::nullopt);
  updates().start();
  advance(UpdateFeed::kFirstDelay + 60);
  EXPECT_EQ(requests(), 1u);
  // The failed attempt was at kFirstDelay. This stops 60 seconds short of a day after it, and the
  // next advance goes 60 seconds past.
  advance(UpdateFeed::kInterval - 120);
  EXPECT_EQ(requests(), 1u) << "not retried at once";
  EXPECT_EQ(lastCheck(), std::nullopt);
  advance(120);
  EXPECT_EQ(requests(), 2u);
  EXPECT_THAT(world().alerts().shown(), IsEmpty());
  EXPECT_THAT(statuses(), IsEmpty());
}

TEST_F(AutomaticUpdatesTest, TurningThemOffStopsThemAndTurningThemOnResumes) {
  feed(plat::HttpReply{200, R"({"version":"2.4"})"});
  updates().start();
  // Called after start(), so it must also cancel the first check that is already scheduled.
  updates().controller().setAutomaticallyChecks(false);
  advance(3 * UpdateFeed::kInterval);
  EXPECT_EQ(requests(), 0u);
  EXPECT_EQ(stored(std::string(UpdateFeed::kAutomaticKey)), Value(false));
  // The user's own check still runs.
  updates().checkNow(false);
  advance(1);
  EXPECT_EQ(requests(), 1u);
  updates().controller().setAutomaticallyChecks(true);
  // The user's check one second ago counts as the last one, so turning the automatic check on
  // again waits out the rest of that day instead of asking at once.
  advance(UpdateFeed::kInterval - 10);
  EXPECT_EQ(requests(), 1u);
  advance(20);
  EXPECT_EQ(requests(), 2u);
}

TEST_F(AutomaticUpdatesTest, AFoundUpdateIsOfferedUnlessTheUserSkippedThatVersion) {
  feed(plat::HttpReply{200, R"({"version":"2.5","page":"https://example.com/get"})"});
  world().alerts().answerNext("Skip This Version");
  updates().start();
  advance(UpdateFeed::kFirstDelay + 5);
  ASSERT_EQ(world().alerts().shown().size(), 1u);
  EXPECT_EQ(world().alerts().shown()[0].message, "Vemble 2.5 is available.");
  EXPECT_EQ(plat::apps().self().policy(), plat::Policy::Accessory) << "menu-bar only again";
  EXPECT_EQ(updates().pendingVersion(), std::nullopt);
  EXPECT_EQ(stored(std::string(UpdateFeed::kSkippedKey)), Value("2.5"));
  advance(UpdateFeed::kInterval);
  // The skipped version does not stop the daily request; only the alert is held back.
  EXPECT_EQ(requests(), 2u);
  EXPECT_EQ(world().alerts().shown().size(), 1u) << "the skipped version is not offered again";
  EXPECT_EQ(updates().pendingVersion(), std::nullopt);
  // A newer one is.
  feed(plat::HttpReply{200, R"({"version":"2.6"})"});
  world().alerts().answerNext("Later");
  advance(UpdateFeed::kInterval);
  ASSERT_EQ(world().alerts().shown().size(), 2u);
  EXPECT_EQ(world().alerts().shown()[1].message, "Vemble 2.6 is available.");
  // Skipping 2.5 covers that version alone. 2.6 is offered even though its feed names no page, and
  // "Later" keeps it pending.
  EXPECT_EQ(updates().pendingVersion(), "2.6");
  // One switch for each of the two alerts; the day on which 2.5 was passed over in silence adds
  // none.
  EXPECT_EQ(world().journal().countOf({"apps", "selfPolicy", "policy=0"}), 2u) << "brought forward";
}

TEST(UpdateFeedVersions, CompareAsNumbers) {
  struct Case {
    const char *a, *b;
    int order;
  };
  // Missing parts count as zero (2.4 equals 2.4.0), leading zeros are ignored (1.0002 equals 1.2,
  // but 1.00010 is 10 against 9), and the "b1" in 2.5b1 does not affect the order.
  for (const Case& c :
       {Case{"2.10", "2.9", 1}, Case{"2.4", "2.4.0", 0}, Case{"2.4", "2.4.1", -1},
        Case{"3", "2.99", 1}, Case{"2.5b1", "2.5", 0}, Case{"", "0", 0},
        // Parts longer than any machine number compare whole.
        Case{"1.202412181045", "1.202412181030", 1}, Case{"202412181030", "202412181045", -1},
        Case{"99999999999999999999999.1", "99999999999999999999999.2", -1},
        Case{"1.0002", "1.2", 0}, Case{"1.00010", "1.9", 1}})
    EXPECT_EQ(UpdateFeed::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
  // An unacceptable page address costs only the page; the version is still read. Without a usable
  // version, or when the JSON is not an object, the whole feed is refused.
  EXPECT_EQ(UpdateFeed::parse(R"({"version":"2.5","page":"javascript:x"})")->page, std::nullopt);
  EXPECT_EQ(UpdateFeed::parse(R"({"version":"abc"})").has_value(), false);
  EXPECT_EQ(UpdateFeed::parse(R"(["2.5"])").has_value(), false);
}

}  // namespace
}  // namespace vemble::test
