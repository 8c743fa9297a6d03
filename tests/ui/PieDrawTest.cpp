// The pie's drawing: the shapes and numbers it is built from, pixel probes of the ring's layers and
// badges, and where the items, marks and texts land (a recording canvas).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Gallery.h"
#include "PieDrawSupport.h"
#include "pie/draw/ArcText.h"
#include "pie/draw/Badges.h"
#include "pie/draw/ItemViews.h"
#include "pie/draw/RingShapes.h"
#include "pie/draw/RingView.h"
#include "platform/painter/QtCanvas.h"

namespace vemble::piedrawtest {
namespace {

using namespace piedraw;
constexpr double kPiD = 3.14159265358979323846;

// A view drawing `fn` about the centre of a `side` square.
struct Probe final : gfx::View {
  std::function<void(gfx::Canvas&)> fn;
  double side = 100;
  void draw(gfx::Canvas& c, double) const override {
    c.translate(side / 2, side / 2);
    fn(c);
  }
  Size idealSize(double) const override { return {side, side}; }
};

QImage probe(double side, double pixelScale, std::function<void(gfx::Canvas&)> fn) {
  test::ensureGuiApp();
  Probe p;
  p.fn = std::move(fn), p.side = side;
  return plat::painter::render(p, {side, side}, pixelScale);
}

// The pixel at (x, y) points from the centre of a `side` square, y down.
QColor px(const QImage& img, double side, double x, double y, double pixelScale = 1) {
  return img.pixelColor(static_cast<int>(std::floor((side / 2 + x) * pixelScale)),
                        static_cast<int>(std::floor((side / 2 + y) * pixelScale)));
}

// ---- Shapes and numbers ----

TEST(PieShapes, TheLensIsAtMost75DegreesAndLeavesArcToItsNeighbours) {
  for (int slots : {1, 2, 5, 8, 12}) {
    RingLayout l = RingLayout::of(1, std::nullopt, slots, slots, 400);
    const Band b = lensBand(l, 1, 0.5);
    SCOPED_TRACE(slots);
    EXPECT_DOUBLE_EQ(b.span, std::min(135.0 / 103, l.wedge - 6.0 / 103));
    EXPECT_DOUBLE_EQ(b.mid, 1.5);
    EXPECT_DOUBLE_EQ(b.inner, 55);
    EXPECT_DOUBLE_EQ(b.outer, 151);
  }
  RingLayout twelve = RingLayout::of(1, std::nullopt, 12, 12, 400);
  const Band narrow = lensBand(twelve, kPiD / 2, 0);
  EXPECT_NEAR(narrow.span, 0.3635, 1e-3);
  EXPECT_GT(narrow.span, 2 * 9.0 / 55);
  // Its inner arc keeps a length: the band is filled right at its inner edge in the middle.
  QImage img = probe(320, 1, [&](gfx::Canvas& c) { c.fill(narrow.path({0, 0}), gfx::kBlack); });
  EXPECT_GT(px(img, 320, 0, -57).alpha(), 200);
  EXPECT_GT(px(img, 320, 0, -103).alpha(), 200);
  EXPECT_EQ(px(img, 320, 0, -52).alpha(), 0);
  // Nothing beyond its side at the middle radius.
  const double beyond = kPiD / 2 + narrow.span / 2 + 0.05;
  EXPECT_EQ(px(img, 320, 103 * std::cos(beyond), -103 * std::sin(beyond)).alpha(), 0);
}

TEST(PieShapes, TheBodyIsOpenAtTheBottomAndCarriesTheGapDiscs) {
  struct Case {
    int gap;
    double size;
  };
  for (Case k : {Case{1, 56}, Case{2, 53.63}, Case{3, 33.75}}) {
    RingLayout l = RingLayout::of(1, std::nullopt, 4, 4 + k.gap, 400);
    SCOPED_TRACE(k.gap);
    EXPECT_NEAR(gapDiscSize(l), k.size, 0.01);
  }
  RingLayout three = RingLayout::of(1, std::nullopt, 4, 7, 400);
  EXPECT_NEAR((three.gapAngle(1) - three.gapAngle(0)) * 180 / kPiD, 22.1, 0.05);

  RingLayout none = RingLayout::of(1, std::nullopt, 4, 4, 400);
  QImage open = probe(320, 1, [&](gfx::Canvas& c) {
    c.fill(surfacePath(none, {0, 0}), gfx::kBlack);
  });
  EXPECT_GT(px(open, 320, 0, -103).alpha(), 200);  // the top
  EXPECT_GT(px(open, 320, -103, 0).alpha(), 200);  // the left
  EXPECT_EQ(px(open, 320, 0, 103).alpha(), 0);     // the opening
  EXPECT_EQ(px(open, 320, 0, 0).alpha(), 0);       // the hole
  RingLayout one = RingLayout::of(1, std::nullopt, 4, 5, 400);
  QImage disc = probe(320, 1, [&](gfx::Canvas& c) {
    c.fill(surfacePath(one, {0, 0}), gfx::kBlack);
  });
  EXPECT_GT(px(disc, 320, 0, 103).alpha(), 200);  // one disc straight down
  EXPECT_EQ(px(disc, 320, 0, 103 + 29).alpha(), 0);
}

TEST(PieShapes, TheLightSweepIs99StopsPeakingInTheMiddle) {
  const auto& curve = glowCurve();
  ASSERT_EQ(curve.size(), 49u);
  EXPECT_EQ(curve.front(), (std::pair<double, double>{0, 1}));
  EXPECT_DOUBLE_EQ(curve.back().first, 1);
  EXPECT_NEAR(curve.back().second, 0, 1e-12);
  const auto stops = glowStops(gfx::kWhite, 0.6);
  ASSERT_EQ(stops.size(), 99u);
  for (size_t i = 1; i < stops.size(); ++i) EXPECT_LE(stops[i - 1].first, stops[i].first);
  EXPECT_EQ(stops.front().second.a, 0);
  EXPECT_EQ(stops.back().second.a, 0);
  EXPECT_DOUBLE_EQ(stops[49].first, 0.5);
  EXPECT_DOUBLE_EQ(stops[49].second.a, 0.6);
  for (size_t i = 0; i < stops.size(); ++i) {
    EXPECT_NEAR(stops[i].first, 1 - stops[98 - i].first, 1e-12);
    EXPECT_NEAR(stops[i].second.a, stops[98 - i].second.a, 1e-12);
  }
  // 150° wide: the last lit stops sit 75° either side of the peak.
  EXPECT_NEAR(stops[1].first, 0.5 - 5.0 / 24, 1e-12);
}

TEST(PieShapes, TheTintFollowsTheGlassSetting) {
  struct Case {
    bool dark;
    double g, tint;
  };
  for (Case k :
       {Case{true, 0, 0.32}, Case{true, 0.5, 0.18}, Case{true, 1, 0}, Case{true, 0.25, 0.25},
        Case{false, 0, 0.35}, Case{false, 0.5, 0.12}, Case{false, 1, 0}, Case{false, 0.75, 0.06}}) {
    SCOPED_TRACE(std::to_string(k.dark) + " " + std::to_string(k.g));
    EXPECT_NEAR(ringTint(k.dark, k.g, 0.35), k.tint, 1e-12);
  }
}

TEST(PieShapes, ItemsGrowInStaggeredWithinAFifteenthOfASecondEach) {
  struct Delay {
    int index, count;
    double seconds;
  };
  for (Delay d : {Delay{11, 12, 0.08}, Delay{2, 3, 0.05}, Delay{1, 2, 0.025}, Delay{0, 7, 0},
                  Delay{4, 5, 0.08}, Delay{1, 1, 0.025}}) {
    SCOPED_TRACE(std::to_string(d.index) + " of " + std::to_string(d.count));
    EXPECT_NEAR(growDelay(d.index, d.count), d.seconds, 1e-12);
  }
  // A delay of 0.1 s: nothing before it, full size 0.15 s after it, overshooting in between.
  EXPECT_NEAR(growProgress(0, 0.1), 0, 1e-12);
  EXPECT_NEAR(growProgress(0.1, 0.1), 0, 1e-12);
  EXPECT_NEAR(growProgress(0.25, 0.1), 1, 1e-12);
  EXPECT_NEAR(growProgress(1, 0.1), 1, 1e-12);
  EXPECT_GT(growProgress(0.2, 0.1), 1);
  // Drawn: 88 % size and pulled towards the centre before the delay.
  RecordingCanvas c;
  applyGrowIn(c, 0.1, 0.05, {100, 0});
  EXPECT_NEAR(c.map({100, 0}).x, 100 * 0.84, 1e-9);
  RecordingCanvas done;
  applyGrowIn(done, 0.1, 0.3, {100, 0});
  EXPECT_NEAR(done.map({100, 0}).x, 100, 1e-9);
  EXPECT_NEAR(done.map({110, 0}).x, 110, 1e-9);
}

TEST(PieShapes, FramesRunAt120HzUntilTheirEndThenStop) {
  EXPECT_EQ(openFrames(5, 4), std::vector<double>{5});
  EXPECT_EQ(openFrames(4, 4), std::vector<double>{4});
  const auto f = openFrames(0, 0.05);
  ASSERT_EQ(f.size(), 7u);  // 0 … 5/120, then the end
  EXPECT_DOUBLE_EQ(f[1], 1 / 120.0);
  EXPECT_DOUBLE_EQ(f.back(), 0.05);
}

// ---- Badges ----

TEST(PieBadges, ANumberIsCentredOnItsDiscByItsInk) {
  // Large, so that a point of error shows; no shadow, no ring.
  const double u = 6, side = 160;
  for (int number : {1, 7, -3, 11}) {
    SCOPED_TRACE(number);
    QImage img = probe(side, 1, [&](gfx::Canvas& c) {
      NumberBadge{number, gfx::kWhite, false, u, false}.draw(c, false);
    });
    // The digits' ink is the colour blended towards black: the dark pixels on the white disc.
    int minX = 10000, maxX = -1;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor q = img.pixelColor(x, y);
        if (q.alpha() > 200 && q.red() < 140) minX = std::min(minX, x), maxX = std::max(maxX, x);
      }
    ASSERT_LE(minX, maxX);
    EXPECT_NEAR((minX + maxX + 1) / 2.0, side / 2, 1.5);
  }
}

TEST(PieBadges, TheCurrentRingStandsClearOfTheDiscInTheInkOfTheLook) {
  const double u = 4, side = 140;
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    QImage img = probe(side, 1, [&](gfx::Canvas& c) {
      NumberBadge{2, gfx::Rgba::rgb8(255, 149, 0), true, u, false}.draw(c, dark);
    });
    EXPECT_LT(px(img, side, 10.75 * u, 0).alpha(), 30);  // the clear gap
    const QColor ring = px(img, side, 12.25 * u, 0);
    EXPECT_GT(ring.alpha(), 180);
    EXPECT_EQ(ring.red() > 128, dark);
    QImage plain = probe(side, 1, [&](gfx::Canvas& c) {
      NumberBadge{2, gfx::Rgba::rgb8(255, 149, 0), false, u, false}.draw(c, dark);
    });
    EXPECT_EQ(px(plain, side, 12.25 * u, 0).alpha(), 0);
  }
}

