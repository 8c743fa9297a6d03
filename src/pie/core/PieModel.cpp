/*
 * Gives the pie's enums their text names and implements the small operations of its value types:
 * colour text, mark equality, plain text of rich runs and an item's badge buttons. Each function
 * works from its arguments or its own object alone, with no shared state and no order of calls.
 */
#include "pie/core/PieModel.h"

#include <algorithm>
#include <cstdio>

namespace vemble {

std::string_view caseName(PieAction action) {
  switch (action) {
    case PieAction::plain:
      return "plain";
    case PieAction::move:
      return "move";
    case PieAction::moveAndStay:
      return "moveAndStay";
  }
  // Reached only by a value outside the enumerators; the other overloads likewise fall back to
  // their first name.
  return "plain";
}

std::string_view caseName(BadgeButton button) {
  switch (button) {
    case BadgeButton::rename:
      return "rename";
    case BadgeButton::hide:
      return "hide";
    case BadgeButton::minimize:
      return "minimize";
    case BadgeButton::delete_:
      return "delete";
  }
  return "rename";
}

std::string_view caseName(PieKey key) {
  switch (key) {
    case PieKey::next:
      return "next";
    case PieKey::previous:
      return "previous";
    case PieKey::select:
      return "select";
    case PieKey::quit:
      return "quit";
    case PieKey::hide:
      return "hide";
    case PieKey::pin:
      return "pin";
    case PieKey::keep:
      return "keep";
    case PieKey::close:
      return "close";
    case PieKey::minimize:
      return "minimize";
  }
  return "next";
}

std::string caseName(PieKind kind) {
  switch (kind.kind) {
    case PieKind::Case::workspace:
      return "workspace";
    case PieKind::Case::app:
      return "app";
    case PieKind::Case::window:
      // The direction is part of the name for the window kind only.
      return kind.backward ? "window(true)" : "window(false)";
  }
  return "workspace";
}

std::string PieColor::description() const {
  char text[16];
  // Eight upper-case digits padded with zeros, alpha first: 0xFF8E8E93 gives "#FF8E8E93". With the
  // ending null that is 10 characters, within the buffer's 16.
  std::snprintf(text, sizeof text, "#%08X", argb);
  return text;
}

// Only the fields that belong to the kind count, so two icon marks with different numbers but
// equal icons are equal.
bool operator==(const PieText::Mark& a, const PieText::Mark& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == PieText::Mark::Kind::badge) return a.number == b.number && a.color == b.color;
  return a.icon == b.icon;
}

// Marks add nothing; only the text of the runs is joined.
std::string PieText::string() const {
  std::string out;
  for (const Run& run : runs) out += run.text;
  return out;
}

// The order is fixed here, whatever the order of badgeKeys, and a repeated key still gives one
// button. Keys close and hide with onRename set give rename, hide, delete.
std::vector<BadgeButton> PieItem::badgeButtons() const {
  auto has = [&](PieKey key) {
    return std::find(badgeKeys.begin(), badgeKeys.end(), key) != badgeKeys.end();
  };
  std::vector<BadgeButton> out;
  if (onRename) out.push_back(BadgeButton::rename);
  if (has(PieKey::hide)) out.push_back(BadgeButton::hide);
  if (has(PieKey::minimize)) out.push_back(BadgeButton::minimize);
  // Either source yields the same single button, so an item with both onDelete and the close key
  // shows it once.
  if (onDelete || has(PieKey::close)) out.push_back(BadgeButton::delete_);
  return out;
}

}  // namespace vemble
