#include "base/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vemble {
namespace {

const double kNaN = std::nan("");

TEST(Geometry, IntersectionOfOverlappingTouchingAndSeparateRects) {
  struct Case {
    Rect a, b, expected;
    bool null, intersects;
  } cases[] = {
      {{0, 0, 100, 100}, {50, 60, 100, 100}, {50, 60, 50, 40}, false, true},
      {{0, 0, 100, 100}, {10, 10, 20, 20}, {10, 10, 20, 20}, false, true},
      // A shared edge is a zero-width overlap, not a miss, and not an intersection either.
      {{0, 0, 100, 100}, {100, 0, 50, 100}, {100, 0, 0, 100}, false, false},
      {{0, 0, 100, 100}, {101, 0, 50, 100}, {}, true, false},
      // Negative sizes are normalised first.
      {{100, 100, -100, -100}, {50, 50, 100, 100}, {50, 50, 50, 50}, false, true},
      {Rect::null(), {0, 0, 10, 10}, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " with " << c.b);
    for (Rect i : {c.a.intersection(c.b), c.b.intersection(c.a)}) {
      EXPECT_EQ(i.isNull(), c.null);
      if (!c.null) {
        EXPECT_EQ(i, c.expected);
      }
    }
    EXPECT_EQ(c.a.intersects(c.b), c.intersects);
    EXPECT_EQ(c.b.intersects(c.a), c.intersects);
  }
}

// intersects() answers without building the intersection; it must answer exactly what a non-null
// intersection with positive sides says, whatever the operands: every pair drawn from edges that
// overlap, touch, miss, run backwards, reach infinity, overflow to it or are undefined.
TEST(Geometry, IntersectsAnswersAsAPositiveIntersectionForEveryOperand) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Span {
    double at, len;
  } spans[] = {
      {0, 100},  {50, 100},   {100, 50},      {150, -50},       {150, -100}, {-50, 50}, {0, 0},
      {100, 0},  {-0.0, 100}, {100, tiny},    {100, -tiny},     {0, inf},    {0, -inf}, {200, -inf},
      {inf, 10}, {-inf, 10},  {1e308, 1e308}, {-1e308, -1e308}, {kNaN, 10},  {0, kNaN},
  };
  std::vector<Rect> rects{Rect::null()};
  for (const Span& h : spans)
    for (const Span& v : spans) rects.push_back({h.at, v.at, h.len, v.len});
  auto reference = [](const Rect& a, const Rect& b) {
    Rect i = a.intersection(b);
    return !i.isNull() && i.w > 0 && i.h > 0;
  };
  int differing = 0, meeting = 0;
  for (const Rect& a : rects)
    for (const Rect& b : rects) {
      const bool expected = reference(a, b);
      meeting += expected;
      if (a.intersects(b) != expected && ++differing <= 10)
        ADD_FAILURE() << a << " with " << b << ": expected " << expected;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(meeting, 0);  // the table holds both answers
}

TEST(Geometry, PointsOnTheMaxEdgesAreOutside) {
  Rect r{10, 20, 100, 50};
  struct Case {
    Point p;
    bool inside;
  } cases[] = {
      {{10, 20}, true},     {{109.999, 69.999}, true}, {{110, 30}, false},  {{50, 70}, false},
      {{9.999, 30}, false}, {{50, 19.999}, false},     {{kNaN, 30}, false}, {{50, kNaN}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p;
  // The same with the rectangle written with a negative size.
  Rect flipped{110, 70, -100, -50};
  for (const Case& c : cases) EXPECT_EQ(flipped.contains(c.p), c.inside) << c.p;
}

TEST(Geometry, ContainsRectIncludesSharedEdges) {
  Rect outer{0, 0, 100, 100};
  EXPECT_TRUE(outer.contains(outer));
  EXPECT_TRUE(outer.contains(Rect{0, 0, 100, 50}));
  EXPECT_FALSE(outer.contains(Rect{0, 0, 100.5, 50}));
  EXPECT_FALSE(outer.contains(Rect{-1, 0, 10, 10}));
  EXPECT_FALSE(outer.contains(Rect::null()));
  EXPECT_FALSE(Rect::null().contains(outer));
}

TEST(Geometry, ARectWithAnUndefinedCoordinateMeetsNothing) {
  Rect good{0, 0, 100, 100};
  Rect bad[] = {{kNaN, 0, 10, 10}, {0, kNaN, 10, 10}, {0, 0, kNaN, 10}, {0, 0, 10, kNaN}};
  for (const Rect& b : bad) {
    SCOPED_TRACE(testing::Message() << b);
    EXPECT_TRUE(good.intersection(b).isNull());
    EXPECT_TRUE(b.intersection(good).isNull());
    EXPECT_FALSE(good.intersects(b));
    EXPECT_FALSE(b.intersects(good));
    EXPECT_FALSE(good.contains(b));
    EXPECT_FALSE(b.contains(Rect{0, 0, 0, 0}));
    EXPECT_FALSE(b.contains(Point{0, 0}));
    EXPECT_FALSE(b == b);  // NaN never compares equal
  }
}

TEST(Geometry, EmptyAndNull) {
  EXPECT_TRUE(Rect::null().isNull());
  EXPECT_TRUE(Rect::null().isEmpty());
  EXPECT_TRUE((Rect{5, 5, 0, 10}).isEmpty());
  EXPECT_FALSE((Rect{5, 5, 0, 10}).isNull());
  EXPECT_FALSE((Rect{5, 5, -1, 10}).isEmpty());
}

// Screen space has its origin at the primary display's bottom-left, y up; window-server space at
// its top-left, y down. H is the primary screen's height.
TEST(Geometry, ConversionBetweenSpacesIsKeyedOnThePrimaryHeight) {
  const double H = 900;  // primary 1440 x 900
  struct Case {
    const char* what;
    ScreenRect screen;
    Rect ws;
  } cases[] = {
      {"the primary itself", {0, 0, 1440, 900}, {0, 0, 1440, 900}},
      {"a window at the primary's top-left", {0, 800, 200, 100}, {0, 0, 200, 100}},
      {"a window at the primary's bottom-left", {0, 0, 200, 100}, {0, 800, 200, 100}},
      {"a display above the primary", {0, 900, 1920, 1080}, {0, -1080, 1920, 1080}},
      {"a display below the primary", {200, -768, 1024, 768}, {200, 900, 1024, 768}},
      {"a display to the left, taller", {-1080, -500, 1080, 1920}, {-1080, -520, 1080, 1920}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(toWS(c.screen, H), c.ws);
    EXPECT_EQ(toScreen(c.ws, H), c.screen);
    EXPECT_EQ(toScreen(toWS(c.screen, H), H), c.screen);
  }
  // Points: the primary's top edge in screen space is y = 0 in window-server space.
  EXPECT_EQ(toWS(ScreenPoint{10, 900}, H), (Point{10, 0}));
  EXPECT_EQ(toWS(ScreenPoint{10, 1000}, H), (Point{10, -100}));
  EXPECT_EQ(toScreen(Point{10, 0}, H), (ScreenPoint{10, 900}));
  // A rectangle given with a negative height converts by its extent.
  EXPECT_EQ(toWS(ScreenRect{0, 100, 200, -100}, H), (Rect{0, 800, 200, 100}));
  // With no screen the callers pass 0: the spaces then differ only in the sign of y.
  EXPECT_EQ(toWS(ScreenRect{0, 0, 10, 10}, 0), (Rect{0, -10, 10, 10}));
}

}  // namespace
}  // namespace vemble
