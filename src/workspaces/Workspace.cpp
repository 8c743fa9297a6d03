/*
 * Holds the workspace palette and the JSON form of a workspace. A workspace stores only a colour
 * index, which color() turns into a system colour.
 */
#include "workspaces/Workspace.h"
#include "base/Json.h"

namespace vemble {

namespace WorkspacePalette {

// Saved workspaces refer to these by position, so reordering the list would recolour them; names()
// must keep the same order.
const std::vector<SystemColor>& colors() {
  static const std::vector<SystemColor> list = {
      SystemColor::blue, SystemColor::orange, SystemColor::green,  SystemColor::purple,
      SystemColor::pink, SystemColor::teal,   SystemColor::yellow, SystemColor::indigo};
  return list;
}

const std::vector<std::string>& names() {
  static const std::vector<std::string> list = {"Blue", "Orange", "Green",  "Purple",
                                                "Pink", "Teal",   "Yellow", "Indigo"};
  return list;
}

SystemColor color(int64_t index) {
  // Tested before the remainder, which would stay negative and become a huge subscript once cast.
  // Index 9 wraps to 1, orange.
  if (index < 0) return main;
  return colors()[static_cast<size_t>(index % kCount)];
}

}  // namespace WorkspacePalette

namespace {
// Shared by write and decode, so the keys match in both directions.
constexpr auto kWorkspaceFields = std::tuple{
    json::field("id", &Workspace::id),
    json::field("name", &Workspace::name),
    json::field("bundleIDs", &Workspace::bundleIDs),
    json::field("windowIDs", &Workspace::windowIDs),
    json::field("colorIndex", &Workspace::colorIndex),
    json::field("shortcutName", &Workspace::shortcutName),
    json::field("safariProfile", &Workspace::safariProfile),
};
}  // namespace

void json::Coder<Workspace>::write(Writer& out, const Workspace& w) {
  writeFields(out, w, kWorkspaceFields);
}

Workspace json::Coder<Workspace>::decode(const Json& j) {
  return readFields<Workspace>(j, kWorkspaceFields);
}

}  // namespace vemble