TEST(PieBadges, LetterFrozenAndOrbHaveTheirColoursAndSizes) {
  const double u = 4, side = 120;
  for (bool dark : {false, true}) {
    QImage img = probe(side, 1, [&](gfx::Canvas& c) { LetterBadge{0, false, u}.draw(c, dark); });
    // The disc's grey beside the letter.
    EXPECT_NEAR(px(img, side, -8 * u, 0).red(), dark ? 168 : 209, 2);
    EXPECT_EQ(px(img, side, 10.5 * u, 0).alpha(), 0);
  }
  QImage frozen = probe(side, 1, [&](gfx::Canvas& c) { FrozenBadge{u, false}.draw(c); });
  const QColor cyan = px(frozen, side, -6 * u, 0);
  EXPECT_GT(cyan.blue(), cyan.red() + 60);
  EXPECT_LT(px(frozen, side, -8.6 * u, -1 * u).alpha(), 40);  // 16u across
  QImage alert = probe(side, 1, [&](gfx::Canvas& c) { FrozenBadge{u, true}.draw(c); });
  const QColor red = px(alert, side, -6 * u, 0);
  EXPECT_GT(red.red(), red.blue() + 60);

  EXPECT_DOUBLE_EQ((BadgeOrb{gfx::kWhite, 8}.rimWidth()), 0.75);
  EXPECT_DOUBLE_EQ((BadgeOrb{gfx::kWhite, 26}.rimWidth()), 2);
}

