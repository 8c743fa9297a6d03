// The launch cover over the frames where an application's window is about to appear.
#include "covers/LaunchCover.h"
#include "platform/Apps.h"
#include "platform/sim/SimPanels.h"
#include "support/SimTest.h"

namespace vemble::test {
namespace {

// The helpers read the shared cover through the simulated desktop's panels, so the tests check
// what is on screen and not only what the cover reports.
class LaunchCoverTest : public SimTest {
 protected:
  LaunchCover& cover() { return LaunchCover::shared(); }
  // The lookup is dereferenced unchecked, so the pid must belong to an application the platform
  // knows; the tests take theirs from launchReady.
  plat::AppInfo app(Pid pid) { return *plat::apps().byPid(pid); }
  const plat::sim::PanelRecord* record() {
    auto w = cover().window();
    return w ? desk().panels().find(*w) : nullptr;
  }
  // Converts the panel's frame to window-server space using the display height of 900 pt, so it
  // compares directly with the rectangles given to show.
  std::optional<Rect> frame() {
    auto* r = record();
    if (!r) return std::nullopt;
    return toWS(r->frame, 900);
  }
  // Reads the opacity as presented at this moment, so a running fade gives a value between 0 and
  // 1; without a window it is 0.
  double alphaNow() {
    auto w = cover().window();
    return w ? desk().panels().presented(*w).alpha : 0;
  }
};

TEST_F(LaunchCoverTest, ShowsOnlyOverRegionsLargerThan80Points) {
  Pid pid = launchReady("com.test.editor");
  struct Case {
    const char* what;
    std::vector<Rect> over;
    // Empty where show must refuse and return false.
    std::optional<Rect> shown;
  };
  // The union spans x 100 to 650 and y 100 to 450, hence 550 × 350. In the clipped case the top 25
  // pt of 200 are cut off, leaving 175.
  const Case cases[] = {
      {"81 × 81 pt", {{200, 200, 81, 81}}, Rect{200, 200, 81, 81}},
      {"80 × 200 pt is refused", {{200, 200, 80, 200}}, std::nullopt},
      {"the union of the frames",
       {{100, 100, 300, 200}, {350, 250, 300, 200}},
       Rect{100, 100, 550, 350}},
      {"clipped to the visible frame (below the menu bar)",
       {{100, 0, 300, 200}},
       Rect{100, 25, 300, 175}},
      {"on no screen: the first screen, clipped to nothing",
       {{5000, 5000, 300, 300}},
       std::nullopt},
      {"no frames", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The cover is shared between the cases, so the last one must have faded out completely before
    // the next begins.
    cover().dismiss();
    advance(0.5);
    ASSERT_FALSE(cover().window()) << c.what;
    bool shown = cover().show(app(pid), c.over);
    EXPECT_EQ(shown, c.shown.has_value()) << c.what;
    if (c.shown) {
      auto f = frame();
      ASSERT_TRUE(f) << c.what;
      EXPECT_NEAR(f->x, c.shown->x, 0.01) << c.what;
      EXPECT_NEAR(f->w, c.shown->w, 0.01) << c.what;
      EXPECT_NEAR(f->y + f->h, c.shown->y + c.shown->h, 0.01) << c.what;
    }
  }
}

TEST_F(LaunchCoverTest, MorphsIntoTheNewWindowAndFades) {
  Pid pid = launchReady("com.test.editor");
  ASSERT_TRUE(cover().show(app(pid), {{100, 100, 600, 400}}));
  double t0 = now();
  cover().windowAppeared(pid, Rect{300, 200, 500, 300});
  // At 0.16 s the fade is under way but unfinished; 0.2 s later it is over.
  advance(0.05 + 0.11);
  auto mid = desk().panels().presented(*cover().window());
  EXPECT_GT(mid.alpha, 0);
  EXPECT_LT(mid.alpha, 1);
  advance(0.2);
  EXPECT_FALSE(cover().window()) << "ordered out once faded, " << since(t0) << " s after";
  // The cover no longer reports a window here, so its panel is looked up as the last number the
  // desktop lists.
  auto* r = desk().panels().find(desk().panels().numbers().back());
  ASSERT_TRUE(r);
  EXPECT_EQ(toWS(r->frame, 900), (Rect{300, 200, 500, 300})) << "it ended on the window's frame";
}

TEST_F(LaunchCoverTest, WithoutAnAnswerItTimesOutAfterTwoSeconds) {
  Pid pid = launchReady("com.test.editor");
  ASSERT_TRUE(cover().show(app(pid), {{100, 100, 600, 400}}));
  advance(1.9);
  EXPECT_TRUE(cover().window());
  EXPECT_DOUBLE_EQ(alphaNow(), 1);
  // 2.0 s reaches the time-out, and 0.23 s more leaves time for the fade.
  advance(0.1 + 0.23);
  EXPECT_FALSE(cover().window());
}

TEST_F(LaunchCoverTest, ActivationsDecideWhetherTheCoverStays) {
  Pid pid = launchReady("com.test.editor");
  Pid other = launchReady("com.test.other");

  // The covered application activates in time: the 0.8 s check leaves the cover.
  ASSERT_TRUE(cover().show(app(pid), {{100, 100, 600, 400}}));
  cover().expectActivation(0.8);
  cover().noteActivation(pid);
  // Past the 0.8 s check but short of the 2 s time-out, so only the check could have removed the
  // cover.
  advance(1.0);
  EXPECT_TRUE(cover().window());

  // A new show for the same application keeps that it activated; another application resets it.
  ASSERT_TRUE(cover().show(app(pid), {{100, 100, 600, 400}}));
  // No activation is reported after this second show, so the cover passes the check only by
  // remembering the first.
  cover().expectActivation(0.8);
  advance(1.0);
  EXPECT_TRUE(cover().window()) << "still counts as activated";
  ASSERT_TRUE(cover().show(app(other), {{100, 100, 600, 400}}));
  cover().expectActivation(0.8);
  advance(0.8 + 0.23);
  EXPECT_FALSE(cover().window()) << "no activation in time";

  // Another application activating dismisses the cover; reports for nobody are ignored.
  ASSERT_TRUE(cover().show(app(pid), {{100, 100, 600, 400}}));
  cover().windowAppeared(other, Rect{0, 0, 100, 100});
  advance(0.3);
  EXPECT_TRUE(cover().window()) << "a window of another process changes nothing";
  // No check is pending for this show and the time-out is far off, so the report itself must
  // dismiss the cover.
  cover().noteActivation(other);
  advance(0.25);
  EXPECT_FALSE(cover().window());
}

TEST_F(LaunchCoverTest, AWindowWithoutFrameFadesInPlaceAndANewShowDuringAFadeStays) {
  Pid pid = launchReady("com.test.editor");
  ASSERT_TRUE(cover().show(app(pid), {{100, 100, 600, 400}}));
  cover().windowAppeared(pid, std::nullopt);
  advance(0.05 + 0.1);
  EXPECT_EQ(frame(), (Rect{100, 100, 600, 400})) << "fades where it is";
  ASSERT_TRUE(cover().show(app(pid), {{200, 200, 300, 300}}));
  // Runs 0.45 s past windowAppeared, beyond the end of the old fade; full opacity shows that it no
  // longer acts on the cover.
  advance(0.3);
  EXPECT_TRUE(cover().window()) << "the new cover is not ordered out by the old fade";
  EXPECT_DOUBLE_EQ(alphaNow(), 1);
}

}  // namespace
}  // namespace vemble::test
