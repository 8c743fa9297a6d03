#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vemble {

// Turns one trackpad's contact frames into a horizontal multi-finger swipe: while the fingers move
// it reports a signed progress in −1…1, and when the last finger lifts it decides whether the
// swipe fires to the left or to the right. A plain value with no clock of its own: every frame
// comes with the time it arrived. Not thread-safe; its owner feeds it under a lock.
//
// A frame is `count` contact records of 96 bytes laid back to back; only the identifier (+16,
// int32, low six bits), the state (+20, int32; 3 and 4 touch the surface), x (+32, float) and y
// (+36, float) are read, as fractions of the surface. Speeds are surface widths per second.
struct SwipeRecognizer {
  static constexpr size_t kRecordSize = 96;

  // Closed range of touching-finger counts that may start a swipe.
  struct Fingers {
    int64_t lower = 3, upper = 3;
    friend bool operator==(const Fingers&, const Fingers&) = default;
  };
  enum class Direction { left, right };
  // The values of the latest release that was judged.
  struct Release {
    float dx = 0, dy = 0, speed = 0;
    bool fired = false;
    friend bool operator==(const Release&, const Release&) = default;
  };

  SwipeRecognizer() : fingers{3, 3} {}
  explicit SwipeRecognizer(Fingers f) : fingers(f) {}

  // Reads one frame (null or a count of zero or less: no fingers), advances the state and sets
  // `progress`; answers the direction of a swipe that fired with this frame.
  std::optional<Direction> feed(const uint8_t* records, int64_t count, double time);
  // Back to idle with nothing to show, keeping (or changing) the finger range.
  void reset(Fingers f) {
    fingers = f;
    phase = Phase::idle;
    progress.reset();
  }
  bool tracking() const { return phase == Phase::tracking; }

  // The finger range in words: "three", "four", "three or four"; a count without a word as its
  // digits.
  static std::string describe(Fingers range);

  Fingers fingers;
  enum class Phase { idle, tracking, locked } phase = Phase::idle;
  float startX = 0, startY = 0;
  uint64_t ids = 0;   // identifier bits of the touching contacts when tracking (re)started
  int64_t count = 0;  // touching fingers when tracking (re)started
  float lastDX = 0, lastDY = 0;
  double lastTime = 0;
  float speed = 0;
  std::optional<float> progress;
  std::optional<Release> lastRelease;

 private:
  std::optional<Direction> advance(int64_t touching, float sumX, float sumY, uint64_t idBits,
                                   double time);
  void startTracking(int64_t touching, float sumX, float sumY, uint64_t idBits, double time);
  std::optional<Direction> judgeRelease();
};

}  // namespace vemble
