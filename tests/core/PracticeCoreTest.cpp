/*
 * Checks the calculations behind the practice windows: their frames, drawing scale and project
 * keys, the parent process and programs they accept, and the glow and grain pictures. Most tests
 * are tables of inputs and exact results. The pair of frames is the base for the launch frames and
 * for those of extra windows, and a separate flip converts between the two directions of y. Pixel
 * sizes worked out for the glow belong to the key under which its pictures are cached. Tests share
 * no state, but within the cache test the order of the stores matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "practice/core/PracticeCore.h"

namespace vemble::PracticeCore {
namespace {

// Frames come from fractions of the screen, so each side is compared within 1e-9 instead of
// exactly.
void expectRect(const ScreenRect& got, const ScreenRect& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << what;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what;
  EXPECT_NEAR(got.w, want.w, 1e-9) << what;
  EXPECT_NEAR(got.h, want.h, 1e-9) << what;
}

TEST(PracticeFrames, PairStandsAroundTheMiddleOfTheVisibleFrame) {
  struct Case {
    const char* name;
    std::optional<ScreenRect> visible;
    ScreenRect first, second;
  };
  // Two windows of at most 500 by 360 stand 28 apart. On the laptop x is (1280 - 1028) / 2 = 126
  // and the height is 0.45 * 775 = 348.75. The pair is centred at 412.5 and lifted by 77.5, which
  // gives y = 412.5 - 174.375 + 77.5 = 315.625. At 800 wide each window gets (800 - 3 * 28) / 2 =
  // 358. Without a screen the numbers are those of a 1440 by 900 one.
  const Case cases[] = {
      {"no screen", std::nullopt, {206, 360, 500, 360}, {734, 360, 500, 360}},
      {"laptop with a bar",
       ScreenRect{0, 25, 1280, 775},
       {126, 315.625, 500, 348.75},
       {654, 315.625, 500, 348.75}},
      // Narrow and short: the width follows the screen, the lift is a tenth of the height.
      {"small", ScreenRect{0, 0, 800, 600}, {28, 225, 358, 270}, {414, 225, 358, 270}},
      // A second monitor to the right: the pair centres on that screen.
      {"offset", ScreenRect{1920, 0, 1920, 1080}, {2366, 468, 500, 360}, {2894, 468, 500, 360}},
  };
  for (const Case& c : cases) {
    Pair p = pairFrames(c.visible);
    expectRect(p.first, c.first, std::string(c.name) + " first");
    expectRect(p.second, c.second, std::string(c.name) + " second");
  }
}

TEST(PracticeFrames, LaunchFramesByBuild) {
  const Pair p = pairFrames(std::nullopt);
  // Notes opens alone, 120 right of the pair's first frame and 40 below it: 206 + 120 = 326 and
  // 360 - 40 = 320.
  expectRect(launchFrame(Flavour::notes, p), {326, 320, 500, 360}, "notes");
  expectRect(launchFrame(Flavour::code, p), p.first, "code");
  expectRect(launchFrame(Flavour::browser, p), p.second, "browser");
}

TEST(PracticeFrames, ExtraWindowsStepDownAndRightPerVisibleExtra) {
  const ScreenRect v{0, 0, 1440, 900};
  const Pair p = pairFrames(v);
  // The first extra stands midway between the pair, (206 + 734) / 2 = 470. Each extra already
  // visible moves the next by 24 right and 24 down, so two give 470 + 48 = 518 and 360 - 48 = 312;
  // y grows upwards here.
  expectRect(newWindowFrame(v, p, 0), {470, 360, 500, 360}, "first extra");
  expectRect(newWindowFrame(v, p, 2), {518, 312, 500, 360}, "third with two visible");
}

TEST(PracticeFrames, FlipTurnsYUpIntoTopLeftOrigin) {
  // The new y is the screen height less the old y and the frame's height: 900 - 360 - 360 = 180.
  // The same formula undoes itself, so one function serves both directions.
  expectRect(flipped({206, 360, 500, 360}, 900), {206, 180, 500, 360}, "fallback first");
  expectRect(flipped(flipped({1, 2, 3, 4}, 700), 700), {1, 2, 3, 4}, "round trip");
}

TEST(PracticeWireframe, ScaleByViewHeight) {
  struct Case {
    double height, scale;
  };
  // The scale stays at 0.6 up to a height of 234 and at 1.0 from 322. Between them it rises in a
  // line: 300 is 66 of the 88 points along, so 0.6 + 0.4 * 0.75 = 0.9.
  const Case cases[] = {{220, 0.6}, {234, 0.6}, {300, 0.9}, {322, 1.0},
                        {360, 1.0}, {100, 0.6}, {2000, 1.0}};
  for (const Case& c : cases) EXPECT_NEAR(wireframeScale(c.height), c.scale, 1e-12) << c.height;
}

TEST(PracticeProtocol, ProjectsAndTheirKeys) {
  struct Case {
    Project p;
    const char* key;
    const char* title;
  };
  const Case cases[] = {{Project::a, "a", "saas-dashboard"},
                        {Project::b, "b", "Shopping"},
                        {Project::fresh, "new", "New Window"},
                        {Project::n, "n", "Notes"}};
  for (const Case& c : cases) {
    EXPECT_EQ(key(c.p), c.key);
    EXPECT_EQ(title(c.p), c.title);
    EXPECT_EQ(projectFromKey(c.key), c.p);
  }
  // Keys match exactly, including case, and an unknown or empty one gives no project instead of a
  // default.
  EXPECT_EQ(projectFromKey("A"), std::nullopt);
  EXPECT_EQ(projectFromKey(""), std::nullopt);
}

TEST(PracticeProtocol, EachBuildRestoresOnlyItsOwnWindow) {
  struct Case {
    Flavour f;
    const char* key;
    bool restores;
  };
  // The browser does not bring back "new", although it is a valid project key, and an unknown key
  // such as "x" restores nothing.
  const Case cases[] = {
      {Flavour::code, "a", true},    {Flavour::code, "b", false},      {Flavour::code, "n", false},
      {Flavour::browser, "b", true}, {Flavour::browser, "new", false}, {Flavour::notes, "n", true},
      {Flavour::notes, "a", false},  {Flavour::notes, "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(restores(c.f, c.key), c.restores) << c.key;
}

TEST(PracticeProtocol, ParentToWatch) {
  struct Case {
    std::optional<long long> value;
    std::optional<int32_t> watched;
  };
  // Only 1 to 2147483647 can be watched. Larger values are refused before they are narrowed to 32
  // bits, where they could turn into some other process's number.
  const Case cases[] = {{std::nullopt, std::nullopt},
                        {0, std::nullopt},
                        {-5, std::nullopt},
                        {99'999'999'999LL, std::nullopt},
                        {1, 1},
                        {4242, 4242},
                        {2147483647LL, 2147483647},
                        {2147483648LL, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(watchedParent(c.value), c.watched);
}

// Without a Vemble to watch, a practice program takes requests from the programs installed in its
// own folder.
TEST(PracticeParent, ProgramsOfOneFolder) {
  EXPECT_TRUE(sameFolder("/usr/lib/vemble/vemble", "/usr/lib/vemble/vemble-practice-notes"));
  EXPECT_FALSE(sameFolder("/usr/bin/gdbus", "/usr/lib/vemble/vemble-practice-notes"));
  EXPECT_FALSE(sameFolder("/usr/lib/vemble/sub/x", "/usr/lib/vemble/vemble-practice-notes"));
  // An empty path and bare names have no folder, so they do not match even each other. Programs
  // directly under the root are refused too, although they share it.
  EXPECT_FALSE(sameFolder("", "/usr/lib/vemble/vemble-practice-notes"));
  EXPECT_FALSE(sameFolder("vemble", "vemble-practice-notes"));
  EXPECT_FALSE(sameFolder("/vemble", "/vemble-practice-notes"));
}

TEST(PracticeGlow, PixelSizeRoundsAndRefusesTinyPictures) {
  struct Case {
    double w, h, scale;
    std::optional<std::pair<int, int>> px;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Both sides must come to at least 17 pixels, so 8 * 2 = 16 is refused whatever the other side.
  // Infinite sizes and those too large for an int give no size.
  const Case cases[] = {
      {500, 360, 2, std::pair{1000, 720}},
      {500, 360, 1, std::pair{500, 360}},
      {8, 200, 2, std::nullopt},  // 16 × 400 pixels
      {8.5, 8.5, 2, std::pair{17, 17}},
      {10.25, 10.25, 2, std::pair{21, 21}},  // 20.5 rounds away from zero
      {inf, 100, 1, std::nullopt},
      {1e12, 100, 1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(glowPixels(c.w, c.h, c.scale), c.px) << c.w;
  // The display scale is not part of the key: the same pixels are the same picture.
  EXPECT_EQ(glowPixels(500, 360, 2), glowPixels(1000, 720, 1));
}

TEST(PracticeGlow, CacheKeysAndWipeAtTwentyFive) {
  GlowCache<int> cache;
  // Each field of the key tells pictures apart.
  cache.store({Project::a, true, 100, 100}, 1);
  cache.store({Project::a, false, 100, 100}, 2);
  cache.store({Project::b, true, 100, 100}, 3);
  cache.store({Project::a, true, 101, 100}, 4);
  cache.store({Project::a, true, 100, 101}, 5);
  // Stops here on failure, because the lookups below dereference what find returns, and that is
  // null for a missing key.
  ASSERT_EQ(cache.size(), 5u);
  EXPECT_EQ(*cache.find({Project::a, true, 100, 100}), 1);
  EXPECT_EQ(*cache.find({Project::a, false, 100, 100}), 2);
  EXPECT_EQ(*cache.find({Project::a, true, 100, 101}), 5);
  EXPECT_EQ(cache.find({Project::n, true, 100, 100}), nullptr);

  // Widths 200 to 219 are all new keys, so twenty stores take the cache from 5 to exactly 25, with
  // nothing dropped yet.
  for (int i = 0; cache.size() < 25; ++i) cache.store({Project::n, true, 200 + i, 50}, 100 + i);
  EXPECT_EQ(cache.size(), 25u);
  EXPECT_NE(cache.find({Project::a, true, 100, 100}), nullptr);
  // The 26th distinct picture empties the cache before it goes in.
  cache.store({Project::fresh, false, 17, 17}, 26);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find({Project::a, true, 100, 100}), nullptr);
  EXPECT_EQ(*cache.find({Project::fresh, false, 17, 17}), 26);
}

TEST(PracticeGrain, TileFromTheFixedSeed) {
  const std::vector<uint8_t> tile = grainBytes();
  ASSERT_EQ(tile.size(), 16384u);
  const std::vector<uint8_t> head(tile.begin(), tile.begin() + 8);
  EXPECT_EQ(head, (std::vector<uint8_t>{25, 62, 58, 181, 31, 55, 208, 191}));
  const std::vector<uint8_t> tail(tile.end() - 4, tile.end());
  EXPECT_EQ(tail, (std::vector<uint8_t>{248, 87, 189, 18}));
  // The head and tail cover just 12 of the 16384 bytes; the sum also notices a changed value in
  // between.
  long sum = 0;
  for (uint8_t b : tile) sum += b;
  EXPECT_EQ(sum, 2092170);
  EXPECT_EQ(grainBytes(), tile);  // the same on every launch
  EXPECT_NE(grainBytes(1, 8), head);
}

}  // namespace
}  // namespace vemble::PracticeCore
