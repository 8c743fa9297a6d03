/*
 * Tells which displays there are and matches them to identifiers, screens and the pointer. load
 * keeps its answer until the screen parameters change, whereas resolve and screen ask the platform
 * each time. Displays are named by UUID, and those without one are left out.
 */
#include "workspaces/Displays.h"

#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "workspaces/core/DisplayParam.h"

namespace vemble::Displays {

namespace {

constexpr size_t kMaxDisplays = 16;

// One per program: the cached list and the observer that empties it.
struct Cache {
  std::optional<Loaded> loaded;
  plat::Token screensChanged;
};

Cache& cache() {
  return plat::services().get<Cache>();
}

// The AppKit rule for a point in a rectangle of unflipped screen space: the bottom edge is out,
// the top edge in.
bool mouseIn(const ScreenPoint& p, const ScreenRect& r) {
  if (r.isEmpty() || r.hasNaN()) return false;
  // For screens stacked at 0 to 900 and 900 to 1800, a pointer at y = 900 belongs to the lower one
  // alone.
  return p.x >= r.minX() && p.x < r.maxX() && p.y > r.minY() && p.y <= r.maxY();
}

}  // namespace

Loaded load() {
  Cache& c = cache();
  if (c.loaded) return *c.loaded;
  // The observer is in place before anything is cached, and the token kept here prevents a second
  // registration.
  if (!c.screensChanged)
    c.screensChanged = plat::workspaceEvents().observe(
        plat::WsEvent::ScreenParametersChanged,
        [](const std::optional<plat::AppRef>&) { cache().loaded.reset(); });
  auto displays = plat::screens().activeDisplays(kMaxDisplays);
  // A failure is not cached, so the next call asks again.
  if (!displays) return {};
  Loaded out;
  for (const plat::DisplayInfo& d : *displays)
    if (d.uuid) out.all.push_back({*d.uuid, d.bounds});
  out.main = uuid(plat::screens().mainDisplay());
  c.loaded = out;
  return out;
}

std::optional<std::string> resolve(const std::string& param) {
  auto displays = plat::screens().activeDisplays(kMaxDisplays);
  if (!displays) return std::nullopt;
  DisplayID main = plat::screens().mainDisplay();
  std::vector<DisplayParam::Entry> entries;
  for (const plat::DisplayInfo& d : *displays)
    if (d.uuid) entries.push_back({d.id, *d.uuid, d.bounds, d.id == main});
  return DisplayParam::resolve(param, entries);
}

std::optional<std::string> uuid(DisplayID id) {
  return plat::screens().displayUUID(id);
}

std::optional<std::string> id(const plat::ScreenInfo& screen) {
  if (!screen.number) return std::nullopt;
  return uuid(*screen.number);
}

std::optional<std::string> underPointer() {
  ScreenPoint p = plat::screens().mouseLocation();
  for (const plat::ScreenInfo& s : plat::screens().screens()) {
    if (!mouseIn(p, s.frame)) continue;
    // A screen found without an identifier ends the search, and the main display answers instead.
    if (auto found = id(s)) return found;
    break;
  }
  return load().main;
}

std::optional<plat::ScreenInfo> screen(const std::string& displayID) {
  for (const plat::ScreenInfo& s : plat::screens().screens())
    if (id(s) == displayID) return s;
  return std::nullopt;
}

}  // namespace vemble::Displays
