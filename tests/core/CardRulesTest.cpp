// The tour cards' pure rules against worked values: the no-break text rule, key caps and their
// names, the trays' progress, trace and flash, the rings, the dots, the widening, the swipe demo.
#include "onboarding/core/CardRules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/Text.h"

namespace vemble::tour {
namespace {

using ::testing::ElementsAre;

// Named because a no-break space looks just like a plain one in the expected strings below.
const std::string rulesNb = "\u00A0";

// A space beside a key glyph or a plus becomes a no-break space, and so does the one inside "Caps
// Lock". That match is case-sensitive, wants exactly one space and also hits the start of "Caps
// Locker". Of two spaces after a glyph only the one touching it changes, so "⌘  x" keeps a plain
// second space.
TEST(KeysTogether, KeepsKeyGlyphsWithTheirNeighbours) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"Hold ⌘ and press Tab", "Hold" + rulesNb + "⌘" + rulesNb + "and press Tab"},
      {"⌃ + 2", "⌃" + rulesNb + "+" + rulesNb + "2"},
      {"⌘⇧", "⌘⇧"},
      {"word", "word"},
      {" ⌘", rulesNb + "⌘"},
      {"2 +", "2" + rulesNb + "+"},
      {"Caps Lock", "Caps" + rulesNb + "Lock"},
      {"Caps Locker and Caps Lock", "Caps" + rulesNb + "Locker and Caps" + rulesNb + "Lock"},
      {"caps lock", "caps lock"},
      {"Caps  Lock", "Caps  Lock"},
      {"⌘  x", "⌘" + rulesNb + " x"},
      {"Press ⌘ Tab", "Press" + rulesNb + "⌘" + rulesNb + "Tab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keysTogether(c.in), c.out) << c.in;
    // Spaces are swapped one for one, so the number of visible characters must stay the same.
    EXPECT_EQ(text::graphemeCount(keysTogether(c.in)), text::graphemeCount(c.in)) << c.in;
  }
}

TEST(KeysTogether, AGlyphCombinedWithAMarkIsNotAKey) {
  // The command glyph and the combining acute accent form a single grapheme that is no longer the
  // bare glyph, so the space after it stays plain. Matching by code point or byte would wrongly
  // find a key here.
  const std::string combined = "⌘\u0301 x";
  EXPECT_EQ(keysTogether(combined), combined);
}

