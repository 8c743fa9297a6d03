// The About page on the simulated desktop: the version line, the update row's texts, the links,
// the tour again and the reset behind its confirmation.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/Clock.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimWeb.h"
#include "services/FeedbackWindowController.h"
#include "services/Updates.h"
#include "settings/PageModels.h"
#include "settings/SettingsCalls.h"
#include "settings/SettingsFixture.h"
#include "store/Site.h"

namespace vemble::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using P = SettingsPane;

// The connected handlers capture nothing, so the counts live outside the fixture. The constructor
// sets them to zero, or a count from an earlier test in the same process would carry over.
int resets = 0, tours = 0;

class AboutPage : public SettingsTest {
 public:
  AboutPage() {
    resets = tours = 0;
    // The tests only count these calls. Nothing is erased and no tour runs through these handlers.
    SettingsCalls::reset.connect([] { ++resets; });
    SettingsCalls::replayTour.connect([] { ++tours; });
  }
};

TEST(RelativeTimes, ReadAsPeopleSayThem) {
  // Ages round down: 150 seconds is two and a half minutes and reads as 2, and 800 days is a
  // little over two years. 1e300 and infinity read alike, so the age is capped; 31709791 years of
  // 365 days is just under 1e15 seconds. Negative ages and NaN fall back to "now".
  const std::pair<double, const char*> cases[] = {{5, "now"},
                                                  {60, "1 minute ago"},
                                                  {150, "2 minutes ago"},
                                                  {3600, "1 hour ago"},
                                                  {7300, "2 hours ago"},
                                                  {86400 * 1.5, "yesterday"},
                                                  {86400 * 3, "3 days ago"},
                                                  {86400 * 8, "last week"},
                                                  {86400 * 21, "3 weeks ago"},
                                                  {86400 * 45, "last month"},
                                                  {86400 * 100, "3 months ago"},
                                                  {86400 * 400, "last year"},
                                                  {86400 * 800, "2 years ago"},
                                                  // Any double reads.
                                                  {-30, "now"},
                                                  {std::nan(""), "now"},
                                                  {1e300, "31709791 years ago"},
                                                  {HUGE_VAL, "31709791 years ago"}};
  for (const auto& [ago, words] : cases) EXPECT_EQ(PageModels::relativeTime(ago), words) << ago;
}

TEST_F(AboutPage, TheHeaderNamesTheVersionAndTheLinksOpen) {
  open(P::about);
  EXPECT_THAT(page(), HasSubstr("About\nVemble\nVersion "));
  EXPECT_THAT(page(), HasSubstr("Workspaces for every project.\nWebsite\nContact\nPrivacy\n"));
  // Set after the page was opened, yet Contact uses it below, so the address is read at the click
  // and not when the page is built.
  settings().defaults().set("feedbackMailAddress", std::string("help@example.com"));
  for (const char* link : {"about.website", "about.contact", "about.privacy", "about.whatsNew"})
    EXPECT_TRUE(win().click(link)) << link;
  // The addresses appear in the order of the clicks above, so changing the order of that list
  // means changing this one.
  EXPECT_THAT(world().launchServices().opened(),
              ElementsAre(siteBaseURL(), "mailto:help@example.com", siteBaseURL() + "privacy.html",
                          siteBaseURL() + "guide/whats-new"));
  // Feedback opens a window of the program itself, which is why it is counted apart from the
  // opened addresses.
  EXPECT_TRUE(win().click("about.feedback"));
  EXPECT_EQ(world().feedbackWindows().made(), 1);
}

// The header's picture is the program's own icon over its rings; the rings stand alone when the
// icon cannot be read.
TEST_F(AboutPage, TheHeaderShowsTheProgramsIconOverItsRings) {
  // Walks down from the current page at each call, so that no node from before the page was opened
  // again is used.
  auto stage = [this]() -> const plat::FormNode* {
    // This fixed path leads to the header; a change in the page's layout needs the indices changed
    // too.
    const plat::FormNode& header = win().page().children.at(1).children.at(0).children.at(0);
    for (const plat::FormNode& n : header.children)
      if (n.kind == plat::FormNode::Kind::stage) return &n;
    return nullptr;
  };
  open(P::about);
  ASSERT_NE(stage(), nullptr);
  EXPECT_EQ(stage()->value, 80);
  ASSERT_NE(stage()->image, nullptr);
  EXPECT_EQ(stage()->image->tag, "icon:self");
  win().userClose();
  // The icon is removed while the window is closed, and another pane is opened first, so the About
  // page has to be built again without it.
  desk().setSelfIcon(std::nullopt);
  open(P::general);
  open(P::about);
  ASSERT_NE(stage(), nullptr);
  EXPECT_EQ(stage()->image, nullptr);
}

// While a check runs its row turns a spinner and takes no second check; What's New stays.
TEST_F(AboutPage, ACheckUnderWayShowsASpinner) {
  auto spinners = [this] {
    int n = 0;
    // A std::function rather than auto, because the lambda calls itself by name to go through the
    // children. The comparison adds 1 for a spinner and 0 for other nodes.
    std::function<void(const plat::FormNode&)> count = [&](const plat::FormNode& node) {
      n += node.kind == plat::FormNode::Kind::spinner;
      for (const plat::FormNode& c : node.children) count(c);
    };
    count(win().page());
    return n;
  };
  world().defaults().seed("updateFeedURL", "https://updates.example.com/feed.json");
  world().http().setHandler([](const plat::HttpRequest&) -> std::optional<plat::HttpReply> {
    return plat::HttpReply{500, ""};
  });
  // The feed address must be seeded before this call, since an updater started without one takes
  // no checks.
  Updates::shared().start();
  open(P::about);
  EXPECT_EQ(spinners(), 0);
  // No time passes between the click and the expectations below, so the reply is still outstanding
  // and the page shows the running check.
  click("about.checkNow");
  EXPECT_EQ(spinners(), 1);
  EXPECT_THAT(page(), HasSubstr("Software Update\nChecking…\nWhat's New\nCheck Now\n"));
  EXPECT_FALSE(node("about.checkNow").enabled);
  EXPECT_TRUE(node("about.whatsNew").enabled);
  // The check ends in failure because of the 500 reply; the spinner must go and the button must
  // work again all the same.
  advance(40);
  EXPECT_EQ(spinners(), 0);
  EXPECT_TRUE(node("about.checkNow").enabled);
}

