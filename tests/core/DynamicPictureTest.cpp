// A dynamic picture's image for a moment, the sun's position and a picture's placement, as tables.
#include "covers/core/DynamicPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace vemble {
namespace {

using DynamicPicture::DesktopOptions;
using DynamicPicture::Moment;
using DynamicPicture::Tag;

// Tags carry Base64 text; the test's parser maps each decoded text to the table it stands for.
class Tables {
 public:
  // The name comes from the number of tables so far, which grows with each call, so no table
  // replaces an earlier one. The first is "table0", returned as "dGFibGUw", and that text goes
  // into a tag as its value.
  std::string add(Value table) {
    std::string name = "table" + std::to_string(tables_.size());
    tables_[name] = std::move(table);
    return encode(name);
  }
  // The returned function holds a pointer to this object, so the Tables must outlive it. Bytes
  // that match no name give nullopt, as a parser does for data it can't read.
  DynamicPicture::PlistParser parser() const {
    return [this](const Bytes& bytes) -> std::optional<Value> {
      auto it = tables_.find(std::string(bytes.begin(), bytes.end()));
      if (it == tables_.end()) return std::nullopt;
      return it->second;
    };
  }

 private:
  static std::string encode(const std::string& text) {
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3) {
      // Up to three bytes fill 24 bits from the top, and missing ones stay zero. The cast to
      // uint8_t keeps a negative char from spreading sign bits over the others.
      uint32_t bits = static_cast<uint8_t>(text[i]) << 16;
      if (i + 1 < text.size()) bits |= static_cast<uint8_t>(text[i + 1]) << 8;
      if (i + 2 < text.size()) bits |= static_cast<uint8_t>(text[i + 2]);
      // The shift binds tighter than the &, so each line picks one group of six bits. A position
      // without an input byte becomes '=', so "hi" ends as "aGk=".
      out += kDigits[bits >> 18 & 63];
      out += kDigits[bits >> 12 & 63];
      out += i + 1 < text.size() ? kDigits[bits >> 6 & 63] : '=';
      out += i + 2 < text.size() ? kDigits[bits & 63] : '=';
    }
    return out;
  }
  std::map<std::string, Value> tables_;
};

Value entry(std::initializer_list<DictEntry> fields) {
  return Dict(fields);
}

// 2000-01-01 12:00 UTC.
constexpr double kJ2000 = 946728000;

TEST(DynamicPictureTest, SunAtNoonOfTheEpochDayStandsLowInTheSouth) {
  auto sun = DynamicPicture::sunPosition(kJ2000, 0);
  // The declination is close to −23°, so from 40° north the noon sun stands at about 27°.
  EXPECT_NEAR(sun.altitude, 90 - 40 - 23, 1.0);
  // Azimuth 180 is due south. The tolerance leaves room for the few minutes between clock noon and
  // the sun's highest point at this time of year; the sky turns one degree in four minutes.
  EXPECT_NEAR(sun.azimuth, 180, 2.0);
  // Six hours later at the same longitude the sun has set.
  EXPECT_LT(DynamicPicture::sunPosition(kJ2000 + 6 * 3600, 0).altitude, 0);
  // A time zone 6 hours east puts the observer where it is six hours later: evening.
  auto east = DynamicPicture::sunPosition(kJ2000, 6 * 3600);
  EXPECT_LT(east.altitude, 0);
}

