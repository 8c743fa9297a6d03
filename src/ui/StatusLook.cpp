/*
 * Turns the menu bar's state into plain values and converts pictures to and from text tags.
 * `button` finds the active workspace in the list, derives number, name and colour from it, and
 * builds picture and texts from those. `tag` and `fromTag` are a pair: the field order and the 0/1
 * flags of one must match what the other accepts. Nothing here keeps state between calls.
 */
#include "ui/StatusLook.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "base/Text.h"

namespace vemble::StatusLook {

namespace {

// Works on code points, so a blank of several bytes is cut whole; a name of blanks alone gives an
// empty string.
std::string trimBlanksOfName(std::string_view s) {
  std::u32string u = text::toUtf32(s);
  size_t b = 0, e = u.size();
  while (b < e && text::isHorizontalSpace(u[b])) ++b;
  while (e > b && text::isHorizontalSpace(u[e - 1])) --e;
  return text::fromUtf32(std::u32string_view(u).substr(b, e - b));
}

// The number must fill the whole field: "-1" reads as −1, while "", "3x" and "+3" give none, as
// does a value too large for 64 bits.
std::optional<int64_t> tagNumber(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty fields are kept, so "a::b" gives three, and even an empty tag gives one, which is why
// `fromTag` may read f[0] unchecked. The views point into the caller's text.
std::vector<std::string_view> tagFields(std::string_view s) {
  std::vector<std::string_view> out;
  while (true) {
    size_t at = s.find(':');
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + 1);
  }
  return out;
}

}  // namespace

double Art::side() const {
  if (kind == Kind::glyph) return 18;
  return ringRoom ? 20.88 : 17;
}

std::string Art::tag() const {
  std::ostringstream os;
  if (kind == Kind::glyph) {
    os << "vemble-glyph";
    if (number) os << ':' << *number;
    return os.str();
  }
  // Bools print as 0 or 1: badge 3 in Main's grey, current, with ring room, light, is
  // "vemble-badge:3:-1:1:1:0".
  os << "vemble-badge:" << number.value_or(0) << ':' << colorIndex << ':' << current << ':'
     << ringRoom << ':' << dark;
  return os.str();
}

std::optional<Art> Art::fromTag(std::string_view tag) {
  std::vector<std::string_view> f = tagFields(tag);
  if (f[0] == "vemble-glyph") {
    if (f.size() == 1) return glyph(std::nullopt);
    if (f.size() != 2) return std::nullopt;
    auto n = tagNumber(f[1]);
    if (!n) return std::nullopt;
    return glyph(*n);
  }
  if (f[0] != "vemble-badge" || f.size() != 6) return std::nullopt;
  auto n = tagNumber(f[1]), color = tagNumber(f[2]);
  auto flag = [](std::string_view s) -> std::optional<bool> {
    if (s == "0") return false;
    if (s == "1") return true;
    return std::nullopt;
  };
  auto current = flag(f[3]), ring = flag(f[4]), dark = flag(f[5]);
  if (!n || !color || !current || !ring || !dark) return std::nullopt;
  return badge(*n, *color, *current, *ring, *dark);
}

double glyphFontSize(int64_t number) {
  return number < 10 ? 10.5 : 8.0;
}

std::string clippedName(std::string_view name) {
  if (text::graphemeCount(name) <= 20) return std::string(name);
  // 19 characters and the ellipsis stay within the limit of 20; trimming avoids a blank before the
  // ellipsis.
  return trimBlanksOfName(text::clipGraphemes(name, 19)) + "…";
}

Button button(const ButtonInputs& in) {
  // These defaults stand when no workspace is active or its id is not in the list: number 1,
  // "Vemble", grey.
  size_t index = 0;
  std::string name = "Vemble";
  int64_t colorIndex = -1;
  if (in.active) {
    auto it = std::find_if(in.workspaces.begin(), in.workspaces.end(),
                           [&](const WorkspaceRow& w) { return w.id == *in.active; });
    if (it != in.workspaces.end()) {
      index = static_cast<size_t>(it - in.workspaces.begin());
      name = it->name;
      colorIndex = it->colorIndex;
    }
  }
  // The number is the position in the list, counted from 1, so reordering the workspaces renumbers
  // them.
  const auto number = static_cast<int64_t>(index) + 1;
  Button b;
  if (in.colored) {
    b.image = Art::badge(number, colorIndex, false, false, in.dark);
    b.isTemplate = false;
  } else {
    b.image = Art::glyph(number);
  }
  if (in.showName) {
    b.title = " " + clippedName(name);
    b.imageOnly = false;
  }
  b.toolTip = "Vemble: " + name;
  if (!in.pieKeycaps.empty()) {
    b.toolTip += " (" + text::joined(in.pieKeycaps, "+") + " for the workspace pie)";
  }
  b.accessibilityLabel = "Vemble, workspace " + std::to_string(number) + ": " + name;
  if (in.pendingVersion) b.accessibilityLabel += ", update " + *in.pendingVersion + " available";
  b.dot = in.pendingVersion.has_value();
  return b;
}

}  // namespace vemble::StatusLook