TEST(PieBadges, APillHoldsItsButtonsAndSwellsWhileOneIsHot) {
  using B = BadgeButton;
  EXPECT_EQ((BadgePill{{B::rename}, {}, false, 1, false}.size()), (Size{19, 19}));
  EXPECT_EQ((BadgePill{{B::rename, B::hide, B::minimize, B::delete_}, {}, false, 1, false}.size()),
            (Size{70, 19}));
  EXPECT_EQ(BadgePill::look(B::hide, true).symbol, "eye.circle.fill");
  EXPECT_EQ(BadgePill::look(B::hide, false).symbol, "eye.slash.circle.fill");
  EXPECT_EQ(BadgePill::look(B::rename, false).fill, (gfx::Rgba{0.36, 0.7, 1.0, 1}));
  // Drawn: 70 wide at rest, 78.4 while a button is hot.
  auto width = [](std::optional<B> hot) {
    QImage img = probe(120, 2, [&](gfx::Canvas& c) {
      BadgePill{{B::rename, B::hide, B::minimize, B::delete_}, hot, false, 1, false}.draw(c);
    });
    int minX = 100000, maxX = -1;
    const int row = img.height() / 2;
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, row).alpha() > 100) minX = std::min(minX, x), maxX = std::max(maxX, x);
    return (maxX - minX + 1) / 2.0;
  };
  EXPECT_NEAR(width(std::nullopt), 70, 1);
  EXPECT_NEAR(width(B::delete_), 78.4, 1);
}

