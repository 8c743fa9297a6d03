// The pure rules of the tour cards' building blocks: text, key caps, traces, rings, dots, the
// swipe demo's phases and the workspace chips.
#include "onboarding/core/CardRules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "base/Text.h"

namespace vemble::tour {

namespace {
constexpr std::string_view kNoBreakSpace = "\u00A0";

bool isKeyCharacter(const std::string& c) {
  static const std::set<std::string> keys = {"⌘", "⌥", "⌃", "⇧", "⇪", "⇥", "+"};
  return keys.count(c) > 0;
}

}  // namespace

// Works in two passes: the first swaps the space inside "Caps Lock", the second looks at the
// neighbours of each remaining ordinary space. Copying byte by byte in the first pass is harmless
// to multi-byte glyphs, because the bytes are joined again before the split into graphemes. In "⌘
// + K" both spaces touch "+" and both become no-break spaces.
std::string keysTogether(std::string_view text) {
  std::string joined;
  constexpr std::string_view caps = "Caps Lock";
  for (size_t at = 0; at < text.size();) {
    if (text.substr(at, caps.size()) == caps) {
      joined += "Caps";
      joined += kNoBreakSpace;
      joined += "Lock";
      at += caps.size();
    } else {
      joined += text[at++];
    }
  }
  std::vector<std::string> chars = text::graphemes(joined);
  for (size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] != " ") continue;
    const bool before = i > 0 && isKeyCharacter(chars[i - 1]);
    const bool after = i + 1 < chars.size() && isKeyCharacter(chars[i + 1]);
    if (before || after) chars[i] = std::string(kNoBreakSpace);
  }
  std::string out;
  for (const std::string& c : chars) out += c;
  return out;
}

std::optional<std::string> keyName(std::string_view symbol) {
  // The glyphs the tour hears, and the names the caps show on this desktop.
  static const std::map<std::string, std::string, std::less<>> names = {
      {"⌃", "control"},   {"⌥", "option"},           {"⇧", "shift"},     {"⌘", "command"},
      {"⇪", "caps lock"}, {"fn", "globe"},           {"⇥", "tab"},       {"Ctrl", "control"},
      {"Alt", "alt"},     {"Shift", "shift"},        {"Super", "super"}, {"Fn", "function"},
      {"Tab", "tab"},     {"Caps Lock", "caps lock"}};
  // The map's std::less<> lets find take the string_view directly, without building a string for
  // the lookup.
  auto it = names.find(symbol);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

std::vector<KeyCap> labelledCaps(const std::vector<std::string>& caps) {
  std::vector<KeyCap> out;
  for (const std::string& c : caps) out.push_back({c, keyName(c)});
  return out;
}

std::optional<std::vector<KeyCap>> numberKeycaps(
    int n, const std::optional<std::vector<std::string>>& binding) {
  if (!binding) return std::nullopt;
  std::vector<KeyCap> out;
  // An empty binding is not the same as none: it has no last key to drop, so end() - 1 must not be
  // reached, and the result is the number alone. With {"Super", "1"} and n = 3 the caps are
  // "Super" and "3".
  if (!binding->empty()) out = labelledCaps({binding->begin(), binding->end() - 1});
  out.push_back({std::to_string(n), std::nullopt});
  return out;
}

// A direct match is tried first, which covers ordinary keys and modifiers given as glyphs. Only
// then is a modifier's name translated, so "Alt" also counts as held while "⌘" is in the set. This
// pairing differs from keyName, where "⌘" is called "command"; the two tables serve different
// purposes and can't be merged.
bool capHeld(std::string_view cap, const std::set<std::string>& pressed) {
  static const std::map<std::string, std::string, std::less<>> glyphOf = {
      {"Alt", "⌘"}, {"Ctrl", "⌥"}, {"Shift", "⇧"}, {"Super", "⌃"}, {"Fn", "fn"}};
  if (pressed.count(std::string(cap))) return true;
  auto it = glyphOf.find(cap);
  return it != glyphOf.end() && pressed.count(it->second) > 0;
}

bool isPictureCap(std::string_view symbol) {
  return symbol == "click" || symbol == "point";
}

Size KeycapMetrics::size(double glyphWidth) const {
  // A word is padded on both sides, beyond the least width: "Tab" is max(54, its width) + 20.
  const double w = std::max(side, glyphWidth) + 2 * inset;
  return {w, side + depth};
}

KeycapMetrics keycapMetrics(std::string_view symbol, bool pressed, bool small, double scale) {
  KeycapMetrics m;
  const bool picture = isPictureCap(symbol);
  // Length decides what is a word: "Fn" has two graphemes and is sized like a glyph, while "Tab"
  // has three and gets the side padding and smaller text.
  const bool word = !picture && text::graphemeCount(symbol) > 2;
  if (small) {
    m.side = 22, m.radius = 5, m.depth = 1.5, m.lift = 1.5, m.stroke = 0.5;
    m.shadowRadius = 1, m.shadowOffset = 0.5;
    m.inset = word ? 5 : 0;
    m.fontSize = picture ? 11 : 11.5;
    m.medium = !picture;
  } else {
    // Depth and lift don't follow the scale, so a pressed cap drops by 2 points at any size. Small
    // caps ignore both the pressed state and the scale.
    m.side = 54 * scale, m.radius = 11 * scale, m.depth = 3, m.lift = pressed ? 1 : 3;
    m.stroke = 1, m.shadowRadius = 2.5, m.shadowOffset = 1.5;
    m.inset = word ? 10 * scale : 0;
    // Text stops shrinking at a scale of 0.75: at 0.6 the face is 32.4 points, but a word is still
    // set at 10.5 and a glyph at 15. Pictures stay at 20.
    m.fontSize = picture ? 20 : std::max(0.75, scale) * (word ? 14 : 20);
  }
  return m;
}

double trayProgress(const std::vector<std::string>& keys, const std::set<std::string>& pressed,
                    bool traced, bool flash) {
  // The order of these checks matters: an untraced tray stays at 0 even during a flash, and a
  // flash fills a traced tray whatever is held. The empty check comes before the division by the
  // number of keys.
  if (!traced) return 0;
  if (flash) return 1;
  if (keys.empty()) return 0;
  const auto held = std::count_if(keys.begin(), keys.end(),
                                  [&](const std::string& k) { return capHeld(k, pressed); });
  return static_cast<double>(held) / static_cast<double>(keys.size());
}

double comboScale(size_t caps, double scale) {
  return caps >= 4 ? std::min(scale, 0.6) : scale;
}

// Replays the on and off events up to and including `t`; the last one decides. With changes at 0
// and 0.5 the events are on at 0, on at 0.5, off at 0.7 and off at 1.2, so at 0.8 the tray is dark
// although the second change came only 0.3 s before.
bool trayFlashing(const std::vector<double>& changes, double t) {
  bool on = false;
  // Events in time order: a change lights it, each change's timer puts it out.
  std::vector<std::pair<double, bool>> events;
  for (double c : changes) {
    events.emplace_back(c, true);
    events.emplace_back(c + kFlashSeconds, false);
  }
  // The sort must be stable: when one change's off event falls at the same time as a later
  // change's on event, the off was added first and stays first, so the tray ends up lit.
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [at, lights] : events) {
    if (at > t) break;
    on = lights;
  }
  return on;
}

