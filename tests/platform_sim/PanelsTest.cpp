// The program's own panels on the simulated desktop: where they stack among the desktop's
// windows, what their content draws (read by pixels), their animations on the virtual clock, and
// key panels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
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

// Tests find a panel's changes in the record by their text: numbers read as a stream writes them
// (frames and shadows) and as std::to_string does (alpha), whatever the value.
TEST_F(PanelsTest, TheRecordWritesAPanelsNumbersAsStreamsAndToStringDo) {
  auto panel = make({.level = plat::panelLevel::kHud}, {0, 0, 10, 10});
  const std::string win = "win=" + std::to_string(panel->number());
  const std::vector<double> values = {0,        -0.0,     0.5,   1.0 / 3, -12.25, 1234567, 1e-5,
                                      123456.5, 2.5e-300, 1e300, 640,     999999, -999999, 1e6};
  for (double v : values) {
    world().journal().clear();
    panel->setFrame({v, -v, v * 3, 100});
    panel->setAlpha(v);
    panel->setShadow(plat::PanelShadow{.radius = v, .offset = {v / 7, 4}, .opacity = v * 2});
    std::ostringstream frame, shadow;
    frame << ScreenRect{v, -v, v * 3, 100};
    shadow << "radius " << v << " offset " << v / 7 << "," << 4.0 << " opacity " << v * 2;
    EXPECT_THAT(journal("panel"), ElementsAre("frame " + win + " " + frame.str(),
                                              "alpha " + win + " " + std::to_string(v),
                                              "shadow " + win + " " + shadow.str()))
        << v;
  }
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

// A solid colour over the whole of what it draws in.
class Solid final : public gfx::View {
 public:
  Solid(gfx::Rgba c, Size size) : c_(c), size_(size) {}
  void draw(gfx::Canvas& c, double) const override {
    c.fill(gfx::Path::ofRect({0, 0, size_.w, size_.h}), c_);
  }
  Size idealSize(double) const override { return size_; }

 private:
  gfx::Rgba c_;
  Size size_;
};

uint32_t rgb(const plat::Image& img, int x, int y) {
  return pixel(img, x, y) & 0xFFFFFF;
}
uint32_t alphaAt(const plat::Image& img, int x, int y) {
  return pixel(img, x, y) >> 24;
}

TEST_F(PanelsTest, LayersDrawInOrderWithTheirLooks) {
  auto panel = make({.level = 3}, {0, 0, 100, 100});
  plat::Layer& root = panel->rootLayer();
  EXPECT_EQ(root.frame(), (Rect{0, 0, 100, 100})) << "the root follows the panel's bounds";
  plat::Layer& card = root.add("card");
  card.setFrame({10, 10, 80, 80});
  card.setBackground(gfx::Rgba::rgb8(0, 0, 255));
  card.set(plat::LayerProp::CornerRadius, 20);
  plat::Layer& badge = card.add("badge");
  badge.setFrame({60, 0, 30, 30});  // reaches past the card's right edge
  badge.setContents(std::make_shared<Solid>(gfx::Rgba::rgb8(255, 0, 0), Size{30, 30}));
  plat::Image img = world().render(*panel);
  ASSERT_TRUE(img.pixels);
  EXPECT_EQ(rgb(img, 50, 50), 0x0000FFu);
  EXPECT_EQ(alphaAt(img, 11, 11), 0u) << "rounded corner";
  EXPECT_EQ(alphaAt(img, 5, 5), 0u) << "outside the card";
  EXPECT_EQ(rgb(img, 75, 15), 0xFF0000u) << "a sublayer in its parent's space, on top";
  EXPECT_EQ(rgb(img, 95, 15), 0xFF0000u) << "not clipped by its parent";
  // Clipping to the rounded bounds.
  card.setClips(true);
  img = world().render(*panel);
  EXPECT_EQ(alphaAt(img, 95, 15), 0u);
  EXPECT_EQ(alphaAt(img, 88, 12), 0u) << "the badge cut by the card's corner";
  EXPECT_EQ(rgb(img, 80, 25), 0xFF0000u);
  card.setClips(false);
  // Opacity of a group: half of the whole, not of each part.
  card.set(plat::LayerProp::Opacity, 0.5);
  img = world().render(*panel);
  EXPECT_NEAR(alphaAt(img, 75, 15), 128u, 2);
  EXPECT_NEAR(alphaAt(img, 50, 50), 128u, 2);
  card.set(plat::LayerProp::Opacity, 1);
  // A mask: its alpha cuts the layer and its sublayers.
  plat::Image mask;
  mask.view = std::make_shared<HalfView>();  // opaque on its left half
  mask.scale = 1;
  card.setMask(mask);
  img = world().render(*panel);
  EXPECT_EQ(rgb(img, 30, 50), 0x0000FFu);
  EXPECT_EQ(alphaAt(img, 75, 50), 0u);
  card.setMask({});
  // Scale about the anchor (the centre): the card covers 55 … 45 around the middle at 0.25.
  card.set(plat::LayerProp::Scale, 0.25);
  img = world().render(*panel);
  EXPECT_EQ(rgb(img, 50, 50), 0x0000FFu);
  EXPECT_EQ(alphaAt(img, 35, 50), 0u);
  card.set(plat::LayerProp::Scale, 1);
  // Hidden layers draw nothing; a removed one is gone; the shadow falls below and outside.
  badge.setHidden(true);
  EXPECT_EQ(alphaAt(world().render(*panel), 95, 15), 0u);
  card.remove("badge");
  EXPECT_EQ(card.find("badge"), nullptr);
  card.setShadow({.opacity = 1, .radius = 2, .offset = {0, 6}});
  img = world().render(*panel);
  EXPECT_GT(alphaAt(img, 50, 94), 100u) << "below the card";
  EXPECT_EQ(alphaAt(img, 50, 5), 0u) << "not above it";
  EXPECT_EQ(rgb(img, 50, 50), 0x0000FFu) << "the card over its shadow";
}

TEST_F(PanelsTest, LayerAnimationsArePresentedOnTheVirtualClock) {
  auto panel = make({.level = 3}, {0, 0, 100, 100});
  plat::Layer& pie = panel->rootLayer().add("pie");
  pie.setFrame({0, 0, 100, 100});
  world().journal().clear();
  auto& animator = plat::animator();
  std::vector<std::string> done;
  animator.run(pie, {.key = "swell",
                     .seconds = 0.4,
                     .timing = anim::Timing::linear(),
                     .changes = {{.prop = plat::LayerProp::Scale, .from = 0.5, .to = 1.5},
                                 {.prop = plat::LayerProp::Opacity, .to = 0}},
                     .done = [&] { done.push_back("swell"); }});
  EXPECT_EQ(pie.get(plat::LayerProp::Scale), 1.5) << "the model holds the end";
  EXPECT_NEAR(animator.presented(pie, plat::LayerProp::Scale), 0.5, 1e-9);
  advance(0.1);
  EXPECT_NEAR(animator.presented(pie, plat::LayerProp::Scale), 0.75, 1e-6);
  EXPECT_NEAR(animator.presented(pie, plat::LayerProp::Opacity), 0.75, 1e-6);
  // A keyframed shake under another key runs beside it.
  animator.run(pie,
               {.key = "shake",
                .seconds = 0.4,
                .timing = anim::Timing::keyframed({}, {0, 0.25, 0.5, 1}),
                .changes = {{.prop = plat::LayerProp::TranslationX, .values = {0, 10, -10, 0}}}});
  advance(0.1);
  EXPECT_NEAR(animator.presented(pie, plat::LayerProp::TranslationX), 10, 1e-6);
  EXPECT_NEAR(animator.presented(pie, plat::LayerProp::Scale), 1, 1e-6);
  // The same key replaces from the presented value; what only the old group moved stays there.
  animator.run(pie, {.key = "swell",
                     .seconds = 0.2,
                     .timing = anim::Timing::linear(),
                     .changes = {{.prop = plat::LayerProp::Scale, .to = 2}},
                     .done = [&] { done.push_back("swell again"); }});
  EXPECT_NEAR(animator.presented(pie, plat::LayerProp::Scale), 1, 1e-6);
  EXPECT_NEAR(pie.get(plat::LayerProp::Opacity), 0.5, 1e-6);
  advance(0.1);
  EXPECT_NEAR(animator.presented(pie, plat::LayerProp::Scale), 1.5, 1e-6);
  EXPECT_NEAR(animator.presented(pie, plat::LayerProp::TranslationX), -10, 1e-6);
  advance(0.2);
  EXPECT_THAT(done, ElementsAre("swell again"));
  // Fill forwards: the end values stay after completion.
  EXPECT_EQ(animator.presented(pie, plat::LayerProp::Scale), 2);
  EXPECT_EQ(animator.presented(pie, plat::LayerProp::TranslationX), 0);
  EXPECT_FALSE(animator.running(pie, "swell"));
  EXPECT_THAT(journal("animate"), ElementsAre("start layer pie swell", "start layer pie shake",
                                              "replace layer pie swell", "complete layer pie swell",
                                              "complete layer pie shake"));
  // What is drawn follows the presented values: half way through a fade in.
  pie.setBackground(gfx::kBlack);
  animator.run(pie, {.key = "fade",
                     .seconds = 1,
                     .timing = anim::Timing::linear(),
                     .changes = {{.prop = plat::LayerProp::Opacity, .from = 0, .to = 1}}});
  animator.run(
      pie, {.key = "swell", .seconds = 0, .changes = {{.prop = plat::LayerProp::Scale, .to = 1}}});
  advance(0.5);
  EXPECT_NEAR(alphaAt(world().render(*panel), 50, 50), 128u, 2);
  // A spring settles on its end and overshoots on the way.
  animator.run(pie, {.key = "spring",
                     .seconds = 1,
                     .timing = anim::Timing::springResponse(0.2, 0.3),
                     .changes = {{.prop = plat::LayerProp::Scale, .from = 0, .to = 1}}});
  double most = 0;
  for (int i = 0; i < 20; ++i) {
    advance(0.01);
    most = std::max(most, animator.presented(pie, plat::LayerProp::Scale));
  }
  EXPECT_GT(most, 1.1);
  advance(2);
  EXPECT_EQ(animator.presented(pie, plat::LayerProp::Scale), 1);
  // A layer removed while it animates takes its animation and completion along.
  bool ran = false;
  plat::Layer& gone = panel->rootLayer().add("gone");
  animator.run(gone, {.key = "k",
                      .seconds = 0.3,
                      .changes = {{.prop = plat::LayerProp::Opacity, .to = 0}},
                      .done = [&] { ran = true; }});
  panel->rootLayer().remove("gone");
  plat::Layer& again = panel->rootLayer().add("again");
  EXPECT_FALSE(animator.running(again, "k"));
  EXPECT_EQ(animator.presented(again, plat::LayerProp::Opacity), 1);
  advance(1);
  EXPECT_FALSE(ran);
}

TEST_F(PanelsTest, ATransitionCrossFadesOrPushesTheContent) {
  auto panel = make({.level = 3}, {0, 0, 100, 40});
  plat::Layer& root = panel->rootLayer();
  panel->setContent(std::make_shared<Solid>(gfx::Rgba::rgb8(255, 0, 0), Size{100, 40}));
  auto blue = std::make_shared<Solid>(gfx::Rgba::rgb8(0, 0, 255), Size{100, 40});
  bool finished = false;
  plat::animator().transition(root, blue, {.kind = plat::Transition::Kind::Fade}, 0.4,
                              anim::Timing::linear(), [&] { finished = true; });
  EXPECT_EQ(panel->content(), blue);
  advance(0.2);
  plat::Image img = world().render(*panel);
  const uint32_t mid = pixel(img, 50, 20);
  EXPECT_NEAR((mid >> 16) & 0xFF, 128u, 2) << "red fading out";
  EXPECT_NEAR(mid & 0xFF, 128u, 2) << "blue fading in";
  EXPECT_EQ(mid >> 24, 255u) << "a cross-fade of opaque pictures stays opaque";
  advance(0.3);
  EXPECT_TRUE(finished);
  EXPECT_FALSE(root.outgoing());
  EXPECT_EQ(rgb(world().render(*panel), 50, 20), 0x0000FFu);
  // A push from the right: half way, the old content on the left, the new on the right.
  plat::animator().transition(
      root, std::make_shared<Solid>(gfx::Rgba::rgb8(0, 255, 0), Size{100, 40}),
      {.kind = plat::Transition::Kind::Push, .from = {1, 0}}, 0.4, anim::Timing::linear());
  advance(0.2);
  img = world().render(*panel);
  EXPECT_EQ(rgb(img, 25, 20), 0x0000FFu);
  EXPECT_EQ(rgb(img, 75, 20), 0x00FF00u);
  // Stopped half way, the new content shows alone.
  plat::animator().remove(root, "transition");
  EXPECT_EQ(rgb(world().render(*panel), 25, 20), 0x00FF00u);
}

TEST_F(PanelsTest, ReduceMotionMakesAnimationsJumpToTheirEnds) {
  auto panel = make({.level = 3}, {0, 0, 100, 100});
  panel->orderFront();
  plat::Layer& layer = panel->rootLayer().add("ring");
  desk().look().setReduceMotion(true);
  std::vector<std::string> done;
  plat::animator().run(*panel, {.key = "move",
                                .seconds = 0.5,
                                .timing = anim::Timing::springResponse(0.3, 0.7),
                                .frame = ScreenRect{200, 0, 100, 100},
                                .done = [&] { done.push_back("panel"); }});
  plat::animator().run(layer, {.key = "swell",
                               .seconds = 0.5,
                               .changes = {{.prop = plat::LayerProp::Scale, .from = 0, .to = 1}},
                               .done = [&] { done.push_back("layer"); }});
  EXPECT_EQ(plat::animator().presented(*panel).frame.x, 200);
  EXPECT_EQ(plat::animator().presented(layer, plat::LayerProp::Scale), 1);
  EXPECT_TRUE(done.empty()) << "completions on the next turn";
  advance(0.001);
  EXPECT_THAT(done, ElementsAre("panel", "layer"));
  // Read at each start: turned off, animations move again.
  desk().look().setReduceMotion(false);
  plat::animator().run(layer, {.key = "swell",
                               .seconds = 0.5,
                               .timing = anim::Timing::linear(),
                               .changes = {{.prop = plat::LayerProp::Scale, .from = 0, .to = 1}}});
  advance(0.25);
  EXPECT_NEAR(plat::animator().presented(layer, plat::LayerProp::Scale), 0.5, 1e-6);
}

TEST_F(PanelsTest, ShadowsContentSizeAndCursorRectsAreRecorded) {
  auto card = make({.level = 3, .ignoresMouse = false, .hasShadow = true}, {100, 500, 200, 100});
  EXPECT_EQ(card->shadow(), plat::PanelShadow{}) << "a panel made with a shadow casts the default";
  card->setContent(std::make_shared<Solid>(gfx::kWhite, Size{200, 100}));
  card->setShadow(plat::PanelShadow{.radius = 4, .offset = {0, 6}, .opacity = 0.5});
  int margin = 0;
  plat::Image img = world().renderShadowed(*card, 1, &margin);
  EXPECT_EQ(margin, 18);
  EXPECT_EQ(img.pixelWidth, 200 + 2 * margin);
  EXPECT_EQ(pixel(img, margin + 100, margin + 50), 0xFFFFFFFFu) << "the content over its shadow";
  EXPECT_GT(alphaAt(img, margin + 100, margin + 100 + 3), 60u) << "below the card";
  EXPECT_EQ(alphaAt(img, margin + 100, margin - 12), 0u) << "nothing far above it";
  card->setShadow(std::nullopt);
  EXPECT_EQ(world().renderShadowed(*card, 1, &margin).pixelWidth, 200);
  EXPECT_EQ(margin, 0);

  // The content size keeps the top left corner (screen space is y up).
  card->setContentSize({300, 40});
  EXPECT_EQ(card->frame(), (ScreenRect{100, 560, 300, 40}));
  EXPECT_EQ(card->rootLayer().frame(), (Rect{0, 0, 300, 40}));

  card->setCursorRects(
      {{{0, 0, 300, 40}, plat::Cursor::Arrow}, {{250, 10, 20, 20}, plat::Cursor::PointingHand}});
  EXPECT_EQ(desk().panels().cursorAt(card->number(), {10, 10}), plat::Cursor::Arrow);
  EXPECT_EQ(desk().panels().cursorAt(card->number(), {255, 15}), plat::Cursor::PointingHand)
      << "the later rectangle wins";
  EXPECT_EQ(desk().panels().cursorAt(card->number(), {310, 15}), std::nullopt);
  EXPECT_EQ(card->cursorRects().size(), 2u);
  const std::string win = "win=" + std::to_string(card->number());
  auto calls = journal("panel");
  EXPECT_THAT(calls, ::testing::Contains("shadow " + win + " radius 4 offset 0,6 opacity 0.5"));
  EXPECT_THAT(calls, ::testing::Contains("contentSize " + win + " 300.000000x40.000000"));
  EXPECT_THAT(calls,
              ::testing::Contains("cursors " + win +
                                  " arrow@(0, 0, 300 x 40) pointingHand@(250, 10, 20 x 20)"));
}

}  // namespace
}  // namespace vemble
