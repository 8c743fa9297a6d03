// The program's own panels on the simulated desktop: where they stack among the desktop's
// windows, what their content draws (read by pixels), their animations on the virtual clock, and
// key panels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Apps.h"
#include "platform/Panels.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/WindowServer.h"
#include "platform/sim/Desktop.h"
#include "support/SimTest.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;

// Red in its left half, a green frame line, nothing in the right half.
class HalfView final : public gfx::View {
 public:
  void draw(gfx::Canvas& c, double) const override {
    c.fill(gfx::Path::ofRect({0, 0, 50, 40}), gfx::Rgba::rgb8(255, 0, 0));
    gfx::Stroke line;
    line.width = 2;
    c.stroke(gfx::Path().moveTo({0, 39}).lineTo({100, 39}), line, gfx::Rgba::rgb8(0, 255, 0));
  }
  Size idealSize(double) const override { return {100, 40}; }
};

class PanelsTest : public test::SimTest {
 protected:
  std::unique_ptr<plat::Panel> make(plat::PanelSpec spec, ScreenRect frame) {
    auto p = plat::panels().make(spec);
    p->setFrame(frame);
    return p;
  }
  // The on-screen windows, front to back.
  std::vector<WindowID> onScreen() {
    std::vector<WindowID> out;
    auto list = plat::windowServer().list(plat::kListOnScreenOnly);
    for (auto& d : list.value()) out.push_back(*d.number);
    return out;
  }
  size_t indexOf(WindowID id) {
    auto all = onScreen();
    return static_cast<size_t>(std::find(all.begin(), all.end(), id) - all.begin());
  }
  std::vector<std::string> journal(const std::string& family) {
    std::vector<std::string> out;
    for (auto& e : world().journal().all())
      if (e.family == family) out.push_back(e.verb + " " + e.args);
    return out;
  }
};

uint32_t pixel(const plat::Image& img, int x, int y) {
  return (*img.pixels)[static_cast<size_t>(y * img.pixelWidth + x)];
}

TEST_F(PanelsTest, APanelDrawsItsContentForPixelProbes) {
  auto panel = make({.level = 3}, {200, 300, 100, 40});
  panel->setContent(std::make_shared<HalfView>());
  plat::Image img = world().render(*panel, 2);
  ASSERT_TRUE(img.pixels);
  EXPECT_EQ(img.pixelWidth, 200);
  EXPECT_EQ(img.pixelHeight, 80);
  EXPECT_EQ(pixel(img, 20, 20), 0xFFFF0000u);   // red on the left
  EXPECT_EQ(pixel(img, 150, 20), 0u);           // clear on the right
  EXPECT_EQ(pixel(img, 150, 77), 0xFF00FF00u);  // the line along the bottom
  // No content: nothing to render.
  auto empty = make({}, {0, 0, 10, 10});
  EXPECT_FALSE(world().render(*empty, 1).pixels);
}

TEST_F(PanelsTest, PanelsStackByLevelAndAboveAGivenWindow) {
  Pid safari = launchReady("com.apple.Safari");
  WindowID back = open(safari, "Back", {100, 100, 400, 300});
  WindowID front = open(safari, "Front", {150, 150, 400, 300});
  auto cover = make({.level = 0, .collection = 73}, {100, 500, 400, 300});
  auto hud = make({.level = plat::panelLevel::kHud}, {500, 400, 200, 100});
  EXPECT_EQ(indexOf(cover->number()), onScreen().size()) << "made ordered out";
  EXPECT_FALSE(cover->visible());

  // A cover sits directly above the window it covers, below the one in front of it.
  cover->orderAbove(back);
  EXPECT_TRUE(cover->visible());
  EXPECT_EQ(indexOf(cover->number()) + 1, indexOf(back));
  EXPECT_LT(indexOf(front), indexOf(cover->number()));
  // Its number is in the window lists with its frame (window-server space), level and alpha.
  auto d = plat::windowServer().describe(std::vector<WindowID>{cover->number()});
  ASSERT_TRUE(d && d->size() == 1);
  EXPECT_EQ(d->front().owner, plat::apps().self().pid());
  EXPECT_EQ(d->front().bounds, (Rect{100, 100, 400, 300}));
  EXPECT_EQ(d->front().layer, 0);

  // A higher level stacks above every normal window; children follow their parent.
  auto tag = make({.level = plat::panelLevel::kHud}, {500, 380, 50, 20});
  auto shade = make({.level = plat::panelLevel::kHud}, {490, 390, 220, 120});
  hud->addChild(*tag, true);
  hud->addChild(*shade, false);
  hud->orderFront();
  EXPECT_TRUE(tag->visible());
  EXPECT_EQ(indexOf(tag->number()) + 1, indexOf(hud->number()));
  EXPECT_EQ(indexOf(hud->number()) + 1, indexOf(shade->number()));
  EXPECT_LT(indexOf(shade->number()), indexOf(front));
  hud->setAlpha(0.5);
  EXPECT_EQ(plat::windowServer().describe(std::vector<WindowID>{hud->number()})->front().alpha,
            0.5);

  hud->orderOut();
  EXPECT_FALSE(tag->visible());
  EXPECT_EQ(indexOf(hud->number()), onScreen().size());
  EXPECT_EQ(indexOf(tag->number()), onScreen().size());
  // A panel that goes away leaves the lists.
  const WindowID gone = cover->number();
  cover.reset();
  EXPECT_EQ(indexOf(gone), onScreen().size());
  EXPECT_EQ(desk().panels().find(gone), nullptr);
}

