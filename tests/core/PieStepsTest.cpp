// Stepping the hover of an open pie by keys, and the item commands' table.
#include "pie/core/PieSteps.h"

#include <gtest/gtest.h>

namespace vemble {
namespace {

using Keys = std::vector<std::string>;
using PieSteps::Effect;
using PieSteps::From;
using PieSteps::Rest;

TEST(PieStepsTest, RecencyOrderAndTheNextHint) {
  Keys ring = {"a", "b", "c", "d"}, gap = {"g0", "g1"};
  // The third list ranks the keys and the fourth names those without a rank. "gone" is dropped
  // because the pie lacks it, the second "c" because it is already placed, and "b" is absent
  // because neither list names it.
  EXPECT_EQ(PieSteps::recentOrder(ring, gap, {"c", "gone", "a", "c"}, {"d", "g0", "g1"}),
            (Keys{"c", "a", "d", "g1", "g0"}))
      << "recent keys in the pie first, then unranked in ring order (gap reversed)";
  // Being in the pie is not enough: a key has to be recent or named as unranked to enter the
  // order.
  EXPECT_TRUE(PieSteps::recentOrder(ring, gap, {}, {}).empty());
  Keys order = {"c", "a", "d"};
  // From the last key the hint comes round to the first. No hover, or a key outside the order,
  // gives no hint.
  EXPECT_EQ(PieSteps::nextHint(order, "d"), "c");
  EXPECT_EQ(PieSteps::nextHint(order, "c"), "a");
  EXPECT_FALSE(PieSteps::nextHint(order, std::nullopt));
  EXPECT_FALSE(PieSteps::nextHint(order, "x"));
  EXPECT_FALSE(PieSteps::nextHint({"c", "a"}, "c")) << "fewer than 3 keys";
}

TEST(PieStepsTest, StepsByRecency) {
  Keys order = {"c", "a", "d", "b"};
  struct Case {
    std::optional<std::string> hovered;
    int step;
    std::optional<int> target;
  };
  // Targets are positions in the order, not keys. No hover counts as standing on position 0, so
  // step 1 gives 1 and step -1 wraps to 3. A hovered key that is not in the order gives no target
  // rather than a guess.
  const Case cases[] = {
      {std::nullopt, 1, 1}, {std::nullopt, -1, 3}, {"b", 1, 0},
      {"c", -1, 3},         {"a", 1, 2},           {"x", 1, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PieSteps::recentTarget(order, c.hovered, c.step), c.target)
        << c.hovered.value_or("-") << " " << c.step;
  // With a single key there is nowhere else to step, so the result is absent instead of position
  // 0.
  EXPECT_FALSE(PieSteps::recentTarget({"c"}, std::nullopt, 1));
}

TEST(PieStepsTest, StepsAcrossPages) {
  // 23 ring items (pages 0..<11, 11..<21, 21..<23) and 2 gap items: 25 in the stepping order.
  PieRange middle{11, 21}, last{21, 23}, first{0, 11};
  struct Case {
    const char* what;
    From from;
    int step;
    PieRange shown;
    std::optional<int> start;
    int to;
  };
  // Targets count ring items 0 to 22 first, then the gap in reverse: gap slot 1 is 23 and gap slot
  // 0 is 24. Ranges exclude their end. The arrows stand just outside the shown page, so on 11..<21
  // previous leads to 10 or 11 and next to 20 or 21. A ring key that is not found steps back like
  // the previous arrow. A given start wins even when it is off the page.
  const Case cases[] = {
      {"nothing: the page's first", {}, 1, middle, std::nullopt, 11},
      {"nothing: the page's last", {}, -1, middle, std::nullopt, 20},
      {"nothing, with a start", {}, 1, middle, 5, 5},
      {"previous arrow, next", {From::Kind::previousArrow}, 1, middle, std::nullopt, 11},
      {"previous arrow, previous", {From::Kind::previousArrow}, -1, middle, std::nullopt, 10},
      {"next arrow, next", {From::Kind::nextArrow}, 1, middle, std::nullopt, 21},
      {"next arrow, previous", {From::Kind::nextArrow}, -1, middle, std::nullopt, 20},
      {"ring item", {From::Kind::ring, 14}, 1, middle, std::nullopt, 15},
      {"ring key not found", {From::Kind::ring, -1}, -1, middle, std::nullopt, 10},
      {"last ring item to the last gap item", {From::Kind::ring, 22}, 1, last, std::nullopt, 23},
      {"last gap slot (first in order) onwards", {From::Kind::gap, 1}, 1, last, std::nullopt, 24},
      {"first gap slot wraps to ring 0", {From::Kind::gap, 0}, 1, last, std::nullopt, 0},
      {"ring 0 back wraps to the gap", {From::Kind::ring, 0}, -1, first, std::nullopt, 24},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PieSteps::acrossTarget(c.from, c.step, c.shown, 23, 2, c.start), c.to) << c.what;
  // With neither ring nor gap items there is nothing to wrap around, so no target comes back.
  EXPECT_FALSE(PieSteps::acrossTarget({}, 1, {0, 0}, 0, 0, std::nullopt));
}

TEST(PieStepsTest, ItemCommandTable) {
  using K = PieKind::Case;
  struct Case {
    const char* what;
    PieKey key;
    K pie;
    // Closing a gap item never counts as leaving, and the hover then rests on the point rather
    // than on the slot.
    bool gap;
    // The number of windows of an application. Closing removes the item only when this is 1; in a
    // window pie the count is 0 and closing still leaves.
    size_t minis;
    // The badges on the item. Hide and minimize flip the dim when their own key is in this list;
    // hide without it changes the marks alone.
    std::vector<PieKey> badges;
    // The rows fill this by position, so reordering the fields of Effect would silently change
    // their meaning. The third flag is set where the item leaves, the fourth where the dim flips
    // and the sixth where the pie reloads; the number between them is a time in seconds.
    Effect effect;
  };
  const Case cases[] = {
      {"quit leaves for 3 s",
       PieKey::quit,
       K::app,
       false,
       0,
       {},
       {false, true, true, false, 3.0, false, Rest::point}},
      {"hide with a hide badge flips the dim",
       PieKey::hide,
       K::app,
       false,
       0,
       {PieKey::hide},
       {true, true, false, true, 1.5, false, Rest::slot}},
      {"hide without one only marks",
       PieKey::hide,
       K::app,
       false,
       0,
       {},
       {true, true, false, false, 1.5, false, Rest::slot}},
      {"minimize with its badge",
       PieKey::minimize,
       K::window,
       false,
       0,
       {PieKey::minimize},
       {true, true, false, true, 1.5, false, Rest::slot}},
      {"close an app with one window",
       PieKey::close,
       K::app,
       false,
       1,
       {},
       {true, true, true, false, 1.5, false, Rest::point}},
      {"close an app with two windows stays",
       PieKey::close,
       K::app,
       false,
       2,
       {},
       {true, true, false, false, 1.5, false, Rest::slot}},
      {"close a window",
       PieKey::close,
       K::window,
       false,
       0,
       {},
       {true, true, true, false, 1.5, false, Rest::point}},
      {"close a gap item never leaves",
       PieKey::close,
       K::app,
       true,
       0,
       {},
       {true, true, false, false, 1.5, false, Rest::point}},
      {"pin reloads",
       PieKey::pin,
       K::app,
       false,
       0,
       {},
       {false, false, false, false, 0, true, Rest::point}},
      {"keep reloads and rests on the slot",
       PieKey::keep,
       K::app,
       false,
       0,
       {},
       {false, false, false, false, 0, true, Rest::slot}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PieSteps::effect(c.key, c.pie, c.gap, c.minis, c.badges), c.effect) << c.what;
  // Keys that move or choose are not item commands, so they have no effect entry at all, which
  // differs from an entry with every flag off.
  for (PieKey k : {PieKey::next, PieKey::previous, PieKey::select})
    EXPECT_FALSE(PieSteps::effect(k, K::app, false, 0, {}));
}

}  // namespace
}  // namespace vemble