// The body covers 10% to 75% of the segment. Each pass of the loop adds one piece of the leading
// fade, from 75% to the end, and one of the trailing fade, from 0 to 10%. Alpha is taken at the
// middle of the piece: for n = 0, f is 1/24, giving about 0.81 at the front and 0.04 at the back.
// The pieces are therefore not in order along the outline.
std::vector<TracePiece> traceSegment(double length) {
  std::vector<TracePiece> pieces;
  pieces.push_back({0.1 * length, 0.75 * length, 0.85});
  for (int n = 0; n < 12; ++n) {
    const double a = n / 12.0, b = (n + 1) / 12.0, f = (a + b) / 2;
    pieces.push_back(
        {0.75 * length + 0.25 * length * a, 0.75 * length + 0.25 * length * b, 0.85 * (1 - f)});
    pieces.push_back({0.1 * length * a, 0.1 * length * b, 0.85 * f});
  }
  return pieces;
}

namespace {

// The outline as lines and quarter arcs, in drawing order.
struct TrayEdgePiece {
  bool arc = false;
  Point from, to;       // a line
  Point centre;         // an arc
  double startAngle{};  // radians, y down
  double length{};
};

// The left side is split at its middle, so the path starts and ends at the same point with five
// lines and four arcs. Since y grows downwards, y1 is the bottom edge. Each arc's start angle must
// match the end of the line before it: the bottom left corner starts at pi, its leftmost point,
// and ends at its lowest.
std::vector<TrayEdgePiece> edgePieces(const Rect& r, double radius) {
  const double c = std::max(0.0, std::min({radius, r.w / 2, r.h / 2}));
  const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
  const double arc = c * std::numbers::pi / 2;
  auto line = [](Point a, Point b) {
    TrayEdgePiece p;
    p.from = a, p.to = b, p.length = std::hypot(b.x - a.x, b.y - a.y);
    return p;
  };
  auto corner = [&](Point centre, double start) {
    TrayEdgePiece p;
    p.arc = true, p.centre = centre, p.startAngle = start, p.length = arc;
    return p;
  };
  const double pi = std::numbers::pi;
  return {line({x0, r.midY()}, {x0, y1 - c}), corner({x0 + c, y1 - c}, pi),
          line({x0 + c, y1}, {x1 - c, y1}),   corner({x1 - c, y1 - c}, -pi / 2),
          line({x1, y1 - c}, {x1, y0 + c}),   corner({x1 - c, y0 + c}, 0),
          line({x1 - c, y0}, {x0 + c, y0}),   corner({x0 + c, y0 + c}, pi / 2),
          line({x0, y0 + c}, {x0, r.midY()})};
}

// `along` is a distance from the start of the piece, not a fraction. `radius` must be the capped
// one that edgePieces used for the arc centres, or arcs and lines would not meet.
Point pointOn(const TrayEdgePiece& p, double along, double radius) {
  if (!p.arc) {
    const double k = p.length > 0 ? along / p.length : 0;
    return {p.from.x + (p.to.x - p.from.x) * k, p.from.y + (p.to.y - p.from.y) * k};
  }
  // The path turns anticlockwise as seen on screen: the angle (from 3 o'clock, up positive)
  // grows as it goes on.
  const double a = p.startAngle + (p.length > 0 ? along / p.length : 0) * std::numbers::pi / 2;
  return {p.centre.x + radius * std::cos(a), p.centre.y - radius * std::sin(a)};
}

}  // namespace