// ---- The ring's layers ----

RingLook lightLook() {
  RingLook l;
  l.dark = false;
  l.accent = gfx::Rgba::rgb8(20, 90, 210);
  return l;
}

TEST(PieRing, TheHaloStaysOutsideTheBodyInBothLooks) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    RingLook look = lightLook();
    look.dark = dark;
    look.glass = 1;  // no tint
    look.frost = false;
    Ring ring(page(workspaces(4), {}, PieStyle::workspaces, 1), look);
    QImage img = renderRing(ring, 1, Qt::transparent);
    EXPECT_EQ(atPie(img, ring, 0, 103, 1).alpha(), 0);    // inside the body
    EXPECT_EQ(atPie(img, ring, -103, 20, 1).alpha(), 0);  // inside the body
    EXPECT_GT(atPie(img, ring, -147, -4, 1).alpha(), 5);  // the halo just outside
  }
}

TEST(PieRing, TheBodyIsTintedByTheLook) {
  RingLook look = lightLook();
  look.frost = false;
  Ring light(page({}, {}, PieStyle::icons, 1), look);
  QImage l = renderRing(light, 1, Qt::transparent);
  const QColor body = atPie(l, light, 0, 103, 1);
  EXPECT_NEAR(body.alpha(), 0.35 * 255, 3);
  EXPECT_GT(body.red(), 240);
  look.dark = true;
  Ring dark(page({}, {}, PieStyle::icons, 1), look);
  QImage d = renderRing(dark, 1, Qt::transparent);
  EXPECT_GT(atPie(d, dark, 0, 103, 1).alpha(), 0.3 * 255);
  EXPECT_LT(atPie(d, dark, 0, 103, 1).red(), 60);
}

TEST(PieRing, TheLightSweepLightsTheRingWhereItPoints) {
  RingLook look = lightLook();
  look.glass = 1;
  look.frost = false;
  Ring ring(page(workspaces(4), {}, PieStyle::workspaces, 1), look);
  RingState st;
  st.glowAngle = kPiD / 2;
  st.glow = 1;
  ring.setState(st);
  QImage up = renderRing(ring, 1, Qt::transparent);
  const QColor top = atPie(up, ring, 0, 75, 1);
  EXPECT_GT(top.alpha(), 80);
  EXPECT_GT(top.blue(), top.red() + 60);
  EXPECT_LT(atPie(up, ring, 75, 0, 1).alpha(), 20);  // 90° away: dark
  st.glowAngle = 0;
  ring.setState(st);
  QImage right = renderRing(ring, 1, Qt::transparent);
  EXPECT_GT(atPie(right, ring, 75, 0, 1).alpha(), 80);
  EXPECT_LT(atPie(right, ring, 0, 75, 1).alpha(), 20);
  st.glow = 0;
  ring.setState(st);
  QImage off = renderRing(ring, 1, Qt::transparent);
  EXPECT_EQ(atPie(off, ring, 75, 0, 1).alpha(), 0);
}

