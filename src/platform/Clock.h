#pragma once

namespace vemble::plat {

struct Clock {
  virtual ~Clock() = default;
  // Monotonic seconds; does not advance while the system sleeps. Every in-memory deadline and
  // recency stamp uses it.
  virtual double media() const = 0;
  // The system's uptime; the same source as media() in every implementation.
  virtual double uptime() const { return media(); }
  // Seconds since 1970-01-01 UTC: dates only (stored records, file-log stamps).
  virtual double wall() const = 0;
  // Seconds east of UTC in effect at that instant (local time).
  virtual int utcOffset(double wall) const = 0;

  static constexpr double k1970to2001 = 978307200.0;
};

}  // namespace vemble::plat
