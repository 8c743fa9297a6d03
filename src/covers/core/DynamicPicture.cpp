/*
 * Chooses the image of a dynamic picture for a given moment and works out the rectangle a picture
 * fills on a display. variant decodes each candidate tag from Base64 and a property list, then
 * asks the sun table, the time table and the light and dark pair in that order, going on whenever
 * one gives no usable image. bySun relies on sunPosition for the angles its entries are compared
 * with. All inputs arrive as arguments, the property list parser included, so equal arguments give
 * equal answers as long as the parser does too.
 */
#include "covers/core/DynamicPicture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vemble::DynamicPicture {

namespace {

constexpr double kRad = std::numbers::pi / 180;
// The observer's latitude: 40° north, for every user (no location is asked for).
constexpr double kCosLat = 0.766044443118978;
constexpr double kSinLat = 0.6427876096865393;

// A number of the metadata's tables: integers and doubles alike.
std::optional<double> tableNumber(const Value* v) {
  return v ? asDouble(*v) : std::nullopt;
}
// An image index: an integer naming an existing image.
std::optional<int> imageIndex(const Value* v, int imageCount) {
  // A double is refused even when it is whole. The range check lets callers use the index without
  // another test.
  if (!v || !std::holds_alternative<int64_t>(*v)) return std::nullopt;
  int64_t i = std::get<int64_t>(*v);
  if (i < 0 || i >= imageCount) return std::nullopt;
  return static_cast<int>(i);
}
const Array* tableArray(const Dict& d, std::string_view key) {
  const Value* v = d.find(key);
  return v ? asArray(*v) : nullptr;
}

// Picks the entry whose sun position is nearest to the present one; entries lacking a valid index
// or either angle are passed over.
std::optional<int> bySun(const Array& table, int imageCount, const Moment& now) {
  SunPosition sun = sunPosition(now.since1970, now.gmtOffsetSeconds);
  std::optional<int> best;
  double bestCost = std::numeric_limits<double>::infinity();
  for (const Value& e : table) {
    const Dict* d = asDict(e);
    if (!d) continue;
    auto i = imageIndex(d->find("i"), imageCount);
    auto a = tableNumber(d->find("a"));
    auto z = tableNumber(d->find("z"));
    if (!i || !a || !z) continue;
    // Brings the difference into −180 … 180 the short way round: an entry at 350° with the sun at
    // 10° gives 340, then 880 mod 360 = 160, and so −20.
    double dz = std::fmod(std::fmod(*z - sun.azimuth, 360) + 540, 360) - 180;
    // Azimuth counts a quarter as much as altitude: being 40° off sideways costs the same as 10°
    // off in height.
    double cost = std::pow(std::fabs(dz) * 0.25, 2) + std::pow(*a - sun.altitude, 2);
    if (cost < bestCost) bestCost = cost, best = i;  // strict: the first of equal costs wins
  }
  return best;
}

std::optional<int> byTime(const Array& table, int imageCount, const Moment& now) {
  // The part of the local day gone by: 18:00 gives 0.75.
  double f = (now.hour * 60.0 + now.minute) / 1440.0;
  std::vector<std::pair<double, int>> entries;
  for (const Value& e : table) {
    const Dict* d = asDict(e);
    if (!d) continue;
    auto i = imageIndex(d->find("i"), imageCount);
    auto t = tableNumber(d->find("t"));
    if (i && t) entries.emplace_back(*t, *i);
  }
  if (entries.empty()) return std::nullopt;
  // Stable, so among entries of one time the later in the table stays later and wins in the loop
  // below.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::optional<int> answer;
  // With entries at 0.25 and 0.75, 06:00 takes the first, and 03:00 (0.125) finds none and falls
  // back to the one at 0.75.
  for (const auto& [t, i] : entries) {
    if (t <= f) answer = i;
  }
  // Before the earliest time of the day the picture still shows its night: the latest image.
  return answer ? answer : entries.back().second;
}

}  // namespace

SunPosition sunPosition(double since1970, double gmtOffsetSeconds) {
  // Days since noon UTC on 1 January 2000, the epoch the usual low-precision solar formulas count
  // from; earlier moments are negative.
  double d = since1970 / 86400 - 10957.5;
  double g = (357.529 + 0.98560028 * d) * kRad;
  double L = (280.459 + 0.98564736 * d) * kRad + 1.915 * kRad * std::sin(g) +
             0.02 * kRad * std::sin(2 * g);
  double e = (23.439 - 0.00000036 * d) * kRad;
  // atan2 keeps the quadrant, which a plain arctangent of the quotient would lose.
  double ra = std::atan2(std::cos(e) * std::sin(L), std::cos(L));
  double dec = std::asin(std::sin(e) * std::sin(L));
  double sidereal = std::fmod(18.697374558 + 24.06570982441908 * d, 24);
  // Each hour of offset counts as 15° of longitude, so the sun follows the zone's clock and not
  // the place itself.
  double longitude = gmtOffsetSeconds / 3600 * 15;
  // The hour angle may lie outside one turn; it only goes into sines and cosines, so it needs no
  // wrapping.
  double H = (sidereal * 15 + longitude) * kRad - ra;
  double altitude =
      std::asin(std::cos(dec) * kCosLat * std::cos(H) + std::sin(dec) * kSinLat) / kRad;
  // Clockwise from north, so south is 180. Adding 360 before fmod turns the negative half of atan2
  // into 180 … 360.
  double azimuth = std::fmod(
      std::atan2(-std::sin(H), kCosLat * std::tan(dec) - kSinLat * std::cos(H)) / kRad + 360, 360);
  return {altitude, azimuth};
}