TEST_F(PanelsTest, AnimationsFollowTheVirtualClockAndReplaceByKey) {
  auto panel = make({.level = 3}, {0, 0, 100, 100});
  panel->orderFront();
  world().journal().clear();
  std::vector<std::string> done;
  plat::animator().run(*panel, {.key = "move",
                                .seconds = 0.4,
                                .timing = anim::Timing::linear(),
                                .frame = ScreenRect{100, 0, 100, 100},
                                .alpha = 0.0,
                                .done = [&] { done.push_back("first"); }});
  // The model jumps to the targets; what is shown moves.
  EXPECT_EQ(panel->frame(), (ScreenRect{100, 0, 100, 100}));
  advance(0.1);
  plat::Presented now = plat::animator().presented(*panel);
  EXPECT_NEAR(now.frame.x, 25, 1e-6);
  EXPECT_NEAR(now.alpha, 0.75, 1e-6);

  // The same key replaces it from where it is; the replaced one never completes.
  const double t0 = world().now();
  plat::animator().run(*panel,
                       {.key = "move",
                        .seconds = 0.2,
                        .timing = anim::Timing::linear(),
                        .frame = ScreenRect{25, 0, 100, 100},
                        .done = [&] { done.push_back("second at " + std::to_string(since(t0))); }});
  EXPECT_NEAR(plat::animator().presented(*panel).frame.x, 25, 1e-6);
  advance(0.1);
  EXPECT_NEAR(plat::animator().presented(*panel).frame.x, 25, 1e-6);
  // The alpha of the replaced group stays where the replacement found it.
  EXPECT_NEAR(plat::animator().presented(*panel).alpha, 0.75, 1e-6);
  EXPECT_TRUE(done.empty());
  advance(0.2);
  EXPECT_THAT(done, ElementsAre("second at 0.200000"));
  EXPECT_FALSE(plat::animator().running(*panel, "move"));
  const std::string win = "win=" + std::to_string(panel->number());
  EXPECT_THAT(journal("animate"), ElementsAre("start " + win + " move", "replace " + win + " move",
                                              "complete " + win + " move"));
  // Another key runs beside it; a panel that goes away takes its animations' completions along.
  bool ran = false;
  plat::animator().run(*panel,
                       {.key = "fade", .seconds = 0.3, .alpha = 1.0, .done = [&] { ran = true; }});
  panel.reset();
  advance(1);
  EXPECT_FALSE(ran);
}

TEST_F(PanelsTest, OnlyAPanelThatCanBecomeKeyTakesIt) {
  // The focus sink: 1 × 1, clear, level 0, can become key.
  auto sink = make({.level = 0, .canBecomeKey = true, .collection = 72}, {0, 0, 1, 1});
  sink->setAlpha(0);
  auto card = make({.level = 101, .ignoresMouse = false, .canBecomeKey = true}, {10, 10, 300, 200});
  auto ring = make({.level = 25}, {10, 10, 300, 200});
  int resigned = 0;
  plat::Token t = sink->onResignKey([&] { ++resigned; });
  sink->makeKey();
  EXPECT_TRUE(sink->isKey());
  EXPECT_TRUE(sink->visible());
  ring->makeKey();
  EXPECT_FALSE(ring->isKey());
  EXPECT_TRUE(sink->isKey());
  card->makeKey();
  EXPECT_FALSE(sink->isKey());
  EXPECT_TRUE(card->isKey());
  EXPECT_EQ(resigned, 0) << "on the next turn";
  advance(0.01);
  EXPECT_EQ(resigned, 1);
}

}  // namespace
}  // namespace vemble
