// The welcome card with the application icon, the runs-itself card with its looping tiles and the
// finish card with the user's keys, in both looks; how the welcome icon grows in, and what the
// welcome card's buttons and the finish card's switch and Done do.
#include <gtest/gtest.h>

#include "TourCardShots.h"
#include "onboarding/draw/FinishCard.h"
#include "onboarding/draw/Pictures.h"
#include "onboarding/draw/RunsItselfCard.h"
#include "onboarding/draw/WelcomeCard.h"

namespace vemble::tourtest {
namespace {

using Caps = std::vector<std::string>;

const CardActions kOwnActions = {{"skip", [] {}}, {"next", [] {}}};

plat::Image appIcon() {
  return plat::painter::toImage(QImage(VEMBLE_APP_ICON));
}

TEST(TourOwnCardsGallery, WelcomeCardWithTheApplicationIcon) {
  ASSERT_FALSE(appIcon().isNull());
  expectBoth([] { return welcomeCard(appIcon(), kOwnActions); }, "tour-card-welcome");
  // Without the icon its square stays empty.
  test::expectMatchesGallery(shot(welcomeCard({}, kOwnActions), false),
                             "tour-card-welcome-no-icon");
}

TEST(TourOwnCards, TheWelcomeCardIs440WideRunsTheTourActionsAndKeepsItsPlaceWithoutAnIcon) {
  test::ensureGuiApp();
  std::unique_ptr<gfx::Canvas> measuring = plat::painter::measuringCanvas();
  int next = 0, skip = 0;
  const CardActions actions = {{"next", [&] { ++next; }}, {"skip", [&] { ++skip; }}};
  TourCardView view(
      *measuring, [&] { return welcomeCard(appIcon(), actions); }, lookOf(false));
  const Size size = view.idealSize(0);
  EXPECT_EQ(size.w, 440);
  EXPECT_EQ(size.h, std::round(size.h)) << "whole points, as its panel is";
  const std::vector<CardHit> hits = view.hits(size);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].title, "Get Started");
  EXPECT_TRUE(hits[0].isDefault);
  EXPECT_EQ(hits[1].title, "Skip tour");
  EXPECT_EQ(hits[1].rect.maxY(), size.h - 22) << "Skip tour is the last line, 22 points up";
  EXPECT_TRUE(view.returnKey(size));
  EXPECT_TRUE(view.click(hits[1].rect.center(), size));
  EXPECT_EQ(next, 1);
  EXPECT_EQ(skip, 1);
  // The icon's stage: 46 points over a 140-point square, 36 under it.
  EXPECT_GE(hits[0].rect.y, 46 + 140 + 36);
  TourCardView bare(
      *measuring, [&] { return welcomeCard({}, actions); }, lookOf(false));
  EXPECT_EQ(bare.idealSize(0), size);
}

// A real desktop draws a card a while after it comes up; only its draw starts the icon's grow-in,
// so the card asks for frames until it has been drawn.
TEST(TourOwnCards, ACardAsksForFramesUntilItsFirstDrawThenOnlyWhileSomethingMoves) {
  test::ensureGuiApp();
  std::unique_ptr<gfx::Canvas> measuring = plat::painter::measuringCanvas();
  TourCardView view(
      *measuring, [] { return welcomeCard(appIcon(), kOwnActions); }, lookOf(false, false));
  EXPECT_TRUE(view.moving(10));
  EXPECT_TRUE(view.moving(11.9)) << "not drawn yet";
  const QImage first = plat::painter::render(view, view.idealSize(0), 1, 12);
  EXPECT_TRUE(view.moving(12.5)) << "the icon grows in";
  EXPECT_FALSE(view.moving(14)) << "and stands";

  TourCardView never(
      *measuring, [] { return welcomeCard(appIcon(), kOwnActions); }, lookOf(false, false));
  EXPECT_TRUE(never.moving(0));
  EXPECT_FALSE(never.moving(TourCardView::kFirstDrawWait)) << "a card never drawn stops asking";
}

