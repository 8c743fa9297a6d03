/*
 * Keeps the displays, their Spaces, the Dock settings and the pointer, and answers geometry
 * questions from them. Displays hold their Space ids in order while a separate table maps each
 * Space back to its display, so both must change together. Calls that replace or add displays
 * leave new ones without a Space, and settleSpaces() must follow to create the missing ones and
 * drop those of displays that are gone.
 */
#include "platform/sim/DisplayLayout.h"

#include <algorithm>
#include <cstdio>

#include "platform/sim/JournalText.h"

namespace vemble::plat::sim {

namespace {
std::string defaultUuid(DisplayID id) {
  char b[40];
  // The id fills the last group as twelve upper-case hexadecimal digits: display 26 ends in
  // 00000000001A. The same id gives the same UUID each time.
  std::snprintf(b, sizeof b, "5A1D0000-0000-4000-8000-%012X", id);
  return b;
}

void normalise(DisplaySpec& d) {
  if (d.uuid && d.uuid->empty()) d.uuid = defaultUuid(d.id);
}

double area(const Rect& r) {
  return r.isNull() ? 0 : r.width() * r.height();
}
}  // namespace

DisplayLayout::DisplayLayout(DesktopContext& ctx, DesktopEvents& events)
    : ctx_(ctx), events_(events) {
  DisplaySpec d;
  normalise(d);
  // The display goes into the list before its Space is made, because newSpace() looks it up there
  // to attach the new id.
  displays_.push_back(Display{d, {}, 0});
  displays_.back().active = newSpace(d.id);
}

// ---- Displays ----

const DisplayLayout::Display* DisplayLayout::find(DisplayID id) const {
  for (auto& d : displays_)
    if (d.spec.id == id) return &d;
  return nullptr;
}

DisplayLayout::Display* DisplayLayout::findMutable(DisplayID id) {
  for (auto& d : displays_)
    if (d.spec.id == id) return &d;
  return nullptr;
}

DisplayLayout::Display& DisplayLayout::need(DisplayID id, const char* verb) {
  Display* d = findMutable(id);
  if (!d) ctx_.fault(std::string(verb) + ": no display " + std::to_string(id));
  return *d;
}

std::vector<DisplaySpec> DisplayLayout::specs() const {
  std::vector<DisplaySpec> out;
  for (auto& d : displays_) out.push_back(d.spec);
  return out;
}

// Starts from the primary and needs a strictly larger overlap to change its mind, so a tie stays
// with the earlier display. With displays at x 0 to 1440 and 1440 to 2880, a frame at x 1400 that
// is 100 wide overlaps them by 40 and 60 and belongs to the second.
DisplayID DisplayLayout::displayOf(const Rect& frame) const {
  DisplayID best = primary() ? primary()->spec.id : 0;
  double bestArea = 0;
  for (auto& d : displays_) {
    double a = area(frame.intersection(d.spec.bounds));
    if (a > bestArea) best = d.spec.id, bestArea = a;
  }
  return best;
}

const DisplayLayout::Display* DisplayLayout::dockDisplay() const {
  const Display* d = find(dock_.display);
  return d ? d : primary();
}

// The Dock takes half of its edge, but is never shorter than it is thick unless the edge itself
// is. On a 1440 by 900 display with size 64 at the bottom, the frame is x 360, y 836, 720 by 64.
// Auto-hiding does not change this frame, only the visible one.
Rect DisplayLayout::dockFrame(const Display& d) const {
  const Rect& b = d.spec.bounds;
  double s = dock_.size;
  switch (dock_.edge) {
    case DockEdge::Bottom: {
      double len = std::min(b.w, std::max(s, b.w * 0.5));
      return {b.midX() - len / 2, b.maxY() - s, len, s};
    }
    case DockEdge::Left: {
      double len = std::min(b.h, std::max(s, b.h * 0.5));
      return {b.minX(), b.midY() - len / 2, s, len};
    }
    case DockEdge::Right: {
      double len = std::min(b.h, std::max(s, b.h * 0.5));
      return {b.maxX() - s, b.midY() - len / 2, s, len};
    }
  }
  return {};
}

// Takes the menu bar off the top and, on the Dock's display alone, the Dock off its edge. The
// default 1440 by 900 display with a 64 pt Dock keeps y 24 and height 812; with auto-hide the
// height is 872.
Rect DisplayLayout::visibleFrame(DisplayID id) const {
  const Display* d = find(id);
  if (!d) return Rect::null();
  Rect r = d->spec.bounds.standardized();
  r.y += kMenuBarHeight;
  r.h -= kMenuBarHeight;
  // dockDisplay() cannot be null here: the display just found proves the list is not empty.
  if (id == dockDisplay()->spec.id) {
    double s = dock_.autoHide ? kAutoHideDockStrip : dock_.size;
    switch (dock_.edge) {
      case DockEdge::Bottom:
        r.h -= s;
        break;
      case DockEdge::Left:
        r.x += s;
        r.w -= s;
        break;
      case DockEdge::Right:
        r.w -= s;
        break;
    }
  }
  return r;
}

std::string DisplayLayout::replace(std::vector<DisplaySpec> displays) {
  ctx_.check();
  std::vector<Display> next;
  for (auto& spec : displays) {
    normalise(spec);
    Display d{spec, {}, 0};
    // A display that keeps its id keeps its Spaces and its active one. The lookup still searches
    // the old list, which is why the new one is assigned only after the loop.
    if (const Display* old = find(spec.id)) d.spaces = old->spaces, d.active = old->active;
    next.push_back(std::move(d));
  }
  displays_ = std::move(next);
  std::string text;
  for (auto& d : displays_)
    text += (text.empty() ? "" : " ") + std::to_string(d.spec.id) + rectText(d.spec.bounds);
  return "set " + text;
}

std::string DisplayLayout::add(DisplaySpec display) {
  ctx_.check();
  // Lookups by id stop at the first match, so a second display with the same id could never be
  // reached.
  if (find(display.id)) ctx_.fault("addDisplay: display " + std::to_string(display.id) + " exists");
  normalise(display);
  displays_.push_back(Display{display, {}, 0});
  return "add " + std::to_string(display.id) + rectText(display.bounds);
}

std::string DisplayLayout::remove(DisplayID id) {
  ctx_.check();
  // An unknown id removes nothing, and the description is returned all the same.
  std::erase_if(displays_, [&](const Display& d) { return d.spec.id == id; });
  return "remove " + std::to_string(id);
}

std::string DisplayLayout::move(DisplayID id, Rect bounds) {
  ctx_.check();
  need(id, "moveDisplay").spec.bounds = bounds;
  return "move " + std::to_string(id) + rectText(bounds);
}

std::string DisplayLayout::setScale(DisplayID id, double scale) {
  ctx_.check();
  need(id, "setDisplayScale").spec.scale = scale;
  return "scale " + std::to_string(id) + " " + num(scale);
}

std::string DisplayLayout::setDock(DockSpec dock) {
  ctx_.check();
  dock_ = dock;
  return "dock";
}

void DisplayLayout::settleSpaces() {
  for (auto& d : displays_)
    if (d.spaces.empty()) d.active = newSpace(d.spec.id);
  // Collected first and erased afterwards, because erasing an entry while the loop stands on it
  // would invalidate the loop's iterator.
  std::vector<SpaceID> orphaned;
  for (auto& [s, info] : spaces_)
    if (!find(info.display)) orphaned.push_back(s);
  for (SpaceID s : orphaned) spaces_.erase(s);
}

// ---- Spaces ----

SpaceID DisplayLayout::newSpace(DisplayID display) {
  // Ids start at 1 and only count up, so an id is not reused after its Space is gone, and 0 stays
  // free to mean no Space. The new Space is not made active here; callers that want that do it
  // themselves.
  SpaceID id = nextSpace_++;
  spaces_[id] = SpaceInfo{display, 0};
  if (Display* d = findMutable(display)) d->spaces.push_back(id);
  return id;
}

SpaceID DisplayLayout::addSpace(DisplayID display) {
  ctx_.check();
  if (!find(display)) ctx_.fault("addSpace: no display " + std::to_string(display));
  SpaceID s = newSpace(display);
  ctx_.record("desktop", "addSpace",
              "space=" + std::to_string(s) + " display=" + std::to_string(display));
  return s;
}

void DisplayLayout::switchSpace(SpaceID space) {
  ctx_.check();
  auto it = spaces_.find(space);
  if (it == spaces_.end()) ctx_.fault("switchSpace: no Space " + std::to_string(space));
  Display* d = findMutable(it->second.display);
  // Switching to the Space already shown writes no journal entry and posts no event.
  if (d->active == space) return;
  d->active = space;
  ctx_.record("desktop", "space", "space=" + std::to_string(space));
  events_.post(WsEvent::ActiveSpaceChanged, std::nullopt);
}

SpaceID DisplayLayout::activeSpace(DisplayID display) const {
  const Display* d = find(display);
  return d ? d->active : 0;
}

bool DisplayLayout::isActive(SpaceID space) const {
  // A display's active Space is one of its own, or 0 until it gets one: the displays alone
  // answer, without the table of Spaces (asked for every window of every list).
  if (!space) return false;
  for (auto& d : displays_)
    if (d.active == space) return true;
  return false;
}

SpaceID DisplayLayout::enterFullScreen(DisplayID display) {
  Display& d = need(display, "enterFullScreen");
  // Read before the new Space takes over. With Space 1 active and 2 as the next id, Space 2
  // becomes active and remembers 1 to return to.
  SpaceID back = d.active;
  SpaceID s = newSpace(display);
  spaces_[s].returnTo = back;
  d.active = s;
  return s;
}

// Drops the Space from both the table and its display, then picks where to go back to. An unknown
// Space gives 0 and false. If the display was showing another Space, that one stays active and
// wasActive is false.
DisplayLayout::FullScreenExit DisplayLayout::leaveFullScreen(SpaceID space) {
  FullScreenExit out;
  auto it = spaces_.find(space);
  if (it == spaces_.end()) return out;
  Display* d = findMutable(it->second.display);
  // Copied before the erase, which invalidates the iterator.
  out.back = it->second.returnTo;
  spaces_.erase(it);
  if (!d) return out;
  std::erase(d->spaces, space);
  // The Space it came from may have gone in the meantime; the display's first remaining one stands
  // in, or 0 when none is left.
  if (!spaces_.count(out.back)) out.back = d->spaces.empty() ? 0 : d->spaces.front();
  if (d->active == space) {
    d->active = out.back;
    out.wasActive = true;
  }
  return out;
}

// ---- Geometry ----

bool DisplayLayout::showsArea(const Rect& frame) const {
  for (auto& d : displays_)
    if (frame.intersects(d.spec.bounds)) return true;
  return false;
}

bool DisplayLayout::showsMoreThan3(const Rect& frame) const {
  for (auto& d : displays_) {
    Rect i = frame.intersection(d.spec.bounds);
    // Both sides must exceed 3, so a strip 3 wide and 500 high does not count.
    if (!i.isNull() && i.w > 3 && i.h > 3) return true;
  }
  return false;
}

Rect DisplayLayout::clamp(Rect f) const {
  if (displays_.empty()) return f;
  for (auto& d : displays_) {
    Rect i = f.intersection(d.spec.bounds);
    // A frame that already has 1 by 1 pt on some display is returned untouched, even if most of it
    // lies outside.
    if (!i.isNull() && i.w >= 1 && i.h >= 1) return f;
  }
  std::optional<Rect> best;
  double bestDist = 0;
  for (auto& d : displays_) {
    const Rect& b = d.spec.bounds;
    // These limits leave exactly 1 pt inside. A frame 400 wide on a display from x 0 to 1440 may
    // start between -399 and 1439, so one at x 2000 moves to 1439.
    double loX = b.minX() - f.width() + 1, hiX = b.maxX() - 1;
    double loY = b.minY() - f.height() + 1, hiY = b.maxY() - 1;
    // std::clamp needs its lower limit not above the upper one. The limits would cross if the
    // frame and the display were together less than 2 pt wide or high, hence the std::min.
    Rect c{std::clamp(f.x, std::min(loX, hiX), hiX), std::clamp(f.y, std::min(loY, hiY), hiY), f.w,
           f.h};
    // The squared distance orders the candidates just as the distance would, without a square
    // root.
    double dist = (c.x - f.x) * (c.x - f.x) + (c.y - f.y) * (c.y - f.y);
    if (!best || dist < bestDist) best = c, bestDist = dist;
  }
  return *best;
}

// ---- Pointer ----

void DisplayLayout::setPointer(Point p) {
  ctx_.check();
  pointer_ = p;
  ctx_.record("screens", "pointer", pointText(p));
}

}  // namespace vemble::plat::sim
