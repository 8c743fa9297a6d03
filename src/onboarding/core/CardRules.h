#pragma once

// The pure rules of the tour cards' building blocks: the no-break text rule, key caps and their
// names, a key tray's trace, the rings behind a card's picture, the progress dots, the widening of
// a teach card, the swipe demo's phases and the workspace chips. Plain values in, plain values out.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "onboarding/core/CoachModel.h"

namespace vemble::tour {

// ---- Text ----

// Keeps key names and glyphs on one line: "Caps Lock" gets a no-break space, and every ordinary
// space next to ⌘ ⌥ ⌃ ⇧ ⇪ ⇥ or "+" becomes one. As many characters come out as went in.
std::string keysTogether(std::string_view text);

// ---- Key caps ----

// A key cap as the cards draw it: what it shows and, where known, its spoken name.
struct KeyCap {
  std::string symbol;
  std::optional<std::string> label;
  friend bool operator==(const KeyCap&, const KeyCap&) = default;
};

// The spoken name of a key glyph or cap ("⌘" → "command", "Alt" → "alt"); none when unknown.
std::optional<std::string> keyName(std::string_view symbol);
// The caps of a shortcut (Shortcut::keycaps(false)) with their spoken names.
std::vector<KeyCap> labelledCaps(const std::vector<std::string>& caps);
// The caps that go to workspace `n` with the go-to-workspace-by-number binding whose caps are
// `binding` (its key last): its modifiers, then the number. None when the action has no keys.
std::optional<std::vector<KeyCap>> numberKeycaps(
    int n, const std::optional<std::vector<std::string>>& binding);

// Whether the cap is held: the tour hears modifiers by their glyphs (⌘ ⌥ ⇧ ⌃ fn) and keys by
// their names, while caps show the modifiers' names here (Alt, Ctrl, Shift, Super, Fn).
bool capHeld(std::string_view cap, const std::set<std::string>& pressed);

// A cap drawn as a picture of a mouse action rather than as text.
bool isPictureCap(std::string_view symbol);

struct KeycapMetrics {
  double side = 0;          // the face's least width and height
  double radius = 0;        // its corners
  double depth = 0;         // how far the base sits below the face at rest
  double lift = 0;          // how much of the base shows below the face
  double stroke = 0;        // the rim's and base's line
  double shadowRadius = 0;  // the base's shadow
  double shadowOffset = 0;
  double inset = 0;     // added left and right of a word
  double fontSize = 0;  // the glyph's text or picture size
  bool medium = false;  // the glyph's weight: medium, else regular
  // How far the face sits lowered: depth − lift (0 at rest and always 0 for a small cap).
  double faceDrop() const { return depth - lift; }
  // The cap's size for a glyph `glyphWidth` wide, the base's extra depth below included.
  Size size(double glyphWidth) const;
};
KeycapMetrics keycapMetrics(std::string_view symbol, bool pressed, bool small, double scale);

// The press spring: a change of `pressed` eases the face over 0.16 s with a little overshoot.
inline constexpr double kPressResponse = 0.16, kPressDamping = 0.7;

// ---- Key trays ----

// The share of the tray's caps held (a repeated cap counted each time); 1 during a flash; 0 when
// the tray is not traced or has no caps.
double trayProgress(const std::vector<std::string>& keys, const std::set<std::string>& pressed,
                    bool traced, bool flash);
// A combination of four caps or more is drawn at most at 0.6.
double comboScale(size_t caps, double scale);
// Whether a tray whose celebrations came at `changes` (in order) flashes at `t`: each change
// lights it at once and sets it out 0.7 s later, also when a later change lit it again.
bool trayFlashing(const std::vector<double>& changes, double t);
inline constexpr double kFlashSeconds = 0.7, kTraceSeconds = 0.35;

// One piece of a trace segment: the outline trimmed from `from` to `to` (fractions of it) at
// `alpha` of the accent.
struct TracePiece {
  double from = 0, to = 0, alpha = 0;
};
// The pieces of a segment of length `length` (a fraction of the outline): the body, and twelve
// fading pieces at each end.
std::vector<TracePiece> traceSegment(double length);
inline constexpr double kTraceRadius = 17, kTraceWidth = 1.25;

// The tray's outline: from the left middle down, along the bottom, up the right, along the top and
// back, with corners of `radius` (capped at half the sides). The points of its stretch from `from`
// to `to` (fractions), corners sampled finely enough to draw.
std::vector<Point> trayEdge(const Rect& r, double radius, double from, double to);
double trayEdgeLength(const Rect& r, double radius);

// ---- Pictures ----

struct FadingRing {
  double diameter = 0;
  double strength = 0;  // 1 innermost … 0 at the reach
};
// Concentric circles from `first` across, each `step` wider, out to the radius `reach`.
std::vector<FadingRing> fadingRings(double first, double step, double reach);
struct RingSet {
  double first = 0, step = 0, reach = 0;
};
// The rings behind a card's picture standing in an area `height` high.
RingSet keyStageRings(double height);
inline constexpr double kStageAbove = 46, kStageBelow = 36;

// A step of a two-step picture.
enum class StepMark { current, done, toCome };
StepMark stepMark(int n, int current);

// ---- Teach card ----

// The card's width: at least 500 while the workspace pie's keys are four caps or more.
double teachWidth(double width, std::optional<size_t> pieCaps);

// ---- Progress dots ----

struct ProgressDot {
  bool lit = false;
  bool bar = false;  // the current step, drawn wide
  double width() const { return bar ? 16 : 6; }
};
std::vector<ProgressDot> progressDots(std::pair<int, int> progress);
inline constexpr double kDotHeight = 6, kDotSpacing = 6;

// ---- Swipe demo ----

double smoothstep(double u);
struct SwipeFrame {
  double opacity = 0;
  double offset = 0;  // points right of centre
};
// The fingertips at `t` seconds (a 2 s cycle); standing still right of centre with `reduce`.
SwipeFrame swipeFrame(double t, bool rightward, bool reduce);
// How far each fingertip sits below the row's middle, like the tips of a hand.
std::vector<double> fingertipDrops(int fingers);

// ---- Workspace chips ----

// A chip's name: 18 characters at most, longer ones cut to 17 and "…".
std::string chipName(std::string_view name);
// Whether the target chip stands first (left of an arrow pointing left).
bool targetFirst(const TourChip& here, const TourChip& target);
// The chip row shows only when both chips are known and differ.
bool showsWhereRow(const std::optional<TourChip>& here, const std::optional<TourChip>& target);

// ---- The finish card's keys ----

// What the finish card lists, read from the settings: each action's caps (numbers shown as
// "1–9" for the go-to-workspace action), none when it has no shortcut.
struct FinishFacts {
  std::optional<std::vector<std::string>> workspacePie, appPie, windowPie, workspaceNumber,
      previousWorkspace, nextWorkspace;
  bool windowPieSwitcher = false;
  std::vector<std::string> windowSwitcherKey;  // the system's own next-window keys
  bool swipeEnabled = false;
  int fingersLow = 3, fingersHigh = 3;
  std::optional<int> spacesSwipePaused;  // the system's Spaces swipe takes the same fingers
};
struct FinishRow {
  std::string title;
  std::vector<std::string> caps;  // "/" stands between two shortcuts, drawn as thin text
  bool operator==(const FinishRow&) const = default;
};
// One row per move the tour taught that the user can make with these settings, in the tour's
// order.
std::vector<FinishRow> finishRows(const FinishFacts& facts);
// The finish card tells how to go faster only when the workspace pie has keys.
inline bool finishSaysFaster(const FinishFacts& facts) {
  return facts.workspacePie.has_value();
}

}  // namespace vemble::tour