TEST(DynamicPictureTest, VariantFollowsSunTimeAndAppearanceTables) {
  Tables t;
  // This uses the same instant and offset as noon below, so an entry with exactly these angles
  // matches the sun at distance zero.
  auto sun = DynamicPicture::sunPosition(kJ2000, 0);
  // The first entry is readable but far off at -60°. The second has text as its index and lacks
  // "z", and the third names image 9 of 4, so both are ignored despite their fitting altitude. The
  // last two tie exactly, and the earlier one wins with image 2.
  std::string bySun =
      t.add(entry({{"si", Array{entry({{"i", 1}, {"a", -60.0}, {"z", 0.0}}),
                                entry({{"i", "x"}, {"a", sun.altitude}}),
                                entry({{"i", 9}, {"a", sun.altitude}, {"z", sun.azimuth}}),
                                entry({{"i", 2}, {"a", sun.altitude}, {"z", sun.azimuth}}),
                                entry({{"i", 3}, {"a", sun.altitude}, {"z", sun.azimuth}})}}}));
  // Times are fractions of the day and deliberately unsorted. Noon is 12/24 = 0.5, so 0.25 and 0.5
  // qualify and the later of them gives image 3; 0.75 is still to come.
  std::string byTime =
      t.add(entry({{"ti", Array{entry({{"i", 1}, {"t", 0.75}}), entry({{"i", 2}, {"t", 0.25}}),
                                entry({{"i", 3}, {"t", 0.5}})}}}));
  // At 06:00, which is 0.25, none of the times has been reached. The latest one, 0.95, wins with
  // image 2, as if the previous evening's image were still up. It is neither the first nor the
  // last in the list, so picking by position fails.
  std::string lateOnly =
      t.add(entry({{"ti", Array{entry({{"i", 1}, {"t", 0.9}}), entry({{"i", 2}, {"t", 0.95}}),
                                entry({{"i", 3}, {"t", 0.8}})}}}));
  std::string appearance = t.add(entry({{"ap", entry({{"d", 2}, {"l", 1}})}}));
  // The dark image is 3 here instead of 2, so the result can't be confused with that of the nested
  // table.
  std::string rootAppearance = t.add(entry({{"d", 3}, {"l", 1}}));
  // The time entry at 0.0 applies at any hour and would give image 3. Getting image 1 for the
  // style light proves that the time table was passed over.
  std::string timeAndAppearance = t.add(
      entry({{"ti", Array{entry({{"i", 3}, {"t", 0.0}})}}, {"ap", entry({{"d", 2}, {"l", 1}})}}));

  // The third value is the hour on the clock. The morning keeps noon's instant and changes only
  // that hour, which is enough for its one case because that case reads a time table.
  Moment noon{kJ2000, 0, 12, 0};
  Moment morning{kJ2000, 0, 6, 0};
  struct Case {
    const char* what;
    std::vector<Tag> tags;
    bool dark;
    std::optional<std::string> style;
    Moment now;
    // Zero is expected wherever no tag decides on an image.
    int expected;
  };
  const Case cases[] = {
      {"the nearest sun entry; unreadable and out-of-range entries ignored; first of equals",
       {{"apple_desktop", bySun}},
       false,
       std::nullopt,
       noon,
       2},
      {"the style dynamic counts as automatic",
       {{"apple_desktop", bySun}},
       false,
       "dynamic",
       noon,
       2},
      {"the last time at or before the time of day",
       {{"apple_desktop", byTime}},
       false,
       std::nullopt,
       noon,
       3},
      {"before the earliest time: the latest-timed image",
       {{"apple_desktop", lateOnly}},
       false,
       std::nullopt,
       morning,
       2},
      {"style light on a dark system: the light image",
       {{"apple_desktop", appearance}},
       true,
       "light",
       noon,
       1},
      {"style dark: the dark image", {{"apple_desktop", appearance}}, false, "dark", noon, 2},
      {"automatic without sun or time: the system's appearance",
       {{"apple_desktop", appearance}},
       true,
       "dynamic",
       noon,
       2},
      {"appearance keys at the root",
       {{"apple_desktop", rootAppearance}},
       true,
       std::nullopt,
       noon,
       3},
      {"a fixed style skips the time table",
       {{"apple_desktop", timeAndAppearance}},
       false,
       "light",
       noon,
       1},
      {"other prefixes are not read", {{"exif", bySun}}, false, std::nullopt, noon, 0},
      {"a value that is not Base64", {{"apple_desktop", "***"}}, false, std::nullopt, noon, 0},
      {"a number instead of text", {{"apple_desktop", 5}}, false, std::nullopt, noon, 0},
      {"no tags: a still file", {}, false, std::nullopt, noon, 0},
      {"a later tag decides when the first does not",
       {{"apple_desktop", "***"}, {"apple_desktop_x", appearance}},
       false,
       "dark",
       noon,
       2},
  };
  for (const Case& c : cases) {
    // The 4 is the number of images, against which the entries' indexes are checked. Tags are
    // tried in order until one decides.
    EXPECT_EQ(DynamicPicture::variant(c.tags, 4, c.dark, c.style, c.now, t.parser()), c.expected)
        << c.what;
  }
}