int variant(const std::vector<Tag>& tags, int imageCount, bool dark,
            const std::optional<std::string>& style, const Moment& now, const PlistParser& parse) {
  // A fixed "light" or "dark" style skips both tables and overrides the system's appearance in the
  // choice of key.
  bool automatic = !style || *style == "dynamic";
  std::string appearance = style && *style == "dark"    ? "d"
                           : style && *style == "light" ? "l"
                           : dark                       ? "d"
                                                        : "l";
  // A tag that fails at any step leaves the choice to the next one.
  for (const Tag& tag : tags) {
    if (!tag.prefix.starts_with("apple_desktop")) continue;
    auto text = asString(tag.value);
    if (!text) continue;
    auto bytes = decodeBase64(*text);
    if (!bytes) continue;
    auto plist = parse(*bytes);
    const Dict* p = plist ? asDict(*plist) : nullptr;
    if (!p) continue;
    if (automatic) {
      if (const Array* si = tableArray(*p, "si")) {
        if (auto i = bySun(*si, imageCount, now)) return *i;
      }
      if (const Array* ti = tableArray(*p, "ti")) {
        if (auto i = byTime(*ti, imageCount, now)) return *i;
      }
    }
    const Value* ap = p->find("ap");
    // Without an "ap" dictionary the light and dark keys are looked up at the top level of the
    // property list itself.
    const Dict* a = ap && asDict(*ap) ? asDict(*ap) : p;
    if (auto i = imageIndex(a->find(appearance), imageCount)) return *i;
  }
  return 0;
}

std::optional<Rect> placement(Size image, Size display, const DesktopOptions& options) {
  int64_t scaling = 3;
  if (options.scaling) {
    // A number past every scaling the desktop knows lays nothing out; it is not converted.
    if (auto n = asForeignDouble(*options.scaling); n && *n >= 0) {
      // Fractions are cut off, so 3.7 counts as 3. From 4 on the value becomes −1, which ends in
      // no placement, while a negative or non-numeric option leaves the default of 3.
      scaling = *n < 4 ? static_cast<int64_t>(*n) : -1;
    }
  }
  bool clipping = true;
  if (options.allowClipping) {
    if (auto n = asForeignDouble(*options.allowClipping)) clipping = *n != 0;
  }
  if (scaling == 1) return Rect{0, 0, display.w, display.h};
  if (scaling != 3 || image.w <= 0 || image.h <= 0) return std::nullopt;
  double sx = display.w / image.w, sy = display.h / image.h;
  // A 4000 × 3000 image on 1600 × 900 has factors 0.4 and 0.3. With clipping it becomes 1600 ×
  // 1200 starting at y −150; without, 1200 × 900 starting at x 200.
  double s = clipping ? std::max(sx, sy) : std::min(sx, sy);
  double w = image.w * s, h = image.h * s;
  return Rect{(display.w - w) / 2, (display.h - h) / 2, w, h};
}

std::optional<Bytes> decodeBase64(std::string_view text) {
  // Unpadded text is refused here; empty text passes and gives empty bytes, not an absent result.
  if (text.size() % 4 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (size_t at = 0; at < text.size(); at += 4) {
    int pad = 0;
    uint32_t bits = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = text[at + k];
      bool last = at + 4 == text.size();
      // Padding is taken only as the third or fourth character of the last group. It still shifts,
      // so the bytes keep their places in the 24 bits.
      if (c == '=' && last && k >= 2) {
        ++pad;
        bits <<= 6;
        continue;
      }
      int v = digit(c);
      // A digit after padding is refused too, as in "TQ=A".
      if (v < 0 || pad) return std::nullopt;
      bits = bits << 6 | static_cast<uint32_t>(v);
    }
    // One "=" leaves two bytes and two leave one: "TWE=" gives 0x4d 0x61.
    out.push_back(static_cast<uint8_t>(bits >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(bits >> 8 & 0xff));
    if (pad < 1) out.push_back(static_cast<uint8_t>(bits & 0xff));
  }
  return out;
}

}  // namespace vemble::DynamicPicture
