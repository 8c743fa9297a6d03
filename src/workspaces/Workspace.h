#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Ids.h"
#include "base/JsonFwd.h"
#include "base/Uuid.h"

namespace vemble {

// A named set of application windows and whole applications. A plain value.
struct Workspace {
  Uuid id;                             // fixed at creation; every map keys workspaces by it
  std::string name;                    // unique ignoring case (the manager's callers see to it)
  std::vector<std::string> bundleIDs;  // applications assigned whole
  std::vector<WindowID> windowIDs;     // windows assigned, oldest assignment first
  int64_t colorIndex = 0;              // WorkspacePalette index 0…7; −1 is Main's grey
  std::optional<std::string> shortcutName;   // macOS shortcut run after each switch here
  std::optional<std::string> safariProfile;  // the Safari profile last used here

  friend bool operator==(const Workspace&, const Workspace&) = default;
};

// The workspace colours. Drawing maps each to its dynamic system colour.
enum class SystemColor { blue, orange, green, purple, pink, teal, yellow, indigo, gray };

namespace WorkspacePalette {
inline constexpr int kCount = 8;
// By index: blue, orange, green, purple, pink, teal, yellow, indigo.
const std::vector<SystemColor>& colors();
// "Blue", "Orange", "Green", "Purple", "Pink", "Teal", "Yellow", "Indigo".
const std::vector<std::string>& names();
inline constexpr SystemColor main = SystemColor::gray;
// Main's grey for a negative index, else colors()[index % 8].
SystemColor color(int64_t index);
}  // namespace WorkspacePalette

// Notifications of the model (default centre, no object, no payload).
inline constexpr std::string_view activeWorkspaceChanged = "activeWorkspaceChanged";
inline constexpr std::string_view pinnedChanged = "pinnedChanged";
inline constexpr std::string_view appRulesChanged = "appRulesChanged";
inline constexpr std::string_view runningAppsChanged = "runningAppsChanged";

// {"id", "name", "bundleIDs", "windowIDs", "colorIndex"} required; "shortcutName" and
// "safariProfile" written only when present.
template <>
struct json::Coder<Workspace> {
  static void write(Writer& out, const Workspace& w);
  static Workspace decode(const Json& j);
};

}  // namespace vemble