TEST(PieRing, TheBodyAndItsHaloAreDrawnOncePerLook) {
  test::ensureGuiApp();
  RingLook look = lightLook();
  Ring ring(page(workspaces(9), {}, PieStyle::workspaces, 1), look);
  RingState st;
  renderRing(ring, 1, Qt::transparent);
  const uint64_t blurs = Pictures::blurred(), pictures = Pictures::drawn();
  for (int i = 0; i < 9; i += 4) {
    st.hovered = i;
    st.glow = 1;
    st.glowAngle = ring.scene->angles[static_cast<size_t>(i)];
    ring.setState(st);
    renderRing(ring, 1, Qt::transparent);
  }
  EXPECT_EQ(Pictures::blurred(), blurs);
  EXPECT_EQ(Pictures::drawn(), pictures);
  // Another look is another picture.
  look.glass = 0.123;
  ring.setLook(look);
  renderRing(ring, 1, Qt::transparent);
  EXPECT_GT(Pictures::drawn(), pictures);
}

// The angle (y up, radians) of a point on the recording canvas about the pie centre.
double angleOf(const Ring& ring, Point p) {
  const double c = ring.size().w / 2;
  return std::atan2(c - p.y, p.x - c);
}
double angleGap(double a, double b) {
  double d = std::fmod(std::abs(a - b), 2 * kPiD);
  return std::min(d, 2 * kPiD - d);
}

TEST(PieRing, ADraggedItemShowsTheOthersInTheirShiftedPlacesWithTheirNumbers) {
  Ring ring(page(workspaces(5), {}, PieStyle::workspaces, 1), lightLook());
  RingState st;
  st.drag = 0;
  st.dragTo = 3;
  st.dragAngle = 2.0;
  ring.setState(st);
  RecordingCanvas c;
  ring.drawTop(c, 1);
  const auto& angles = ring.scene->angles;
  // Workspace 1 is dragged to place 3 (shown as 4) at the drag angle; 2, 3 and 4 move up by one
  // place and are numbered for it; 5 stays.
  std::map<std::string, double> want = {
      {"4", 2.0}, {"1", angles[0]}, {"2", angles[1]}, {"3", angles[2]}, {"5", angles[4]}};
  ASSERT_EQ(c.texts.size(), 5u);
  for (const auto& t : c.texts) {
    SCOPED_TRACE(t.text);
    ASSERT_TRUE(want.count(t.text));
    EXPECT_LT(angleGap(angleOf(ring, t.at), want[t.text]), 0.02);
  }
  // The drag lens: the accent at half strength.
  int halfLens = 0;
  for (const auto& f : c.fills)
    if (f.paint.kind == gfx::Paint::Kind::Solid && f.paint.color.b == lightLook().accent.b &&
        std::abs(f.paint.color.a - 0.5) < 1e-9)
      ++halfLens;
  EXPECT_EQ(halfLens, 1);
}

int accentFills(const RecordingCanvas& c) {
  int n = 0;
  for (const auto& f : c.fills)
    if (f.paint.kind == gfx::Paint::Kind::Solid && f.paint.color == lightLook().accent) ++n;
  return n;
}

TEST(PieRing, HoverLensesPillsAndGapDiscs) {
  std::vector<PieItem> ring = workspaces(4);
  ring[2].isEnabled = false;
  std::vector<PieItem> gap = apps(1, false);
  Ring view(page(ring, gap, PieStyle::workspaces, 1), lightLook());
  auto draw = [&](std::optional<int> hovered) {
    RingState st;
    st.hovered = hovered;
    view.setState(st);
    RecordingCanvas c;
    view.drawTop(c, 1);
    return c;
  };
  const gfx::Rgba pillGrey{0.92, 0.92, 0.92, 0.9};
  auto pills = [&](const RecordingCanvas& c) {
    return std::count_if(c.fills.begin(), c.fills.end(),
                         [&](const auto& f) { return f.paint.color == pillGrey; });
  };
  EXPECT_EQ(accentFills(draw(std::nullopt)), 0);
  EXPECT_EQ(pills(draw(std::nullopt)), 0);
  const RecordingCanvas enabled = draw(1);
  EXPECT_EQ(accentFills(enabled), 1);  // the lens
  EXPECT_EQ(pills(enabled), 1);
  const RecordingCanvas disabled = draw(2);
  EXPECT_EQ(accentFills(disabled), 0);  // no lens on a disabled item
  EXPECT_EQ(pills(disabled), 1);        // but its pill
  // A hovered gap item sits on an accent disc, no lens.
  const RecordingCanvas onGap = draw(4);
  ASSERT_EQ(accentFills(onGap), 1);
  const auto disc = std::find_if(onGap.fills.begin(), onGap.fills.end(),
                                 [](const auto& f) { return f.paint.color == lightLook().accent; });
  EXPECT_LT(angleGap(angleOf(view, disc->at), view.scene->layout.gapAngle(0)), 0.02);
}

