/*
 * Supplies the fixed tables and the arithmetic behind the practice programs, with no state that
 * changes between calls. The tables tie a window key to a project and a build to the one project
 * it owns, and restores() joins the two. Window placement starts from pairFrames(), whose result
 * launchFrame() and newWindowFrame() then shift, all in y-up coordinates until flipped() converts
 * them. The remaining functions turn raw numbers or text into checked values, giving an empty
 * optional or false for input they can't use.
 */
#include "practice/core/PracticeCore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vemble::PracticeCore {

std::string_view key(Project p) {
  switch (p) {
    case Project::a:
      return "a";
    case Project::b:
      return "b";
    case Project::fresh:
      return "new";
    case Project::n:
      return "n";
  }
  return "a";
}

// Searches through key() instead of a second table, so the two directions can't drift apart. A
// project missing from kProjects would never be found here.
std::optional<Project> projectFromKey(std::string_view k) {
  for (Project p : kProjects)
    if (key(p) == k) return p;
  return std::nullopt;
}

std::string_view title(Project p) {
  switch (p) {
    case Project::a:
      return "saas-dashboard";
    case Project::b:
      return "Shopping";
    case Project::fresh:
      return "New Window";
    case Project::n:
      return "Notes";
  }
  return "";
}

const Build& build(Flavour f) {
  static const Build code{Flavour::code, "com.vemble.app.practice.code", "Vemble Code",
                          "vemble-practice-code", Project::a};
  static const Build browser{Flavour::browser, "com.vemble.app.practice", "Vemble Browser",
                             "vemble-practice-browser", Project::b};
  static const Build notes{Flavour::notes, "com.vemble.app.practice.notes", "Vemble Notes",
                           "vemble-practice-notes", Project::n};
  switch (f) {
    case Flavour::code:
      return code;
    case Flavour::browser:
      return browser;
    case Flavour::notes:
      return notes;
  }
  return code;
}

// For 1440 × 900 this gives w = min(678, 500) = 500, h = min(405, 360) = 360 and dy = 90. The
// first frame starts at x = 720 - 14 - 500 = 206 and y = 450 + 90 - 180 = 360, the second at x =
// 734, which leaves a gap of 28 centred on the screen.
Pair pairFrames(std::optional<ScreenRect> visible) {
  const ScreenRect v = visible.value_or(ScreenRect{0, 0, 1440, 900});
  const double w = std::min(0.5 * (v.width() - 84), 500.0);
  const double h = std::min(0.45 * v.height(), 360.0);
  const double dy = std::min(0.1 * v.height(), 110.0);
  ScreenRect first{v.midX() - 14 - w, v.midY() + dy - h / 2, w, h};
  ScreenRect second = first;
  second.x += 28 + w;
  return {first, second};
}

ScreenRect launchFrame(Flavour f, const Pair& pair) {
  switch (f) {
    case Flavour::notes: {
      ScreenRect r = pair.first;
      r.x += 120;
      r.y -= 40;
      return r;
    }
    case Flavour::code:
      return pair.first;
    case Flavour::browser:
      return pair.second;
  }
  return pair.first;
}

// Each visible extra moves the next window 24 right and, as y grows upwards, 24 down. With the
// frames of a 1440 × 900 screen, none gives (470, 360) and two give (518, 312).
ScreenRect newWindowFrame(const ScreenRect& visible, const Pair& pair, int visibleExtras) {
  const double k = visibleExtras;
  return {visible.midX() - pair.first.w / 2 + 24 * k, pair.first.minY() - 24 * k, pair.first.w,
          pair.first.h};
}

// Applying it twice with the same height returns the original frame, so one function serves both
// directions.
ScreenRect flipped(const ScreenRect& r, double screenHeight) {
  return {r.x, screenHeight - r.y - r.h, r.w, r.h};
}

// Reaches full size at a height of 322 and stops shrinking at 234, where (234 - 102) / 220 = 0.6.
double wireframeScale(double viewHeight) {
  return std::clamp((viewHeight - 62 - 40) / 220, 0.6, 1.0);
}

bool restores(Flavour f, std::string_view windowKey) {
  std::optional<Project> p = projectFromKey(windowKey);
  return p && *p == build(f).own;
}

// Compares the text before the last slash without resolving links or doubled slashes. Files
// directly under the root give false too, since their slash is at position 0.
bool sameFolder(std::string_view a, std::string_view b) {
  const size_t sa = a.rfind('/'), sb = b.rfind('/');
  if (sa == std::string_view::npos || sb == std::string_view::npos || sa == 0 || sb == 0)
    return false;
  return a.substr(0, sa) == b.substr(0, sb);
}

std::optional<int32_t> watchedParent(std::optional<long long> value) {
  if (!value || *value < 1 || *value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(*value);
}

std::optional<std::pair<int, int>> glowPixels(double wPoints, double hPoints, double scale) {
  const double w = std::round(wPoints * scale), h = std::round(hPoints * scale);
  // Also refuses what is not finite or too large for an int.
  if (!(w >= 17 && h >= 17 && w <= 1 << 20 && h <= 1 << 20)) return std::nullopt;
  return std::pair{static_cast<int>(w), static_cast<int>(h)};
}

// The same seed gives the same bytes. A seed of 0 stays 0 through each step and yields nothing but
// zeros.
std::vector<uint8_t> grainBytes(uint32_t seed, size_t count) {
  std::vector<uint8_t> out(count);
  uint32_t s = seed;
  for (size_t i = 0; i < count; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    out[i] = static_cast<uint8_t>(s & 0xFF);
  }
  return out;
}

}  // namespace vemble::PracticeCore