// Glyphs and word caps both yield a lower-case spoken name, "fn" being the odd one with "globe". A
// plain letter or digit has no name, which is an empty optional and not an empty string.
TEST(KeyNames, NameGlyphsAndCapsAndNothingElse) {
  struct Case {
    std::string symbol;
    std::optional<std::string> name;
  } cases[] = {{"⌃", "control"},    {"⌥", "option"},
               {"⇧", "shift"},      {"⌘", "command"},
               {"⇪", "caps lock"},  {"fn", "globe"},
               {"⇥", "tab"},        {"Alt", "alt"},
               {"Super", "super"},  {"Caps Lock", "caps lock"},
               {"X", std::nullopt}, {"3", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(keyName(c.symbol), c.name) << c.symbol;
}

// The last cap of the binding stands for the number and is replaced by the one asked for, whether
// it reads "1–9" or "1". Caps before it stay in order, and a binding of one cap leaves the number
// alone. No binding at all gives no value, as opposed to an empty list.
TEST(NumberKeycaps, TheBindingsModifiersThenTheNumber) {
  EXPECT_THAT(*numberKeycaps(3, std::vector<std::string>{"Super", "1–9"}),
              ElementsAre(KeyCap{"Super", "super"}, KeyCap{"3", std::nullopt}));
  EXPECT_THAT(*numberKeycaps(3, std::vector<std::string>{"⌃", "1"}),
              ElementsAre(KeyCap{"⌃", "control"}, KeyCap{"3", std::nullopt}));
  EXPECT_THAT(*numberKeycaps(7, std::vector<std::string>{"1"}),
              ElementsAre(KeyCap{"7", std::nullopt}));
  EXPECT_EQ(numberKeycaps(3, std::nullopt), std::nullopt);
}

// Held keys are reported as glyphs, so word caps go through a mapping: Alt lights for ⌘, Ctrl for
// ⌥, Super for ⌃ and Shift for ⇧. A cap that is itself a glyph, or "Caps Lock", lights when that
// same string is held.
TEST(CapHeld, ModifierCapsLightForTheGlyphsTheTourHears) {
  const std::set<std::string> held = {"⌘", "Caps Lock"};
  EXPECT_TRUE(capHeld("Alt", held));
  EXPECT_TRUE(capHeld("⌘", held));
  EXPECT_TRUE(capHeld("Caps Lock", held));
  EXPECT_FALSE(capHeld("Super", held));
  EXPECT_FALSE(capHeld("Ctrl", held));
  EXPECT_TRUE(capHeld("Ctrl", {"⌥"}));
  EXPECT_TRUE(capHeld("Super", {"⌃"}));
  EXPECT_TRUE(capHeld("Shift", {"⇧"}));
}

// Side and radius are 54 and 11 times the scale; a word's inset is 10 times the scale. Fonts
// shrink less: a glyph gets 16 at scale 0.8 but still 15 at 0.5. "click" and "point" have no
// inset, unlike the word "clicks". Small caps ignore both scale and press, as the case with scale
// 3 and pressed shows: 22, 5 and no drop.
TEST(KeycapMetrics, SizesInsetsAndTravel) {
  struct Case {
    std::string symbol;
    bool pressed, small;
    double scale;
    double side, radius, drop, inset, font;
  } cases[] = {
      {"⌘", false, false, 1, 54, 11, 0, 0, 20},
      {"⌘", true, false, 1, 54, 11, 2, 0, 20},
      {"fn", false, false, 1, 54, 11, 0, 0, 20},
      {"tab", false, false, 1, 54, 11, 0, 10, 14},
      {"click", false, false, 1, 54, 11, 0, 0, 20},
      {"point", false, false, 0.5, 27, 5.5, 0, 0, 20},
      {"clicks", false, false, 1, 54, 11, 0, 10, 14},
      {"⌘", false, false, 0.5, 27, 5.5, 0, 0, 15},
      {"⌘", false, false, 0.8, 43.2, 8.8, 0, 0, 16},
      {"Alt", false, false, 0.6, 32.4, 6.6, 0, 6, 10.5},
      {"⌘", true, true, 3, 22, 5, 0, 0, 11.5},
      {"Caps Lock", false, true, 1, 22, 5, 0, 5, 11.5},
      {"click", false, true, 1, 22, 5, 0, 0, 11},
  };
  for (const Case& c : cases) {
    const KeycapMetrics m = keycapMetrics(c.symbol, c.pressed, c.small, c.scale);
    EXPECT_DOUBLE_EQ(m.side, c.side) << c.symbol;
    EXPECT_DOUBLE_EQ(m.radius, c.radius) << c.symbol;
    EXPECT_DOUBLE_EQ(m.faceDrop(), c.drop) << c.symbol;
    EXPECT_DOUBLE_EQ(m.inset, c.inset) << c.symbol;
    EXPECT_DOUBLE_EQ(m.fontSize, c.font) << c.symbol;
  }
  const KeycapMetrics one = keycapMetrics("⌘", false, false, 1);
  // A glyph is not padded, so the width is the side itself. The height is the side plus 3, the
  // room the face drops into.
  EXPECT_EQ(one.size(12), (Size{54, 57}));
  // A word is padded on both sides beyond the least width: max(54, its width) + 20.
  const KeycapMetrics word = keycapMetrics("Tab", false, false, 1);
  EXPECT_EQ(word.size(30), (Size{74, 57}));
  EXPECT_EQ(word.size(60), (Size{80, 57}));
  const KeycapMetrics small = keycapMetrics("Super", false, true, 1);
  // Small caps follow the same rule with their own numbers: max(22, 12) + 10 = 32, max(22, 34) +
  // 10 = 44, and 22 + 1.5 high.
  EXPECT_EQ(small.size(12), (Size{32, 23.5}));
  EXPECT_EQ(small.size(34), (Size{44, 23.5}));
  // A pressed cap drops by 2 and keeps a lift of 1, together the 3 that are added to the height.
  EXPECT_DOUBLE_EQ(keycapMetrics("⌘", true, false, 1).lift, 1);
}

// Two flags follow the caps and the held keys. If the first is false the progress is 0, even when
// the second is true. If both are true it is 1 with nothing held. With only the first set it is
// the share held: ⌥ and ⌘ light Ctrl and Alt, so 2 of 4 give 0.5.
TEST(TrayProgress, TheShareOfCapsHeld) {
  const std::vector<std::string> four = {"Ctrl", "Alt", "Shift", "Super"};
  EXPECT_DOUBLE_EQ(trayProgress(four, {"⌥", "⌘"}, true, false), 0.5);
  EXPECT_DOUBLE_EQ(trayProgress(four, {"⌥", "⌘", "⇧", "⌃"}, true, false), 1);
  EXPECT_DOUBLE_EQ(trayProgress(four, {"⌥", "⌘"}, false, true), 0);
  EXPECT_DOUBLE_EQ(trayProgress(four, {}, true, true), 1);
  // No caps must give 0 here and not the undefined 0 / 0.
  EXPECT_DOUBLE_EQ(trayProgress({}, {}, true, false), 0);
  EXPECT_DOUBLE_EQ(trayProgress({}, {}, true, true), 1);
  // A repeated cap counts each time.
  EXPECT_DOUBLE_EQ(trayProgress({"A", "A", "B"}, {"A"}, true, false), 2.0 / 3);
}

// The limit of 0.6 applies from four caps on and only ever lowers the scale: 0.8 becomes 0.6 with
// five caps, but 0.5 stays 0.5 with four.
TEST(ComboScale, FourCapsOrMoreAtMostPointSix) {
  EXPECT_DOUBLE_EQ(comboScale(5, 0.8), 0.6);
  EXPECT_DOUBLE_EQ(comboScale(3, 0.8), 0.8);
  EXPECT_DOUBLE_EQ(comboScale(4, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(comboScale(4, 1), 0.6);
}

// A change during a running flash does not prolong it: with changes at 0 and 0.5 the flash is over
// at 0.71. A change after the end starts a new one, so the change at 1 keeps it on at 1.2 and off
// again at 1.71.
TEST(TrayFlash, EndsSevenTenthsAfterTheFirstOfARun) {
  struct Case {
    std::vector<double> changes;
    double t;
    bool on;
  } cases[] = {
      {{}, 0.1, false},       {{0}, 0, true},         {{0}, 0.69, true},
      {{0}, 0.71, false},     {{0, 0.5}, 0.69, true}, {{0, 0.5}, 0.71, false},
      {{0, 0.5}, 1.1, false}, {{0, 1}, 1.2, true},    {{0, 1}, 1.71, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trayFlashing(c.changes, c.t), c.on) << c.t << " after " << c.changes.size();
}

TEST(TraceSegment, ABodyAndTwelveFadingPiecesAtEachEnd) {
  // With L = 0.5 the tail covers 0 to 0.05 (0.1 L), the body 0.05 to 0.375 and the head 0.375 to
  // 0.5 (the last 0.25 L). The body comes first, then head and tail pieces by turns, so head piece
  // n sits at index 1 + 2n and tail piece n at 2 + 2n: 1 + 2 * 12 = 25 pieces.
  const std::vector<TracePiece> p = traceSegment(0.5);
  ASSERT_EQ(p.size(), 25u);
  EXPECT_DOUBLE_EQ(p[0].from, 0.05);
  EXPECT_DOUBLE_EQ(p[0].to, 0.375);
  EXPECT_DOUBLE_EQ(p[0].alpha, 0.85);
  // n = 0: the head's first piece, nearly full; the tail's first, nearly clear.
  EXPECT_DOUBLE_EQ(p[1].from, 0.375);
  EXPECT_NEAR(p[1].to, 0.375 + 0.125 / 12, 1e-12);
  // Each piece takes the strength at its middle: for n = 0 that is 0.5 / 12 = 1/24 of the way
  // along. The head fades from there and the tail grows, hence 23/24 against 1/24 of 0.85.
  EXPECT_NEAR(p[1].alpha, 0.85 * (1 - 1.0 / 24), 1e-12);
  EXPECT_DOUBLE_EQ(p[2].from, 0);
  EXPECT_NEAR(p[2].alpha, 0.85 / 24, 1e-12);
  // n = 11 ends the segment at L and the tail at 0.1 L.
  EXPECT_NEAR(p[23].to, 0.5, 1e-12);
  EXPECT_NEAR(p[23].alpha, 0.85 / 24, 1e-12);
  EXPECT_NEAR(p[24].to, 0.05, 1e-12);
  EXPECT_NEAR(p[24].alpha, 0.85 * 23 / 24, 1e-12);
}

TEST(TrayEdge, RunsDownTheLeftAlongTheBottomAndRoundTheCorners) {
  const Rect r{0, 0, 100, 40};
  const double c = 17;
  // The straight parts lose a radius at both ends, leaving 66 across and 6 down, and the four
  // quarter corners add up to one full circle.
  const double length = 2 * (100 - 2 * c) + 2 * (40 - 2 * c) + 2 * M_PI * c;
  EXPECT_NEAR(trayEdgeLength(r, c), length, 1e-9);
  // The radius is capped at half the shorter side.
  EXPECT_NEAR(trayEdgeLength(r, 50), 2 * 60 + 2 * M_PI * 20, 1e-9);
  // The outline starts and closes at the middle of the left side, (0, 20).
  const std::vector<Point> all = trayEdge(r, c, 0, 1);
  EXPECT_NEAR(all.front().x, 0, 1e-9);
  EXPECT_NEAR(all.front().y, 20, 1e-9);
  EXPECT_NEAR(all.back().x, 0, 1e-9);
  EXPECT_NEAR(all.back().y, 20, 1e-9);
  // The first stretch goes down (y grows) and the bottom-left corner bends to the right.
  const double down = 3 / length;
  // From the middle at y = 20 the straight part has 20 - 17 = 3 left before the corner begins, so
  // it ends at y = 23.
  const std::vector<Point> start = trayEdge(r, c, 0, down);
  EXPECT_NEAR(start.back().x, 0, 1e-9);
  EXPECT_NEAR(start.back().y, 23, 1e-9);
  // One more quarter circle, M_PI * c / 2 long, brings the path to the bottom edge one radius in,
  // at (17, 40).
  const double cornerEnd = (3 + M_PI * c / 2) / length;
  const std::vector<Point> bend = trayEdge(r, c, 0, cornerEnd);
  EXPECT_NEAR(bend.back().x, 17, 1e-9);
  EXPECT_NEAR(bend.back().y, 40, 1e-9);
  for (const Point& p : all) {
    EXPECT_GE(p.x, -1e-9);
    EXPECT_LE(p.x, 100 + 1e-9);
    EXPECT_GE(p.y, -1e-9);
    EXPECT_LE(p.y, 40 + 1e-9);
  }
  // Half the outline from the start ends at the right middle.
  const std::vector<Point> half = trayEdge(r, c, 0, 0.5);
  EXPECT_NEAR(half.back().x, 100, 1e-9);
  EXPECT_NEAR(half.back().y, 20, 1e-9);
  // An empty stretch gives no points at all, not a single one.
  EXPECT_TRUE(trayEdge(r, c, 0.4, 0.4).empty());
}

TEST(FadingRings, CountsDiametersAndStrengths) {
  // The first two arguments are diameters and the reach is a radius. Radii run 50, 84, 118 and so
  // on; the eighth, 288, is still within 300 and the ninth, 322, is the first past it. That one
  // closes the list with strength 0.
  const std::vector<FadingRing> nine = fadingRings(100, 68, 300);
  ASSERT_EQ(nine.size(), 9u);
  EXPECT_DOUBLE_EQ(nine.front().diameter, 100);
  EXPECT_DOUBLE_EQ(nine.back().diameter, 644);
  EXPECT_DOUBLE_EQ(nine.front().strength, 1);
  EXPECT_DOUBLE_EQ(nine.back().strength, 0);
  // The second ring lies 34 beyond the first one's radius, out of the 300 - 50 = 250 up to the
  // reach. The share left over is raised to 1.6.
  EXPECT_NEAR(nine[1].strength, std::pow(1 - 34.0 / 250, 1.6), 1e-12);

  // The reach of 40 ends inside the first ring's radius of 50, yet that ring is still returned at
  // full strength.
  const std::vector<FadingRing> one = fadingRings(100, 68, 40);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_DOUBLE_EQ(one[0].strength, 1);

  // Within a point of the reach, distances stay in points: a ring 1 pt further is gone.
  const std::vector<FadingRing> near = fadingRings(100, 2, 50.5);
  ASSERT_EQ(near.size(), 2u);
  EXPECT_DOUBLE_EQ(near[0].strength, 1);
  EXPECT_DOUBLE_EQ(near[1].strength, 0);

  // A step of 0 could never get to the reach, and the result is no rings.
  EXPECT_TRUE(fadingRings(100, 0, 300).empty());
}

// Below the limit everything follows from the height: for 100 the first diameter is 95, the step
// 0.68 * 95 = 64.6 and the reach 3 * 95 = 285. Fed to fadingRings, the radii start at 47.5 and
// grow by 32.3; the eighth is 273.6 and the ninth 305.9, so nine rings end with one of strength 0.
TEST(KeyStageRings, FromTheAreasHeightCappedAt190) {
  const RingSet tall = keyStageRings(120 + kStageAbove + kStageBelow);
  EXPECT_DOUBLE_EQ(tall.first, 190);
  const RingSet low = keyStageRings(100);
  EXPECT_DOUBLE_EQ(low.first, 95);
  EXPECT_DOUBLE_EQ(low.step, 0.68 * 95);
  EXPECT_DOUBLE_EQ(low.reach, 285);
  EXPECT_EQ(fadingRings(low.first, low.step, low.reach).size(), 9u);
  EXPECT_DOUBLE_EQ(fadingRings(low.first, low.step, low.reach).back().strength, 0);
}

// The first argument is the step being drawn, the second the current one. A current step past the
// last, as in (2, 3), leaves every step marked done.
TEST(StepMark, CurrentDoneAndToCome) {
  EXPECT_EQ(stepMark(1, 1), StepMark::current);
  EXPECT_EQ(stepMark(2, 1), StepMark::toCome);
  EXPECT_EQ(stepMark(1, 2), StepMark::done);
  EXPECT_EQ(stepMark(2, 3), StepMark::done);
}

// Four caps or more raise the width to at least 500 but never reduce a wider card, so 520 stays.
// No cap count leaves the width alone.
TEST(TeachWidth, FourCapsOrMoreWidenTo500) {
  EXPECT_DOUBLE_EQ(teachWidth(400, 5), 500);
  EXPECT_DOUBLE_EQ(teachWidth(400, 4), 500);
  EXPECT_DOUBLE_EQ(teachWidth(400, 2), 400);
  EXPECT_DOUBLE_EQ(teachWidth(520, 4), 520);
  EXPECT_DOUBLE_EQ(teachWidth(400, std::nullopt), 400);
}

TEST(ProgressDots, LitDotsAndTheBar) {
  // Draws the dots as text: '=' for the bar, 'o' for a lit dot, '.' for an unlit one. The bar is
  // tested first, so it shows as '=' whether or not it is also lit.
  auto lit = [](const std::vector<ProgressDot>& dots) {
    std::string s;
    for (const ProgressDot& d : dots) s += d.bar ? '=' : d.lit ? 'o' : '.';
    return s;
  };
  // Even a total of 0 yields one dot, so the row is not empty.
  EXPECT_EQ(lit(progressDots({0, 0})), ".");
  EXPECT_EQ(lit(progressDots({0, 1})), ".");
  EXPECT_EQ(lit(progressDots({1, 1})), "=");
  EXPECT_EQ(lit(progressDots({0, 8})), "........");
  // Steps count from 1: the third dot is the bar and those before it are lit. Step 0 lights
  // nothing, and a step past the total lights every dot and leaves no bar.
  EXPECT_EQ(lit(progressDots({3, 8})), "oo=.....");
  EXPECT_EQ(lit(progressDots({8, 8})), "ooooooo=");
  EXPECT_EQ(lit(progressDots({9, 8})), "oooooooo");
  EXPECT_DOUBLE_EQ(progressDots({3, 8})[2].width(), 16);
  EXPECT_DOUBLE_EQ(progressDots({3, 8})[0].width(), 6);
}

// The fingers fade in where they start, are fully visible at 0.3, cross the centre at 0.75, arrive
// at 15 by 1.2 and fade out by 1.6. The sample at 2.75 equals the one at 0.75, which pins the
// two-second cycle.
TEST(SwipeDemo, PhasesOfTheTwoSecondCycle) {
  struct Case {
    double t;
    double opacity, offset;
  } cases[] = {
      {0, 0, -15},  {0.2, 0.5, -15}, {0.3, 1, -15}, {0.75, 1, 0},
      {1.2, 1, 15}, {1.45, 0.5, 15}, {1.6, 0, 15},  {2.75, 1, 0},
  };
  for (const Case& c : cases) {
    const SwipeFrame f = swipeFrame(c.t, true, false);
    EXPECT_NEAR(f.opacity, c.opacity, 1e-9) << c.t;
    EXPECT_NEAR(f.offset, c.offset, 1e-9) << c.t;
    // The other direction is the exact mirror image: only the sign of the offset changes.
    EXPECT_NEAR(swipeFrame(c.t, false, false).offset, -c.offset, 1e-9) << c.t;
  }
  // With the last flag set the time has no effect: a moving demo would stand at -15 at 0.3 and be
  // invisible at 0, but the still one is fully shown near the end of its travel.
  const SwipeFrame still = swipeFrame(0.3, true, true);
  EXPECT_DOUBLE_EQ(still.opacity, 1);
  EXPECT_NEAR(still.offset, 11.2, 0.05);
  EXPECT_NEAR(swipeFrame(0, false, true).offset, -11.2, 0.05);
}

TEST(SwipeDemo, FingertipsLikeTheTipsOfAHand) {
  // Two fingers are level. From three on the outer ones sit 3 lower and the inner ones 2 higher.
  EXPECT_THAT(fingertipDrops(2), ElementsAre(0, 0));
  EXPECT_THAT(fingertipDrops(3), ElementsAre(3, -2, 3));
  EXPECT_THAT(fingertipDrops(4), ElementsAre(3, -2, -2, 3));
  EXPECT_TRUE(fingertipDrops(0).empty());
}

TEST(WorkspaceChips, NamesOrderAndPresence) {
  // Eighteen characters is the most a chip shows. A nineteenth cuts the name to 17 and the
  // ellipsis, which is 18 again.
  EXPECT_EQ(chipName("abcdefghijklmnopqr"), "abcdefghijklmnopqr");
  EXPECT_EQ(chipName("abcdefghijklmnopqrs"), "abcdefghijklmnopq…");
  const TourChip work{"Work", 2, 3}, shop{"Shopping", 3, 4};
  // The first chip is where the user is, the second the target, and the target goes first only if
  // its number is lower. Equal numbers give false.
  EXPECT_TRUE(targetFirst(shop, work));
  EXPECT_FALSE(targetFirst(work, shop));
  EXPECT_FALSE(targetFirst(work, TourChip{"Other", 2, 1}));
  EXPECT_TRUE(showsWhereRow(shop, work));
  EXPECT_FALSE(showsWhereRow(work, work));
  EXPECT_FALSE(showsWhereRow(std::nullopt, work));
  EXPECT_FALSE(showsWhereRow(work, std::nullopt));
  // Chips are compared whole: the same name and number with a different third value still count as
  // two places.
  EXPECT_TRUE(showsWhereRow(work, TourChip{"Work", 2, 5}));
}

}  // namespace
}  // namespace vemble::tour

namespace vemble::tour {
namespace {

using Caps = std::vector<std::string>;

TEST(FinishRows, ListTheUsersOwnKeysForEveryMoveTheyHave) {
  // Every fact is filled in, so each case below can change one thing and show its effect on the
  // rows. The window switcher's key is set too, yet the full list must not use it while
  // windowPieSwitcher is unset.
  FinishFacts all;
  all.workspacePie = Caps{"⌥", "Space"};
  all.appPie = Caps{"⌥", "A"};
  all.windowPie = Caps{"⌥", "W"};
  all.windowSwitcherKey = {"⌘", "`"};
  all.workspaceNumber = Caps{"⌃", "1–9"};
  all.previousWorkspace = Caps{"⌃", "←"};
  all.nextWorkspace = Caps{"⌃", "→"};
  all.swipeEnabled = true;
  all.fingersLow = 3;
  all.fingersHigh = 4;

  struct Case {
    const char* what;
    std::function<void(FinishFacts&)> change;
    std::vector<FinishRow> rows;
  };
  const std::vector<FinishRow> full = {
      {"Workspace pie", {"⌥", "Space"}},
      {"Apps in this workspace", {"⌥", "A"}},
      {"Windows of this app", {"⌥", "W"}},
      {"Go to a workspace", {"⌃", "1–9"}},
      {"Previous / next workspace", {"⌃", "←", "/", "⌃", "→"}},
      {"Or swipe", {"3 or 4 fingers"}},
  };
  // Copies the full list and replaces rows by their index, so a case states only the row that
  // differs. The indices follow the order of the list above.
  auto with = [&](std::initializer_list<std::pair<size_t, FinishRow>> swaps) {
    std::vector<FinishRow> rows = full;
    for (const auto& [i, r] : swaps) rows[i] = r;
    return rows;
  };
  const Case cases[] = {
      {"every shortcut set", [](FinishFacts&) {}, full},
      {"no app-pie key", [](FinishFacts& f) { f.appPie.reset(); },
       [&] {
         // A move without a key loses its whole row, and the rows below it move up; no row with
         // empty keys remains.
         std::vector<FinishRow> rows = full;
         rows.erase(rows.begin() + 1);
         return rows;
       }()},
      {"the system's next-window key, over the window pie's own",
       [](FinishFacts& f) { f.windowPieSwitcher = true; },
       with({{2, {"Windows of this app", {"⌘", "`"}}}})},
      {"only a next-workspace shortcut: no separator",
       [](FinishFacts& f) { f.previousWorkspace.reset(); },
       with({{4, {"Previous / next workspace", {"⌃", "→"}}}})},
      {"only a previous-workspace shortcut", [](FinishFacts& f) { f.nextWorkspace.reset(); },
       with({{4, {"Previous / next workspace", {"⌃", "←"}}}})},
      {"one finger count", [](FinishFacts& f) { f.fingersHigh = 3; },
       with({{5, {"Or swipe", {"3 fingers"}}}})},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, or one case's change would carry over into the next.
    FinishFacts f = all;
    c.change(f);
    EXPECT_EQ(finishRows(f), c.rows) << c.what;
  }
}

TEST(FinishRows, LeaveOutTheMovesTheUserHasNoWayToMake) {
  FinishFacts none;
  EXPECT_TRUE(finishRows(none).empty()) << "an empty key box";
  EXPECT_FALSE(finishSaysFaster(none));

  FinishFacts f;
  // The window pie is cleared explicitly so that the swipe is the only move left to produce a row.
  f.windowPie.reset();
  f.swipeEnabled = true;
  // The swipe is enabled, but this value alone is enough to remove its row; clearing it further
  // down brings the row back.
  f.spacesSwipePaused = 3;
  EXPECT_TRUE(finishRows(f).empty()) << "no window row, and the system's own swipe wins";

  f.workspacePie = Caps{"⌥", "Space"};
  f.windowPie = Caps{"⌥", "W"};
  f.spacesSwipePaused.reset();
  // Equal low and high counts give "4 fingers" and not "4 or 4 fingers".
  f.fingersLow = f.fingersHigh = 4;
  EXPECT_TRUE(finishSaysFaster(f));
  EXPECT_EQ(finishRows(f), (std::vector<FinishRow>{{"Workspace pie", {"⌥", "Space"}},
                                                   {"Windows of this app", {"⌥", "W"}},
                                                   {"Or swipe", {"4 fingers"}}}));
}

}  // namespace
}  // namespace vemble::tour
