// The swipe recogniser: reading the contact records, the tracking state machine and the judgement
// of a release.

#include "input/core/SwipeRecognizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vemble {

namespace {

constexpr float kMinDisplacement = 0.012f;  // below it nothing shows and no release is judged
constexpr float kFullProgress = 0.22f;      // a displacement that reads as a full swipe
constexpr float kVerticalLock = 0.1f;
constexpr float kDiagonalRatio = 0.75f;
constexpr float kFlickSpeed = 0.5f;
constexpr float kFlickDisplacement = 0.04f;
constexpr float kSlowDisplacement = 0.11f;
constexpr double kMinSampleGap = 0.001, kMaxSampleGap = 0.25;

// Copies the bytes out because a field inside a raw record carries no alignment guarantee; a cast
// pointer could be misaligned and would break the aliasing rules.
template <class T>
T fieldAt(const uint8_t* record, size_t offset) {
  T v;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}

}  // namespace

// Sums the positions of the touching contacts, lets advance move the state machine, and only then
// derives progress from the result, so a frame that ends, locks or restarts the tracking clears it
// at once.
std::optional<SwipeRecognizer::Direction> SwipeRecognizer::feed(const uint8_t* records,
                                                                int64_t frameCount, double time) {
  int64_t n = 0;
  float sumX = 0, sumY = 0;
  uint64_t idBits = 0;
  if (records && frameCount > 0) {
    for (int64_t i = 0; i < frameCount; ++i) {
      const uint8_t* r = records + static_cast<size_t>(i) * kRecordSize;
      const int32_t state = fieldAt<int32_t>(r, 20);
      if (state != 3 && state != 4) continue;
      ++n;
      sumX += fieldAt<float>(r, 32);
      sumY += fieldAt<float>(r, 36);
      // The mask keeps the shift below 64, where it is defined; identifiers that differ by a
      // multiple of 64 share a bit.
      idBits |= uint64_t{1} << (static_cast<uint32_t>(fieldAt<int32_t>(r, 16)) & 63u);
    }
  }
  const std::optional<Direction> fired = advance(n, sumX, sumY, idBits, time);
  // A mean displacement of 0.11 to the right gives 0.5, and 0.22 or more gives 1.
  if (phase == Phase::tracking && std::fabs(lastDX) >= kMinDisplacement &&
      std::fabs(lastDX) >= std::fabs(lastDY))
    progress = std::clamp(lastDX / kFullProgress, -1.0f, 1.0f);
  else
    progress.reset();
  return fired;
}

std::optional<SwipeRecognizer::Direction> SwipeRecognizer::advance(int64_t n, float sumX,
                                                                   float sumY, uint64_t idBits,
                                                                   double time) {
  // Besides reset, a frame without fingers is the one way out of locked, and it is judged only if
  // tracking lasted until then.
  if (n == 0) {
    std::optional<Direction> fired;
    if (phase == Phase::tracking) fired = judgeRelease();
    phase = Phase::idle;
    return fired;
  }
  switch (phase) {
    case Phase::idle:
      if (n > fingers.upper)
        phase = Phase::locked;
      else if (n >= fingers.lower)
        startTracking(n, sumX, sumY, idBits, time);
      return std::nullopt;
    case Phase::locked:
      return std::nullopt;
    case Phase::tracking:
      break;
  }
  if (n > fingers.upper) {
    phase = Phase::locked;
    return std::nullopt;
  }
  // Fingers lifting one after another at the end must not disturb the values of the last frame
  // with all of them down.
  if (n < count) return std::nullopt;
  // Another finger or a swapped contact shifts the mean position without any movement, so the
  // origin is taken anew.
  if (n > count || idBits != ids) {
    startTracking(n, sumX, sumY, idBits, time);
    return std::nullopt;
  }
  const float nf = static_cast<float>(n);
  const float dx = sumX / nf - startX, dy = sumY / nf - startY;
  const double dt = time - lastTime;
  if (dt > kMinSampleGap) {
    // Averages the newest speed with the running one: 0.01 in 0.01 s after a speed of 0.4 gives
    // 0.5 + 0.2 = 0.7. After a long gap the old speed stays.
    if (dt < kMaxSampleGap) speed = 0.5f * (dx - lastDX) / static_cast<float>(dt) + 0.5f * speed;
    lastTime = time;
  }
  lastDX = dx;
  lastDY = dy;
  // A mostly vertical movement gives up the swipe until all fingers lift.
  if (std::fabs(dy) >= kVerticalLock && std::fabs(dy) > std::fabs(dx)) phase = Phase::locked;
  return std::nullopt;
}

void SwipeRecognizer::startTracking(int64_t n, float sumX, float sumY, uint64_t idBits,
                                    double time) {
  phase = Phase::tracking;
  count = n;
  startX = sumX / static_cast<float>(n);
  startY = sumY / static_cast<float>(n);
  ids = idBits;
  lastDX = lastDY = 0;
  speed = 0;
  lastTime = time;
}

// Judges the last values that advance stored. A displacement of 0.05 fires at speed 0.6 but not at
// 0.2, where 0.11 is needed.
std::optional<SwipeRecognizer::Direction> SwipeRecognizer::judgeRelease() {
  const float dx = lastDX, dy = lastDY, s = speed;
  const float adx = std::fabs(dx), ady = std::fabs(dy);
  if (adx < kMinDisplacement) return std::nullopt;
  bool fires = false;
  // With dx 0.12 the limit for dy is 0.09; a steeper movement never fires.
  if (adx >= ady && ady <= kDiagonalRatio * adx) {
    if (std::fabs(s) >= kFlickSpeed)
      // A flick whose speed points against its displacement came back at the end.
      fires = adx >= kFlickDisplacement && ((s > 0) == (dx > 0));
    else
      fires = adx >= kSlowDisplacement;
  }
  // Horizontal releases are recorded even when they do not fire; others leave the previous record
  // in place.
  if (adx >= ady) lastRelease = Release{dx, dy, s, fires};
  if (!fires) return std::nullopt;
  return dx >= 0 ? Direction::right : Direction::left;
}

std::string SwipeRecognizer::describe(Fingers range) {
  auto word = [](int64_t n) -> std::string {
    if (n == 3) return "three";
    if (n == 4) return "four";
    return std::to_string(n);
  };
  if (range.lower == range.upper) return word(range.lower);
  return word(range.lower) + " or " + word(range.upper);
}

}  // namespace vemble
