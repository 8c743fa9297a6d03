// The swipe recogniser fed recorded contact sequences, record by record in the trackpad's 96-byte
// layout: what fires, what shows as progress, and what is ignored.
#include "input/core/SwipeRecognizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vemble {
namespace {

using Dir = SwipeRecognizer::Direction;
using Fingers = SwipeRecognizer::Fingers;

struct Touch {
  int32_t id = 0;
  float x = 0, y = 0;
  int32_t state = 4;  // 3 and 4 touch; others (1 hovering, 7 lifted…) do not
};

// One frame as the trackpad lays it out: 96 bytes per contact, fields we do not read filled with
// noise.
std::vector<uint8_t> encode(const std::vector<Touch>& touches) {
  std::vector<uint8_t> bytes(touches.size() * SwipeRecognizer::kRecordSize, 0xA5);
  for (size_t i = 0; i < touches.size(); ++i) {
    uint8_t* r = bytes.data() + i * SwipeRecognizer::kRecordSize;
    std::memcpy(r + 16, &touches[i].id, 4);
    std::memcpy(r + 20, &touches[i].state, 4);
    std::memcpy(r + 32, &touches[i].x, 4);
    std::memcpy(r + 36, &touches[i].y, 4);
  }
  return bytes;
}

// n fingers side by side, 0.05 apart, their centroid at (x, y).
std::vector<Touch> fingers(int n, float x, float y = 0.5f, int firstID = 1) {
  std::vector<Touch> out;
  for (int i = 0; i < n; ++i)
    out.push_back({firstID + i, x + 0.05f * (static_cast<float>(i) - (n - 1) / 2.0f), y});
  return out;
}

struct Frame {
  double t;
  std::vector<Touch> touches;
};

// Feeds a sequence; answers what fired (joined: "right", "left", "-" per frame without a fire is
// left out), and keeps the recogniser for inspection.
struct Feeder {
  SwipeRecognizer r;
  std::string fired;
  std::vector<std::optional<float>> progress;
  explicit Feeder(Fingers f) : r(f) {}
  void feed(const std::vector<Frame>& frames) {
    for (const Frame& f : frames) {
      std::vector<uint8_t> bytes = encode(f.touches);
      std::optional<Dir> d = r.feed(bytes.empty() ? nullptr : bytes.data(),
                                    static_cast<int64_t>(f.touches.size()), f.t);
      if (d) fired += std::string(fired.empty() ? "" : " ") + (*d == Dir::right ? "right" : "left");
      progress.push_back(r.progress);
    }
  }
};

// A movement of n fingers from x0 by dx, in `steps` frames 1/60 s apart, then every finger lifts.
std::vector<Frame> swipe(int n, float x0, float dx, int steps, float dy = 0) {
  std::vector<Frame> frames;
  for (int i = 0; i <= steps; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(steps);
    frames.push_back({i / 60.0, fingers(n, x0 + dx * f, 0.5f + dy * f)});
  }
  frames.push_back({(steps + 1) / 60.0, {}});
  return frames;
}

// A movement held still long enough that the speed stays 0: a slow swipe of exactly dx.
std::vector<Frame> slow(int n, float dx, float dy = 0) {
  return {{0, fingers(n, 0.25f, 0.5f)}, {1, fingers(n, 0.25f + dx, 0.5f + dy)}, {1.5, {}}};
}

TEST(SwipeRecognizerTest, RecordedSequencesFireByTheirShape) {
  struct Case {
    const char* what;
    Fingers range;
    std::vector<Frame> frames;
    std::string fired;
  };
  std::vector<Frame> reversed = swipe(3, 0.2f, 0.25f, 12);
  reversed.pop_back();
  for (int i = 1; i <= 5; ++i) reversed.push_back({(12 + i) / 60.0, fingers(3, 0.45f - 0.01f * i)});
  reversed.push_back({18 / 60.0, {}});
  std::vector<Frame> liftedEarly = swipe(3, 0.3f, 0.2f, 10);
  liftedEarly.back() = {11 / 60.0, {fingers(3, 0.5f)[0]}};  // two fingers lift first
  liftedEarly.push_back({12 / 60.0, {}});
  std::vector<Frame> hovering = swipe(3, 0.3f, 0.2f, 10);
  for (Frame& f : hovering)
    for (Touch& t : f.touches) t.state = 1;
  const Case cases[] = {
      {"a flick to the right", {3, 3}, swipe(3, 0.3f, 0.05f, 5), "right"},
      {"a flick to the left", {3, 3}, swipe(3, 0.6f, -0.05f, 5), "left"},
      {"a flick too short", {3, 3}, swipe(3, 0.3f, 0.03f, 3), ""},
      {"a slow swipe of 0.11 fires", {3, 3}, slow(3, 0.11f), "right"},
      {"a slow swipe of -0.11 fires left", {3, 3}, slow(3, -0.11f), "left"},
      {"a slow swipe of 0.10 does not", {3, 3}, slow(3, 0.10f), ""},
      {"two fingers with three expected", {3, 3}, swipe(2, 0.3f, 0.2f, 10), ""},
      {"two fingers never start even with 3…4", {3, 4}, swipe(2, 0.3f, 0.2f, 10), ""},
      {"four fingers with 4…4", {4, 4}, swipe(4, 0.3f, 0.2f, 10), "right"},
      {"four fingers with 3…4", {3, 4}, swipe(4, 0.3f, 0.2f, 10), "right"},
      {"four fingers with 3…3 lock", {3, 3}, swipe(4, 0.3f, 0.2f, 10), ""},
      {"fingers lifted one after another keep the movement", {3, 3}, liftedEarly, "right"},
      {"reversed at the end: the speed points back", {3, 3}, reversed, ""},
      {"too diagonal", {3, 3}, slow(3, 0.2f, 0.16f), ""},
      {"diagonal but within 0.75", {3, 3}, slow(3, 0.2f, 0.14f), "right"},
      {"vertical locks at once", {3, 3}, slow(3, 0.05f, 0.12f), ""},
      {"hovering fingers are no touches", {3, 3}, hovering, ""},
  };
  for (const Case& c : cases) {
    Feeder run(c.range);
    run.feed(c.frames);
    EXPECT_EQ(run.fired, c.fired) << c.what;
    EXPECT_FALSE(run.r.tracking()) << c.what;  // every finger lifted
  }
}

TEST(SwipeRecognizerTest, JudgedReleasesAreRecordedEvenWhenTheyDoNotFire) {
  Feeder diagonal({3, 3});
  diagonal.feed(slow(3, 0.2f, 0.16f));
  ASSERT_TRUE(diagonal.r.lastRelease);
  EXPECT_NEAR(diagonal.r.lastRelease->dx, 0.2f, 1e-5);
  EXPECT_NEAR(diagonal.r.lastRelease->dy, 0.16f, 1e-5);
  EXPECT_FALSE(diagonal.r.lastRelease->fired);

  // A release under 0.012, or a vertical one, leaves the last one as it was.
  Feeder run({3, 3});
  run.feed(slow(3, 0.15f));
  ASSERT_TRUE(run.r.lastRelease && run.r.lastRelease->fired);
  const SwipeRecognizer::Release before = *run.r.lastRelease;
  run.feed(slow(3, 0.01f));
  run.feed(slow(3, 0.05f, 0.12f));
  EXPECT_EQ(*run.r.lastRelease, before);
}

TEST(SwipeRecognizerTest, ProgressFollowsTheHorizontalDisplacement) {
  struct Case {
    const char* what;
    float dx, dy;
    std::optional<float> progress;
  };
  const Case cases[] = {
      {"under 0.012 shows nothing", 0.011f, 0, std::nullopt},
      {"0.012 shows", 0.012f, 0, 0.012f / 0.22f},
      {"half at 0.11", 0.11f, 0, 0.5f},
      {"full beyond 0.22", 0.3f, 0, 1.0f},
      {"full to the left", -0.3f, 0, -1.0f},
      {"more vertical than horizontal shows nothing", 0.05f, 0.06f, std::nullopt},
  };
  for (const Case& c : cases) {
    SwipeRecognizer r({3, 3});
    std::vector<uint8_t> a = encode(fingers(3, 0.4f)),
                         b = encode(fingers(3, 0.4f + c.dx, 0.5f + c.dy));
    r.feed(a.data(), 3, 0);
    EXPECT_EQ(r.progress, std::nullopt) << c.what;  // tracking just started
    r.feed(b.data(), 3, 0.1);
    ASSERT_EQ(r.progress.has_value(), c.progress.has_value()) << c.what;
    if (c.progress) {
      EXPECT_NEAR(*r.progress, *c.progress, 1e-5) << c.what;
    }
    r.feed(nullptr, 0, 0.2);
    EXPECT_EQ(r.progress, std::nullopt) << c.what;
  }
}

TEST(SwipeRecognizerTest, AnotherFingerRestartsOrLocksTracking) {
  // 3…4: a fourth finger restarts tracking from the four-finger centroid.
  SwipeRecognizer wide({3, 4});
  std::vector<uint8_t> three = encode(fingers(3, 0.3f)), moved = encode(fingers(3, 0.4f));
  std::vector<Touch> four = fingers(3, 0.4f);
  four.push_back({9, 0.6f, 0.5f});
  std::vector<uint8_t> fourBytes = encode(four);
  wide.feed(three.data(), 3, 0);
  wide.feed(moved.data(), 3, 0.05);
  EXPECT_NEAR(wide.lastDX, 0.1f, 1e-6);
  wide.feed(fourBytes.data(), 4, 0.06);
  EXPECT_TRUE(wide.tracking());
  EXPECT_EQ(wide.count, 4);
  EXPECT_EQ(wide.lastDX, 0.0f);

  // 3…3: the fourth finger locks; nothing fires when they lift, and the next touch starts afresh.
  SwipeRecognizer narrow({3, 3});
  narrow.feed(three.data(), 3, 0);
  narrow.feed(moved.data(), 3, 0.05);
  narrow.feed(fourBytes.data(), 4, 0.06);
  EXPECT_FALSE(narrow.tracking());
  std::vector<uint8_t> far = encode(fingers(3, 0.9f));
  narrow.feed(far.data(), 3, 0.07);  // back to three: still locked
  EXPECT_EQ(narrow.feed(nullptr, 0, 0.08), std::nullopt);
  narrow.feed(three.data(), 3, 1.0);
  EXPECT_TRUE(narrow.tracking());

  // The same count with another finger set restarts; a lifted finger freezes the values.
  SwipeRecognizer same({3, 3});
  same.feed(three.data(), 3, 0);
  same.feed(moved.data(), 3, 0.05);
  std::vector<uint8_t> others = encode(fingers(3, 0.5f, 0.5f, 20));
  same.feed(others.data(), 3, 0.06);
  EXPECT_EQ(same.lastDX, 0.0f);
  same.feed(encode(fingers(3, 0.6f, 0.5f, 20)).data(), 3, 0.07);
  const float frozen = same.lastDX;
  std::vector<uint8_t> one = encode({fingers(3, 0.9f, 0.5f, 20)[0]});
  same.feed(one.data(), 1, 0.08);
  EXPECT_EQ(same.lastDX, frozen);
  EXPECT_TRUE(same.tracking());
}

TEST(SwipeRecognizerTest, SpeedIsSampledBetweenAMillisecondAndAQuarterSecond) {
  SwipeRecognizer r({3, 3});
  std::vector<uint8_t> a = encode(fingers(3, 0.3f)), b = encode(fingers(3, 0.31f)),
                       c = encode(fingers(3, 0.32f)), d = encode(fingers(3, 0.35f));
  r.feed(a.data(), 3, 10.0);
  r.feed(b.data(), 3, 10.1);  // 0.01 in 0.1 s: half of 0.1/s
  EXPECT_NEAR(r.speed, 0.05f, 1e-5);
  r.feed(c.data(), 3, 10.1005);  // under a millisecond: displacement only
  EXPECT_NEAR(r.speed, 0.05f, 1e-5);
  EXPECT_NEAR(r.lastDX, 0.02f, 1e-5);
  EXPECT_EQ(r.lastTime, 10.1);
  r.feed(d.data(), 3, 10.4);  // a pause: the sampling time moves on, the speed stays
  EXPECT_NEAR(r.speed, 0.05f, 1e-5);
  EXPECT_EQ(r.lastTime, 10.4);
}

TEST(SwipeRecognizerTest, HostileFramesAreHarmless) {
  SwipeRecognizer r({3, 3});
  EXPECT_EQ(r.feed(nullptr, 5, 0), std::nullopt);  // no records: no fingers
  std::vector<uint8_t> a = encode(fingers(3, 0.3f));
  EXPECT_EQ(r.feed(a.data(), 0, 0), std::nullopt);
  EXPECT_EQ(r.feed(a.data(), -7, 0), std::nullopt);
  // Identifiers far outside 0…63 use their low six bits; positions that are no numbers.
  std::vector<Touch> odd = {{-1, NAN, 0.5f}, {INT32_MIN, 0.3f, INFINITY}, {1 << 30, 0.3f, 0.5f}};
  std::vector<uint8_t> bytes = encode(odd);
  r.feed(bytes.data(), 3, 0.1);
  r.feed(bytes.data(), 3, 0.2);
  EXPECT_EQ(r.progress, std::nullopt);
  EXPECT_EQ(r.feed(nullptr, 0, 0.3), std::nullopt);
  // After garbage the recogniser works as before.
  Feeder run({3, 3});
  run.r = r;
  run.feed(slow(3, 0.15f));
  EXPECT_EQ(run.fired, "right");
}

TEST(SwipeRecognizerTest, FingerRangesInWords) {
  EXPECT_EQ(SwipeRecognizer::describe({3, 3}), "three");
  EXPECT_EQ(SwipeRecognizer::describe({4, 4}), "four");
  EXPECT_EQ(SwipeRecognizer::describe({3, 4}), "three or four");
  EXPECT_EQ(SwipeRecognizer::describe({5, 5}), "5");
}

}  // namespace
}  // namespace vemble
