// Application events: launches observed after the start (with the look a second later), what a
// quit leaves behind, whether an activation was asked for, and the check mark at start.

#include <gtest/gtest.h>

#include "platform/Menus.h"
#include "platform/Platform.h"
#include "platform/StatusItem.h"
#include "tracking/JumpFixture.h"
#include "visibility/WindowVisibility.h"

namespace vemble {
namespace {

using plat::sim::AppProfile;
using test::JumpTest;
using test::TrackerTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Log lines are looked up by their format, so the placeholder stays unfilled and the wording must
// match the program's exactly.
constexpr std::string_view kShownAgain = "shown here again: %{public}@";
constexpr std::string_view kKeptHidden =
    "hidden here: %{public}@ was handed the front, moving focus here";

class AppEventsTest : public JumpTest {};

TEST_F(AppEventsTest, AnAccessibilityBlindLaunchIsSeenByTheLookASecondLater) {
  AppProfile blind;
  blind.axBlind = true;
  plat::sim::AppSpec spec = appSpec("com.example.blind", blind);
  spec.windows = {windowSpec("Canvas", {100, 100, 600, 400})};
  spec.windowsAfter = 0.5;
  desk().launch(spec);
  advance(0.9);
  EXPECT_EQ(wm().owner(std::string_view("com.example.blind")), std::nullopt);
  advance(0.2);
  EXPECT_EQ(wm().owner(std::string_view("com.example.blind")), mainID());
  EXPECT_EQ(lines("AX-blind app, tracking per app: %{public}@").size(), 1u);
}

TEST_F(AppEventsTest, AQuitLeavesNothingOfTheProcessInTheTracker) {
  desk().clickWindow(here_);
  advance(1);
  // Makes sure the editor is in the list before it quits; otherwise finding it gone afterwards
  // would prove nothing.
  ASSERT_TRUE(std::count(tracker().appMRU().begin(), tracker().appMRU().end(), editor_));
  desk().quit(editor_);
  // No time passes: whatever the quit leaves to be done must be finished at the same virtual
  // instant.
  advance(0);
  EXPECT_FALSE(tracker().pid(here_));
  EXPECT_FALSE(tracker().pid(there_));
  EXPECT_FALSE(inMRU(here_));
  EXPECT_EQ(std::count(tracker().appMRU().begin(), tracker().appMRU().end(), editor_), 0);
  for (const auto& g : tracker().recentlyGone()) EXPECT_NE(g.pid, editor_);
  EXPECT_EQ(workspaceOf(there_), std::nullopt);
  // Both windows went back to their workspaces' quit record.
  EXPECT_EQ(wm().quitRecords().count("com.example.editor"), 1u);
}

// Each case hides the mail application in Main, plays one possible sign of the user's wish, then
// activates it. The format that gets logged tells whether it was shown again or kept hidden.
TEST_F(AppEventsTest, AnAppHiddenHereComesBackOnlyWhenTheUserAskedForIt) {
  enum class Before { Nothing, Return05, Return15, Click, Switcher, Switch };
  struct Case {
    const char* name;
    Before before;              // then the mail application comes forward
    std::string_view expected;  // a log format, or empty for neither
  };
  const std::vector<Case> cases = {
      {"by itself", Before::Nothing, kKeptHidden},
      {"Return 0.5 s before", Before::Return05, kShownAgain},
      {"Return 1.5 s before", Before::Return15, kKeptHidden},
      {"a click just before", Before::Click, kShownAgain},
      {"a choice in the app switcher", Before::Switcher, kShownAgain},
      {"within the quiet time after a switch", Before::Switch, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Marked anew for each case, because a case that ends in "shown here again" may have undone
    // the mark.
    WindowVisibility::shared().markHiddenHere(mainID(), "com.example.mail");
    desk().activate(desk().finderPid());
    // With the second that ends each case, this puts at least 2.5 s between one case's sign and
    // the next case. A Return key press already stops counting at 1.5 s, so none carries over.
    advance(1.5);
    world().log().clear();
    switch (c.before) {
      case Before::Nothing:
        break;
      case Before::Return05:
      case Before::Return15:
        tracker().noteLaunchKey();
        // The two Return cases lie on either side of the limit: after 0.5 s the key still explains
        // the activation, after 1.5 s it no longer does.
        advance(c.before == Before::Return05 ? 0.5 : 1.5);
        break;
      case Before::Click:
        tracker().noteClick({700, 400}, false);
        break;
      case Before::Switcher:
        tracker().noteSwitcherChoice();
        break;
      case Before::Switch:
        // Goes away and back so that Main, where the application is hidden, is active again. The
        // activation 0.1 s later falls in the quiet time, and the second clear drops anything the
        // switches logged.
        wm().switchToWorkspace(work_, false, std::nullopt);
        wm().switchToWorkspace(mainID(), false, std::nullopt);
        advance(0.1);
        world().log().clear();
        break;
    }
    desk().activate(mail_);
    advance(0);
    // Both formats are counted in every case, so the quiet-time case, with its empty expectation,
    // requires that neither line appears.
    EXPECT_EQ(lines(kShownAgain).size(), c.expected == kShownAgain ? 1u : 0u);
    EXPECT_EQ(lines(kKeptHidden).size(), c.expected == kKeptHidden ? 1u : 0u);
    advance(1);
  }
}

// The menu-bar item as the tests see it.
class RecordingStatusItem final : public plat::StatusItem {
 public:
  // The full history lets a test show that no title was ever set; current holds just the last one,
  // which title() hands back to the program.
  std::vector<std::string> titles;
  plat::AttributedText current;
  void setImage(const plat::Image&, bool) override {}
  void setTitle(const plat::AttributedText& title) override {
    current = title;
    titles.push_back(title.text);
  }
  plat::AttributedText title() const override { return current; }
  void setToolTip(std::string) override {}
  void setAccessibilityLabel(std::string) override {}
  void setImagePosition(plat::ImagePosition) override {}
  void setVisible(bool) override {}
  bool visible() const override { return true; }
  void setDot(std::optional<Rect>) override {}
  // Clicks and menus play no part in these tests, so the answers from here on are empty ones.
  plat::Token onClick(plat::Task) override { return {}; }
  std::optional<plat::MenuChoice> popUp(const plat::MenuModel&) override { return std::nullopt; }
  std::optional<ScreenRect> buttonWindowFrame() override { return std::nullopt; }
  std::optional<Rect> imageRectInButton() override { return std::nullopt; }
  void setMainMenu(const plat::MenuModel&) override {}
};

class TrustFlashTest : public TrackerTest {};

TEST_F(TrustFlashTest, TheStartFlashesACheckMarkForTwoSeconds) {
  RecordingStatusItem item;
  // The item lives on this test's stack while the world belongs to the fixture, so the pointer is
  // taken back before the test returns.
  world().platform().status = &item;
  int redraws = 0;
  tracker().refreshMenu = [&] {
    ++redraws;
    // Writes the plain title, so the check mark seen after the first redraw must have been added
    // after this ran, and the second redraw is enough to remove it.
    item.setTitle({"Main"});
  };
  tracker().start();
  advance(0);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(item.current.text, "Main \u2713");
  EXPECT_TRUE(item.current.menuBarFont);
  // The two steps bracket the two seconds: at 1.99 s there is still one redraw, at 2.01 s the
  // second has come.
  advance(1.99);
  EXPECT_EQ(redraws, 1);
  advance(0.02);
  EXPECT_EQ(redraws, 2);
  EXPECT_EQ(item.current.text, "Main");
  world().platform().status = nullptr;
}

TEST_F(TrustFlashTest, WithoutADelegateOrAStatusItemNothingFlashes) {
  RecordingStatusItem item;
  world().platform().status = &item;
  tracker().start();  // no delegate's redraw
  // Longer than the two-second flash, so neither setting the mark nor clearing it could go
  // unnoticed.
  advance(3);
  EXPECT_THAT(item.titles, IsEmpty());
  world().platform().status = nullptr;
}

}  // namespace
}  // namespace vemble