TEST(TourOwnCards, TheFlatIconIsOneBitmapAtTheCanvasPixels) {
  test::ensureGuiApp();
  struct Flatten final : gfx::View {
    plat::Image icon;
    mutable plat::Image flat, none;
    void draw(gfx::Canvas& c, double) const override {
      flat = flatIcon(c, icon, 96);
      none = flatIcon(c, {}, 96);
    }
    Size idealSize(double) const override { return {10, 10}; }
  } view;
  view.icon = appIcon();
  ASSERT_EQ(view.icon.pixelWidth, 256);
  plat::painter::render(view, {10, 10}, 2);
  EXPECT_EQ(view.flat.pixelWidth, 192);
  EXPECT_EQ(view.flat.pixelHeight, 192);
  EXPECT_TRUE(view.flat.pixels);
  EXPECT_TRUE(view.none.isNull());
}

// The welcome icon, a red square here, drawn at `now` on a motion kept between draws.
class WelcomeIconFrames {
 public:
  explicit WelcomeIconFrames(bool reduce) : look_(lookOf(false, reduce)) {
    test::ensureGuiApp();
    auto pixels = std::make_shared<std::vector<uint32_t>>(64, 0xffff0000u);
    red_ = plat::Image{"red", 8, 8, 1, pixels, nullptr};
  }
  // The picture's pixel at (x, y) points of the 140-point square, drawn at `now`.
  QRgb at(double now, double x, double y) {
    const BlockPtr icon = welcomeIcon(red_);
    EXPECT_EQ(plateFor(icon), (Size{172, 172}));
    PlateShot view(icon, {172, 172}, look_, motion_, now);
    const QImage img = plat::painter::render(view, view.idealSize(0), 1);
    return img.pixel(static_cast<int>(16 + x), static_cast<int>(16 + y));
  }
  bool moving(double now) const { return motion_.moving(now); }

 private:
  CardLook look_;
  CardMotion motion_;
  plat::Image red_;
};

bool red(QRgb p) {
  return qRed(p) > 240 && qGreen(p) < 15 && qBlue(p) < 15;
}

TEST(TourOwnCards, TheWelcomeIconGrowsFromNinetyPercentAndFadesInAfterATenth) {
  WelcomeIconFrames frames(false);
  // A point inside the full icon's left edge (22 points in): outside it while it is smaller.
  const double edge = 23.5;
  const QRgb plate = frames.at(10, 5, 5);
  EXPECT_EQ(frames.at(10, 70, 70), plate) << "clear when it comes on screen";
  EXPECT_EQ(frames.at(10.08, 70, 70), plate) << "still clear before a tenth of a second";
  EXPECT_TRUE(frames.moving(10.08));
  const QRgb middle = frames.at(10.3, 70, 70);
  EXPECT_GT(qGreen(plate) - qGreen(middle), 40) << "fading in";
  EXPECT_FALSE(red(middle));
  EXPECT_GT(qGreen(frames.at(10.3, edge, 70)), qGreen(middle) + 40) << "not yet at full size";
  EXPECT_TRUE(red(frames.at(12, 70, 70)));
  EXPECT_TRUE(red(frames.at(12, edge, 70)));
  EXPECT_EQ(frames.at(12, 22 - 3, 70), plate) << "96 points in the middle of 140";
  EXPECT_FALSE(frames.moving(12)) << "no frames once it stands";
}

TEST(TourOwnCards, WithLessMotionTheWelcomeIconStandsWholeAtOnce) {
  WelcomeIconFrames frames(true);
  EXPECT_TRUE(red(frames.at(10, 70, 70)));
  EXPECT_TRUE(red(frames.at(10, 23.5, 70)));
  EXPECT_FALSE(frames.moving(10));
}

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
  // The keys by the names this desktop gives them, the widest rows the defaults make.
  f.workspacePie = Caps{"Alt", "Caps Lock"};
  f.appPie = Caps{"Super", "Tab"};
  f.windowPie = Caps{"Ctrl", "Super", "`"};
  f.workspaceNumber = Caps{"Super", "1–9"};
  f.previousWorkspace = Caps{"Super", "←"};
  f.nextWorkspace = Caps{"Super", "→"};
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
  some.appPie = Caps{"Super", "Tab"};
  some.nextWorkspace = Caps{"Super", "→"};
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
  EXPECT_GE(size.w, 360);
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
