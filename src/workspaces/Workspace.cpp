#include "workspaces/Workspace.h"
#include "base/Json.h"

namespace vemble {

namespace WorkspacePalette {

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
  if (index < 0) return main;
  return colors()[static_cast<size_t>(index % kCount)];
}

}  // namespace WorkspacePalette

void json::Coder<Workspace>::write(Writer& out, const Workspace& w) {
  ObjectWriter(out)
      .set("id", w.id)
      .set("name", w.name)
      .set("bundleIDs", w.bundleIDs)
      .set("windowIDs", w.windowIDs)
      .set("colorIndex", w.colorIndex)
      .set("shortcutName", w.shortcutName)
      .set("safariProfile", w.safariProfile)
      .done();
}

Workspace json::Coder<Workspace>::decode(const Json& j) {
  ObjectReader r(j);
  Workspace w;
  w.id = r.required<Uuid>("id");
  w.name = r.required<std::string>("name");
  w.bundleIDs = r.required<std::vector<std::string>>("bundleIDs");
  w.windowIDs = r.required<std::vector<WindowID>>("windowIDs");
  w.colorIndex = r.required<int64_t>("colorIndex");
  w.shortcutName = r.optional<std::string>("shortcutName");
  w.safariProfile = r.optional<std::string>("safariProfile");
  return w;
}

}  // namespace vemble
