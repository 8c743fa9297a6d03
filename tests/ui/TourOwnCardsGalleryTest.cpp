// The runs-itself card with its looping tiles and the finish card with the user's keys, in both
// looks, and what the finish card's switch and Done do.
#include <gtest/gtest.h>

#include "TourCardShots.h"
#include "onboarding/draw/FinishCard.h"
#include "onboarding/draw/RunsItselfCard.h"

namespace vemble::tourtest {
namespace {

using Caps = std::vector<std::string>;

const CardActions kOwnActions = {{"skip", [] {}}, {"next", [] {}}};

TEST(TourOwnCardsGallery, RunsItselfCardWithLinksOffAndOn) {
  tour::CoachModel m;
  m.progress = {7, 8};
  expectBoth([&] { return runsItselfCard(m, {false}, kOwnActions); }, "tour-card-runs-itself");
  test::expectMatchesGallery(shot(runsItselfCard(m, {true}, kOwnActions), false),
                             "tour-card-runs-itself-links-on");
}

TEST(TourOwnCardsGallery, EachTileDrawingAlongItsLoop) {
  const struct {
    const char* which;
    double position;
  } frames[] = {{"freeze", 0.1}, {"freeze", 0.32}, {"restart", 0.45}, {"restart", 0.7},
                {"pinned", 0.0}, {"pinned", 0.4},  {"links", 0.2},    {"links", 0.5}};
  for (const auto& f : frames) {
    char name[64];
    std::snprintf(name, sizeof name, "tour-tile-%s-%02d", f.which,
                  static_cast<int>(f.position * 100 + 0.5));
    test::expectMatchesGallery(shot(featureDrawing(f.which, f.position), false), name);
  }
}

tour::FinishFacts everyFinishKey() {
  tour::FinishFacts f;
  f.workspacePie = Caps{"⌥", "Space"};
  f.appPie = Caps{"⌥", "A"};
  f.windowPie = Caps{"⌥", "W"};
  f.workspaceNumber = Caps{"⌃", "1–9"};
  f.previousWorkspace = Caps{"⌃", "←"};
  f.nextWorkspace = Caps{"⌃", "→"};
  f.swipeEnabled = true;
  f.fingersLow = 3;
  f.fingersHigh = 4;
  return f;
}

TEST(TourOwnCardsGallery, FinishCardWithEveryKeyAndWithNone) {
  tour::CoachModel m;
  m.progress = {8, 8};
  const bool off = false, on = true;
  test::expectMatchesGallery(shot(finishCard(m, everyFinishKey(), &off, {}), false),
                             "tour-card-finish");
  test::expectMatchesGallery(shot(finishCard(m, everyFinishKey(), &on, {}), true),
                             "tour-card-finish-dark");
  tour::FinishFacts some;
  some.cmdTabAppPie = true;
  some.nextWorkspace = Caps{"⌃", "→"};
  test::expectMatchesGallery(shot(finishCard(m, some, &on, {}), false), "tour-card-finish-some");
  expectBoth([&] { return finishCard(m, tour::FinishFacts{}, &off, {}); }, "tour-card-finish-none");
}

TEST(TourOwnCards, OnlyTheFinishSwitchsTrackIsAButtonAndDoneHandsOnItsPosition) {
  std::unique_ptr<gfx::Canvas> measuring = plat::painter::measuringCanvas();
  tour::CoachModel m;
  bool launch = true;
  std::optional<bool> given;
  TourCardView view(
      *measuring,
      [&] { return finishCard(m, everyFinishKey(), &launch, [&](bool v) { given = v; }); },
      lookOf(false));
  const Size size = view.idealSize(0);
  EXPECT_EQ(size.w, 360);
  const std::vector<CardHit> hits = view.hits(size);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].title, "login");
  EXPECT_EQ(hits[0].rect.size(), (Size{38, 22}));
  EXPECT_FALSE(hits[0].action) << "its host flips the switch";
  EXPECT_FALSE(view.click({30, hits[0].rect.midY()}, size)) << "the label is no button";
  launch = false;
  EXPECT_TRUE(view.press("Done", size));
  EXPECT_EQ(given, false);

  // Without keys the plate keeps its padding, and the hint about the pie keys is left out.
  TourCardView bare(
      *measuring, [&] { return finishCard(m, {}, &launch, {}); }, lookOf(false));
  EXPECT_LT(bare.idealSize(0).h, size.h - 100);
}

}  // namespace
}  // namespace vemble::tourtest