// Coming back to the program from another one reads the last check's date again, without the
// page being opened anew.
TEST_F(AboutPage, BecomingActiveAgainRefreshesTheLastCheck) {
  Pid other = launchReady("com.example.other");
  // The program is made active first, so that the later switch to the other one and back is a real
  // change. The short advances let the activation take effect.
  desk().activate(desk().selfPid());
  advance(0.1);
  open(P::about);
  EXPECT_THAT(page(), HasSubstr("Not checked yet."));
  desk().activate(other);
  advance(0.1);
  // 7300 seconds is two hours and 100 seconds, which rounds down to "2 hours ago". The page still
  // shows the old text after this write, so it is the activation, not the changed default, that
  // refreshes it.
  settings().defaults().set(std::string(UpdateFeed::kLastCheckKey), plat::clock().wall() - 7300);
  EXPECT_THAT(page(), HasSubstr("Not checked yet."));
  desk().activate(desk().selfPid());
  advance(0.1);
  EXPECT_THAT(page(), HasSubstr("Last checked 2 hours ago."));
}

TEST_F(AboutPage, TheUpdateRowShowsNotCheckedYetWithoutACheck) {
  open(P::about);
  EXPECT_THAT(textsOf("about.checkNow"), "Check Now\n");
  EXPECT_THAT(page(), HasSubstr("Software Update\nNot checked yet.\nWhat's New\nCheck Now\n"));
}

// A stored last check that is no moment (infinite, NaN) is none.
TEST_F(AboutPage, ALastCheckThatIsNoMomentReadsNotCheckedYet) {
  for (double stored : {-HUGE_VAL, HUGE_VAL, std::nan("")}) {
    settings().defaults().set("updateLastCheck", stored);
    // Going to another pane and back makes the About page read the newly stored value on each
    // round.
    open(P::general);
    open(P::about);
    EXPECT_THAT(page(), HasSubstr("Software Update\nNot checked yet.\n")) << stored;
  }
}

TEST_F(AboutPage, TheAutomaticCheckToggleWritesTheUpdaterAtOnceAndShowsItsValue) {
  open(P::about);
  EXPECT_THAT(page(), HasSubstr("Check for Updates Automatically\nOnce a day. Vemble asks before "
                                "installing.\n"));
  ASSERT_TRUE(Updates::shared().controller().automaticallyChecks());
  EXPECT_TRUE(win().toggle("about.autoCheck"));
  EXPECT_FALSE(Updates::shared().controller().automaticallyChecks());
  // The choice is stored as soon as the switch is flipped, with no separate save step.
  EXPECT_EQ(settings().defaults().get("updateAutomaticChecks"), Value(false));
  // Shown again, the page reads the updater, not its first value.
  open(P::general);
  open(P::about);
  // The switch now stands at off, so flipping it gives on. A page still holding its first value,
  // on, would write off again and fail the next line.
  EXPECT_TRUE(win().toggle("about.autoCheck"));
  EXPECT_TRUE(Updates::shared().controller().automaticallyChecks());
}

TEST_F(AboutPage, ResetAsksAndCancelKeepsEverything) {
  open(P::about);
  // Queued before the click, because the alert is answered while time advances.
  world().alerts().answerNext("Cancel");
  click("about.reset");
  advance(1);
  ASSERT_EQ(world().alerts().shown().size(), 1u);
  const plat::AlertSpec& alert = world().alerts().shown().at(0);
  EXPECT_EQ(alert.message, "Reset Vemble?");
  EXPECT_EQ(alert.info,
            "All workspaces, pinned apps, shortcuts and settings are erased and Vemble's "
            "Accessibility access is removed. Your windows stay open; they all come back to the "
            "screen.");
  ASSERT_EQ(alert.buttons.size(), 2u);
  // Cancel comes first and holds the default role, and Reset is marked destructive, so the choice
  // that erases everything is not the default one.
  EXPECT_EQ(alert.buttons[0].title, "Cancel");
  EXPECT_EQ(alert.buttons[0].role, plat::AlertButton::Role::Default);
  EXPECT_EQ(alert.buttons[1].title, "Reset");
  EXPECT_EQ(alert.buttons[1].role, plat::AlertButton::Role::Destructive);
  // Cancel makes no reset call, and the button can be used again: the second round on the same
  // page gives exactly one.
  EXPECT_EQ(resets, 0);
  world().alerts().answerNext("Reset");
  // This click adds another alert to the list, so the reads through the alert reference are
  // finished before it.
  click("about.reset");
  advance(1);
  EXPECT_EQ(resets, 1);
}

TEST_F(AboutPage, ReplayClosesTheWindowThenStartsTheTour) {
  auto& w = open(P::about);
  click("about.replay");
  // Runs work that is due now without moving the clock. By then the window must be hidden and the
  // tour requested exactly once.
  advance(0);
  EXPECT_FALSE(w.visible());
  EXPECT_EQ(tours, 1);
}

}  // namespace
}  // namespace vemble::test