TEST(DynamicPictureTest, PlacementOfEachScaling) {
  struct Case {
    const char* what;
    // The two values are the scaling and whether clipping is allowed, and either may be absent.
    DesktopOptions options;
    std::optional<Rect> expected;
  };
  const Case cases[] = {
      {"default: fill, clipped", {}, Rect{-500, 0, 2000, 1000}},
      {"clipping off: fit inside", {std::nullopt, Value(false)}, Rect{0, 250, 1000, 500}},
      {"scaling 3 given", {Value(3), Value(true)}, Rect{-500, 0, 2000, 1000}},
      {"scaling not a number counts as 3", {Value("x"), std::nullopt}, Rect{-500, 0, 2000, 1000}},
      {"scaling 1: stretched over the display", {Value(1), std::nullopt}, Rect{0, 0, 1000, 1000}},
      {"scaling 2 (none): no placement", {Value(2), std::nullopt}, std::nullopt},
      {"scaling 0 (down only): no placement", {Value(0), std::nullopt}, std::nullopt},
      // Numbers past any scaling the desktop knows lay nothing out.
      {"scaling 1e19: no placement", {Value(1e19), std::nullopt}, std::nullopt},
      {"scaling 1e300: no placement", {Value(1e300), std::nullopt}, std::nullopt},
      {"scaling infinite: no placement",
       {Value(std::numeric_limits<double>::infinity()), std::nullopt},
       std::nullopt},
      {"scaling 4: no placement", {Value(4), std::nullopt}, std::nullopt},
      {"scaling NaN counts as 3", {Value(std::nan("")), std::nullopt}, Rect{-500, 0, 2000, 1000}},
  };
  for (const Case& c : cases) {
    // Filling 1000 by 1000 with a picture of 1000 by 500 needs the larger factor, 2, which gives
    // 2000 by 1000 at x = (1000 - 2000) / 2 = -500. Fitting takes the smaller factor, 1, and y =
    // (1000 - 500) / 2 = 250. Scalings such as 1e19 exceed the 64-bit integer range, where
    // converting a double unchecked is undefined. Infinity gives no placement, while NaN falls
    // back to 3.
    EXPECT_EQ(DynamicPicture::placement({1000, 500}, {1000, 1000}, c.options), c.expected)
        << c.what;
  }
}

TEST(DynamicPictureTest, Base64IsStrict) {
  EXPECT_EQ(DynamicPicture::decodeBase64("aGk="), (Bytes{'h', 'i'}));
  EXPECT_EQ(DynamicPicture::decodeBase64("aGl5"), (Bytes{'h', 'i', 'y'}));
  EXPECT_EQ(DynamicPicture::decodeBase64(""), Bytes{});
  // Many decoders forgive missing padding, a '=' in the middle or a blank. Here each of them must
  // make the whole text fail, with no partial result.
  EXPECT_FALSE(DynamicPicture::decodeBase64("aGk"));
  EXPECT_FALSE(DynamicPicture::decodeBase64("aG=k"));
  EXPECT_FALSE(DynamicPicture::decodeBase64("aG k"));
}

}  // namespace
}  // namespace vemble