TEST(PieRing, AnEmptyPieWritesItsLabelAlongTheRing) {
  piedraw::RingScene content = page({}, {}, PieStyle::icons, 1);
  content.emptyLabel = "No windows";
  Ring ring(content, lightLook());
  RecordingCanvas c;
  ring.drawTop(c, 1);
  ASSERT_EQ(c.texts.size(), 10u);
  // Centred on the top, left to right, at the middle radius.
  const double mid = ring.size().w / 2;
  EXPECT_LT(c.texts.front().at.x, mid);
  EXPECT_GT(c.texts.back().at.x, mid);
  for (const auto& t : c.texts)
    EXPECT_NEAR(std::hypot(t.at.x - mid, t.at.y - mid), 103, 0.5) << t.text;
  EXPECT_NEAR(c.texts.front().at.x - mid, mid - c.texts.back().at.x, 0.5);

  content.emptyLabel.reset();
  Ring bare(content, lightLook());
  RecordingCanvas none;
  bare.drawTop(none, 1);
  EXPECT_TRUE(none.texts.empty());
  EXPECT_TRUE(none.fills.empty());
}

TEST(PieRing, ALetterOnTheTopOfTheCircleIsUpright) {
  RecordingCanvas c;
  CurvedText{"A", 103, 13, false}.draw(c);
  ASSERT_EQ(c.texts.size(), 1u);
  EXPECT_NEAR(c.texts[0].at.x, 0, 1e-9);
  EXPECT_NEAR(c.texts[0].at.y, -103, 1e-9);
  // Wider than half the circle: it runs down both sides.
  RecordingCanvas wide;
  const std::string text(60, 'x');
  const auto letters = CurvedText{text, 50, 13, false}.letters(wide);
  EXPECT_LT(letters.back().angle, 0);
  EXPECT_GT(letters.front().angle, kPiD);
}

TEST(PieRing, ItemsGrowOutOfTheCentreOneAfterAnotherAsThePieOpens) {
  piedraw::RingScene content = page(workspaces(3), {}, PieStyle::workspaces, 1);
  content.growing = true;
  content.openClock = [](double now) { return now; };
  Ring ring(content, lightLook());
  const double mid = ring.size().w / 2;
  // Where each number badge sits from the centre at a time of the open clock.
  auto radii = [&](double now) {
    RecordingCanvas c;
    ring.drawTop(c, now);
    std::map<std::string, double> out;
    for (const auto& t : c.texts) out[t.text] = std::hypot(t.at.x - mid, t.at.y - mid);
    return out;
  };
  const auto settled = radii(1);
  // At 0.02 s only the first has begun (delays 0, 0.025 and 0.05 s); the others wait at 84 %.
  // Waiting: the item at 84 % of its radius and 88 % of its size, so its badge (nearer the centre
  // than the item's middle) at 0.84 R − 0.88 × its settled distance from the middle.
  auto waiting = [&](const std::string& n) { return 0.84 * 103 - 0.88 * (103 - settled.at(n)); };
  const auto early = radii(0.02);
  EXPECT_GT(early.at("1"), waiting("1") + 1);
  EXPECT_NEAR(early.at("2"), waiting("2"), 1e-6);
  EXPECT_NEAR(early.at("3"), waiting("3"), 1e-6);
  // Without growing icons nothing waits.
  content.growing = false;
  Ring still(content, lightLook());
  RecordingCanvas c;
  still.drawTop(c, 0);
  for (const auto& t : c.texts)
    EXPECT_NEAR(std::hypot(t.at.x - mid, t.at.y - mid), settled.at(t.text), 1e-6);
}

// ---- Items ----