// Sums the same pieces that trayEdge walks, so fractions and distances agree. A 100 by 40 tray
// with radius 10 has 200 points of straight edge and about 62.8 of arc.
double trayEdgeLength(const Rect& r, double radius) {
  double total = 0;
  for (const TrayEdgePiece& p : edgePieces(r, radius)) total += p.length;
  return total;
}

std::vector<Point> trayEdge(const Rect& r, double radius, double from, double to) {
  const double c = std::max(0.0, std::min({radius, r.w / 2, r.h / 2}));
  const std::vector<TrayEdgePiece> pieces = edgePieces(r, radius);
  const double total = trayEdgeLength(r, radius);
  from = std::clamp(from, 0.0, 1.0) * total;
  to = std::clamp(to, 0.0, 1.0) * total;
  std::vector<Point> out;
  // A stretch doesn't wrap past the left middle: when `to` is not beyond `from` after clamping,
  // nothing is returned. A caller that wants to cross the start needs two calls.
  if (to <= from) return out;
  double start = 0;
  for (const TrayEdgePiece& p : pieces) {
    const double end = start + p.length;
    const double a = std::max(from, start), b = std::min(to, end);
    if (b > a || (b == a && p.length == 0 && a == from)) {
      const int steps =
          p.arc ? std::max(1, static_cast<int>(std::ceil((b - a) / p.length * 8))) : 1;
      for (int i = 0; i <= steps; ++i) {
        const Point q = pointOn(p, a - start + (b - a) * i / steps, c);
        // Neighbouring pieces share an end point, which is kept once.
        if (out.empty() || std::hypot(out.back().x - q.x, out.back().y - q.y) > 1e-9)
          out.push_back(q);
      }
    }
    start = end;
  }
  return out;
}

std::vector<FadingRing> fadingRings(double first, double step, double reach) {
  std::vector<FadingRing> rings;
  // Written as !(step > 0) so that NaN is refused along with zero and negative steps, before the
  // count is turned into an int.
  if (!(step > 0) || !std::isfinite(first) || !std::isfinite(reach)) return rings;
  const int count = std::max(1, static_cast<int>(std::ceil((2 * reach - first) / step)) + 1);
  const double span = reach - first / 2;
  for (int i = 0; i < count; ++i) {
    const double d = first + i * step;
    double t = d / 2 - first / 2;
    // Strength falls with the ring's distance from the first one, measured in radii. For first
    // 100, step 50 and reach 150 there are five rings; the one 200 across has t = 0.5 and strength
    // of about 0.33. The span test avoids dividing by zero or a negative when the reach barely
    // passes the first ring, and the clamp keeps the base of pow from going negative.
    if (span > 1) t /= span;
    t = std::clamp(t, 0.0, 1.0);
    rings.push_back({d, std::pow(1 - t, 1.6)});
  }
  return rings;
}

