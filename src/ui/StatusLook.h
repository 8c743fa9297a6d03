#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Uuid.h"

// The look of the menu-bar item as plain values: which picture it shows (the ring glyph or a
// coloured badge), its title, tooltip, accessibility label and update dot.
namespace vemble::StatusLook {

// A workspace as the menu bar shows it.
struct WorkspaceRow {
  Uuid id;
  std::string name;
  int64_t colorIndex = 0;  // −1: Main's grey
};

// A picture of the status item or the menu: the template ring glyph or a numbered badge.
struct Art {
  enum class Kind { glyph, badge };
  Kind kind = Kind::glyph;
  std::optional<int64_t> number;  // the glyph may have none; a badge always has one
  int64_t colorIndex = 0;         // badge: palette index, −1 for Main's grey
  bool current = false;           // badge: the ring that marks the current workspace
  bool ringRoom = false;          // badge: the 20.88 pt square of the menu (else 17 pt)
  bool dark = false;              // badge: drawn in the dark look
  friend bool operator==(const Art&, const Art&) = default;

  static Art glyph(std::optional<int64_t> number) { return {Kind::glyph, number}; }
  static Art badge(int64_t number, int64_t colorIndex, bool current, bool ringRoom, bool dark) {
    return {Kind::badge, number, colorIndex, current, ringRoom, dark};
  }
  // The side of the square picture, in points.
  double side() const;
  // The picture as an image tag, and back; a tag of another kind reads as none.
  std::string tag() const;
  static std::optional<Art> fromTag(std::string_view tag);
};

// The glyph's digits: 10.5 pt below 10, else 8 pt.
double glyphFontSize(int64_t number);

// The workspace name beside the icon: more than 20 characters become the first 19, trimmed, and
// "…".
std::string clippedName(std::string_view name);

struct ButtonInputs {
  std::vector<WorkspaceRow> workspaces;
  std::optional<Uuid> active;
  bool colored = false;   // "coloredMenuBarIcon"
  bool showName = false;  // "showWorkspaceNameInMenuBar"
  // The workspace pie's key caps; empty when it has no shortcut.
  std::vector<std::string> pieKeycaps;
  std::optional<std::string> pendingVersion;
  bool dark = false;
};

struct Button {
  Art image;
  bool isTemplate = true;
  std::string title;      // empty: the image alone
  bool imageOnly = true;  // false: the image before the title
  std::string toolTip;
  std::string accessibilityLabel;
  bool dot = false;  // the pending-update dot
  friend bool operator==(const Button&, const Button&) = default;
};

// The status button for the current workspace (with the Accessibility permission granted).
Button button(const ButtonInputs& in);

// The title and tooltip while the Accessibility permission is missing.
inline constexpr std::string_view kWarningTitle = "⚠ Vemble";
inline constexpr std::string_view kWarningToolTip =
    "Vemble requires Accessibility access — click for options";

}  // namespace vemble::StatusLook