TEST(PieItems, MarksSitOnTheFacesBottomEdgeAndReadUpright) {
  RingLayout layout = RingLayout::of(1, std::nullopt, 4, 4, 400);
  PieItem empty;
  empty.number = 3;
  // At the top the face is upright: an empty workspace's badge centre u above its bottom edge.
  RecordingCanvas c;
  ItemIcon{&empty, PieStyle::workspaces, layout, kPiD / 2, false}.draw(c, {false, {}});
  ASSERT_EQ(c.texts.size(), 1u);
  EXPECT_NEAR(c.texts[0].at.y, 24 - 1, 1e-6);
  // Three icons move it 3u further down, with the stack.
  PieItem three = empty;
  three.miniIcons = {tile(gfx::kWhite), tile(gfx::kWhite), tile(gfx::kWhite)};
  RecordingCanvas c3;
  ItemIcon{&three, PieStyle::workspaces, layout, kPiD / 2, false}.draw(c3, {false, {}});
  EXPECT_NEAR(c3.texts[0].at.y, 24 - 1 + 3, 1e-6);
  // At the bottom of the ring the face turns over, but the number still reads upright.
  RecordingCanvas bottom;
  ArcItem{&empty, PieStyle::workspaces, layout, -kPiD / 2, false, {}, 1, false, {}}.draw(
      bottom, {false, {}});
  EXPECT_NEAR(bottom.texts[0].at.x, 0, 1e-6);
  EXPECT_NEAR(bottom.texts[0].at.y, 103 - 23, 1e-6);  // towards the pie centre
}

TEST(PieItems, AnItemShowsOneIconOrAStackOfUpToFour) {
  RingLayout layout = RingLayout::of(1, std::nullopt, 4, 4, 400);
  struct Case {
    int minis;
    size_t images;
  };
  for (Case k : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{5, 4}}) {
    PieItem a;
    a.icon = tile(gfx::kWhite);
    for (int i = 0; i < k.minis; ++i) a.miniIcons.push_back(tile(paletteColor(i)));
    RecordingCanvas c;
    ItemIcon{&a, PieStyle::icons, layout, kPiD / 2, false}.draw(c, {false, {}});
    SCOPED_TRACE(k.minis);
    // The icons' pictures (not their shadows').
    EXPECT_EQ(std::count(c.sizes.begin(), c.sizes.end(), 128), static_cast<long>(k.images));
  }
}

TEST(PieItems, ALetterPastZShowsTheCurrentDotInstead) {
  RingLayout layout = RingLayout::of(1, std::nullopt, 4, 4, 400);
  PieItem a;
  a.isCurrent = true;
  a.letter = 26;
  RecordingCanvas c;
  ItemIcon{&a, PieStyle::icons, layout, kPiD / 2, false}.draw(c, {false, {}});
  EXPECT_TRUE(c.texts.empty());
  ASSERT_EQ(c.fills.size(), 1u);  // the dot, 6u below the bottom edge's middle
  EXPECT_NEAR(c.fills[0].at.y, 24 + 6 - 2, 1e-9);
  a.letter = 25;
  RecordingCanvas z;
  ItemIcon{&a, PieStyle::icons, layout, kPiD / 2, false}.draw(z, {false, {}});
  ASSERT_EQ(z.texts.size(), 1u);
  EXPECT_EQ(z.texts[0].text, "Z");
}

// ---- The move hint ----

TEST(PieMoveHint, ShowsOnTheHoveredWorkspacesRayWhileMoving) {
  std::vector<PieItem> slots = workspaces(3);
  for (PieItem& s : slots) s.acceptsMove = true;
  PieItem gapItem;
  gapItem.acceptsMove = true;
  slots.push_back(gapItem);
  RingLayout layout = RingLayout::of(1, std::nullopt, 3, 4, 400);
  const std::vector<double> angles = {kPiD, kPiD / 2, 0};
  MoveHint hint{tile(gfx::kWhite), &slots, angles, layout, 0, PieAction::move, false};
  EXPECT_EQ(hint.ray(), kPiD);
  RecordingCanvas c;
  hint.draw(c);
  ASSERT_FALSE(c.images.empty());
  EXPECT_NEAR(c.images.back().x, -200, 1e-6);  // the icon, 200 left of the centre
  EXPECT_NEAR(c.images.back().y, 0, 1e-6);

  hint.hovered = 3;
  EXPECT_EQ(hint.ray(), layout.gapAngle(0));
  hint.action = PieAction::plain;
  EXPECT_EQ(hint.ray(), std::nullopt);
  hint.action = PieAction::moveAndStay;
  slots[3].acceptsMove = false;
  EXPECT_EQ(hint.ray(), std::nullopt);
  slots[3].acceptsMove = true;
  hint.movingIcon.reset();
  EXPECT_EQ(hint.ray(), std::nullopt);
}

}  // namespace
}  // namespace vemble::piedrawtest
