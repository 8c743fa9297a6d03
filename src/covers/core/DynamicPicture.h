#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Value.h"

// Which image of a dynamic picture the desktop shows now, where a picture lies on a display, and
// the sun's position such a picture follows. Pure: arguments in, answers out, any thread (the
// strip renders call them off the main thread).
namespace vemble::DynamicPicture {

// Parses the bytes of a property list (XML or binary); absent when they are not one.
using PlistParser = std::function<std::optional<Value>(const Bytes&)>;

// One metadata tag of a picture's first image: its namespace prefix and its value.
struct Tag {
  std::string prefix;
  Value value;
};

// The moment to choose for: the wall clock, and the local time zone's offset and time of day.
struct Moment {
  double since1970 = 0;
  double gmtOffsetSeconds = 0;
  int hour = 0, minute = 0;
};

struct SunPosition {
  double altitude = 0, azimuth = 0;  // degrees
};

// The sun's position seen from 40° north, at the longitude of the time zone's offset.
SunPosition sunPosition(double since1970, double gmtOffsetSeconds);

// The index of the image to show among `imageCount` images; 0 when nothing decides. `style` is
// the store's style of the display's picture ("dark", "light", "dynamic" or none).
int variant(const std::vector<Tag>& tags, int imageCount, bool dark,
            const std::optional<std::string>& style, const Moment& now, const PlistParser& parse);

// The desktop's placement options as the desktop reports them: image scaling (3 proportionally up
// or down, 1 axes independently, 0 proportionally down, 2 none) and whether clipping is allowed.
struct DesktopOptions {
  std::optional<Value> scaling;
  std::optional<Value> allowClipping;
};

// Where a picture of `image` pixels lies on a display of `display` points (origin at the
// display's top-left); absent for a scaling the desktop does not lay out this way.
std::optional<Rect> placement(Size image, Size display, const DesktopOptions& options);

// Standard Base64 without line breaks or other characters; absent when anything else is met.
std::optional<Bytes> decodeBase64(std::string_view text);

}  // namespace vemble::DynamicPicture