RingSet keyStageRings(double height) {
  const double first = std::min(190.0, 0.95 * height);
  return {first, 0.68 * first, 3 * first};
}

StepMark stepMark(int n, int current) {
  if (n == current) return StepMark::current;
  return n < current ? StepMark::done : StepMark::toCome;
}

double teachWidth(double width, std::optional<size_t> pieCaps) {
  return pieCaps && *pieCaps >= 4 ? std::max(500.0, width) : width;
}

// For step 3 of 5, three dots are lit, the third is the bar and two are dark. A last step below 2
// still gives one dot.
std::vector<ProgressDot> progressDots(std::pair<int, int> progress) {
  const auto [current, last] = progress;
  const int n = last >= 2 ? last : 1;
  std::vector<ProgressDot> dots;
  for (int k = 1; k <= n; ++k) dots.push_back({k <= current, k == current});
  return dots;
}

// The clamp lets callers pass a ramp's raw progress, such as (t - a) / d, without checking whether
// it has started or ended. The curve is flat at both ends.
double smoothstep(double u) {
  const double v = std::clamp(u, 0.0, 1.0);
  return v * v * (3 - 2 * v);
}

SwipeFrame swipeFrame(double t, bool rightward, bool reduce) {
  const double sign = rightward ? 1 : -1;
  // The still picture is the moving one at 1 s, halfway through the cycle: fully visible and about
  // 11.2 points towards the swipe's side.
  if (reduce) return {1, (smoothstep(0.35 / 0.45) - 0.5) * 30 * sign};
  double m = std::fmod(t, 2.0);
  if (m < 0) m += 2;
  m /= 2;
  // In seconds of the 2 s cycle, the tips fade in from 0.1 to 0.3, travel 30 points from 0.3 to
  // 1.2 and fade out from 1.3 to 1.6. The jump back to the start falls while the opacity is 0.
  const double o = smoothstep((m - 0.05) / 0.1) * (1 - smoothstep((m - 0.65) / 0.15));
  const double x = (smoothstep((m - 0.15) / 0.45) - 0.5) * 30 * sign;
  return {o, x};
}

std::vector<double> fingertipDrops(int fingers) {
  std::vector<double> drops;
  for (int i = 0; i < fingers; ++i)
    drops.push_back(fingers == 2 ? 0 : (i == 0 || i == fingers - 1) ? 3 : -2);
  return drops;
}

std::string chipName(std::string_view name) {
  if (text::graphemeCount(name) <= 18) return std::string(name);
  return text::clipGraphemes(name, 17) + "…";
}

bool targetFirst(const TourChip& here, const TourChip& target) {
  return target.number < here.number;
}

bool showsWhereRow(const std::optional<TourChip>& here, const std::optional<TourChip>& target) {
  return here && target && !(*here == *target);
}

std::vector<FinishRow> finishRows(const FinishFacts& f) {
  std::vector<FinishRow> rows;
  if (f.workspacePie) rows.push_back({"Workspace pie", *f.workspacePie});
  if (f.appPie) rows.push_back({"Apps in this workspace", *f.appPie});
  // The system's switcher keys take precedence over the pie's own shortcut, so this action gets
  // one row at most.
  if (f.windowPieSwitcher)
    rows.push_back({"Windows of this app", f.windowSwitcherKey});
  else if (f.windowPie)
    rows.push_back({"Windows of this app", *f.windowPie});
  if (f.workspaceNumber) rows.push_back({"Go to a workspace", *f.workspaceNumber});
  // Both directions share a row. The "/" is added only when both have keys, so a single shortcut
  // stands without a separator.
  if (f.previousWorkspace || f.nextWorkspace) {
    FinishRow r{"Previous / next workspace", {}};
    if (f.previousWorkspace) r.caps = *f.previousWorkspace;
    if (f.previousWorkspace && f.nextWorkspace) r.caps.push_back("/");
    if (f.nextWorkspace)
      r.caps.insert(r.caps.end(), f.nextWorkspace->begin(), f.nextWorkspace->end());
    rows.push_back(std::move(r));
  }
  // The test is whether spacesSwipePaused holds a value, not what the value is: a stored 0 hides
  // the row too.
  if (f.swipeEnabled && !f.spacesSwipePaused) {
    std::string count = std::to_string(f.fingersLow);
    if (f.fingersHigh != f.fingersLow) count += " or " + std::to_string(f.fingersHigh);
    rows.push_back({"Or swipe", {count + " fingers"}});
  }
  return rows;
}

}  // namespace vemble::tour
