#pragma once

#include <compare>

namespace vemble {

// A moment as stored records and property lists keep it: seconds since 2001-01-01 00:00:00 UTC,
// with fraction.
struct Date {
  static constexpr double k1970to2001 = 978307200.0;

  double since2001 = 0;

  // From and to seconds since 1970-01-01 00:00:00 UTC (the wall clock's unit).
  static Date fromWall(double since1970) { return {since1970 - k1970to2001}; }
  double wall() const { return since2001 + k1970to2001; }

  friend bool operator==(const Date&, const Date&) = default;
  friend auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace vemble
