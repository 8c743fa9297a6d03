// One display's cover: where it goes, what it covers, its holes and its order; and raising the
// windows that must stand in front of it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "covers/CoverLog.h"
#include "covers/HoleShadows.h"
#include "covers/ParkCover.h"
#include "covers/core/CoverPixels.h"
#include "freeze/SmartFreeze.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "tracking/WindowTracker.h"
#include "visibility/core/RestackCore.h"
#include "windows/WindowHelpers.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

// A raise younger than this is still on its way; one older than kStaysBehind that is still wanted
// did not bring its window forward.
constexpr double kRaiseLanding = 0.4, kRaiseAgain = 1.5, kSetAside = 5, kCheckSorted = 0.35;
constexpr double kHoleRadius = 16;

// What rectText shows of a rectangle.
std::array<long long, 4> rectShown(const Rect& r) {
  // The casts cut toward zero just as rectText's do, so rectangles that print alike also compare
  // alike: an x of 10.2 and one of 10.9 both give 10.
  return {static_cast<long long>(r.minX()), static_cast<long long>(r.minY()),
          static_cast<long long>(r.width()), static_cast<long long>(r.height())};
}

std::string rectText(const Rect& r) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%lld,%lld %lldx%lld", static_cast<long long>(r.minX()),
                static_cast<long long>(r.minY()), static_cast<long long>(r.width()),
                static_cast<long long>(r.height()));
  return buffer;
}

// The same number to the last bit, as printed in full ("%.17g"): ±0 differ, any two NaNs of one
// sign are the same.
bool sameExact(double a, double b) {
  return (std::isnan(a) ? std::isnan(b) : a == b) && std::signbit(a) == std::signbit(b);
}

bool sameExact(const Rect& a, const Rect& b) {
  return sameExact(a.x, b.x) && sameExact(a.y, b.y) && sameExact(a.w, b.w) && sameExact(a.h, b.h);
}

plat::Image toImage(const CoverGeometry::Pixels& p, double scale, std::string tag) {
  plat::Image img;
  img.tag = std::move(tag);
  img.pixelWidth = p.width;
  img.pixelHeight = p.height;
  img.scale = scale;
  img.pixels = std::make_shared<const std::vector<uint32_t>>(p.data);
  return img;
}

}  // namespace

// Takes the cover off screen but keeps its panel for the next time. Forgetting the shown_ entry
// makes the next update that gets as far as the picture crop and show it again. No reason means no
// log line.
void ParkCover::hide(DisplayID id, const std::optional<std::string>& why) {
  if (auto it = panels_.find(id); it != panels_.end()) it->second.panel->orderOut();
  shown_.erase(id);
  if (why) note(id, "hidden: " + *why);
}

void ParkCover::note(DisplayID id, const std::string& message) {
  auto& last = lastLog_[id];
  if (last == message) return;
  last = message;
  plat::logf(kCoverLog, plat::Level::Default, "park cover %u: %{public}@",
             static_cast<uint64_t>(id), message);
}

ParkCover::Panel& ParkCover::panelFor(DisplayID id) {
  auto it = panels_.find(id);
  if (it != panels_.end()) return it->second;
  plat::PanelSpec spec;
  spec.level = plat::panelLevel::kNormal;
  spec.ignoresMouse = true;
  spec.collection =
      plat::collection::kAllSpaces | plat::collection::kTransient | plat::collection::kIgnoresCycle;
  Panel p;
  p.panel = plat::panels().make(spec);
  // showPicture and shadeHoles find this layer by its name and skip the shadows when it is not
  // there, so the name must match theirs.
  p.panel->rootLayer().add("shade");
  return panels_.emplace(id, std::move(p)).first->second;
}

// Must run before cut, which takes the size from the panel's frame and the scale from the root
// layer's image, both set here.
void ParkCover::showPicture(Panel& p, const CoverGeometry::Pixels& picture, double scale,
                            const ScreenRect& frame) {
  plat::Image image = toImage(picture, scale, "park cover");
  // The shadows show only where the picture does.
  if (plat::Layer* shade = p.panel->rootLayer().find("shade")) shade->setMask(image);
  p.panel->rootLayer().setImage(std::move(image));
  if (!(p.panel->frame() == frame)) p.panel->setFrame(frame);
  // Without a compositing manager the window's shape follows the picture's opaque part.
  p.panel->display();
}

// Opens the holes by masking the root layer: opaque mask pixels keep the picture, zero ones let
// through what lies behind. Holes are in the cover's own points, and the first `shaded` of them,
// matched by position with `focused`, cast shadows.
void ParkCover::cut(Panel& p, const std::vector<Rect>& holes, int shaded,
                    const std::vector<bool>& focused, bool dark) {
  Size size = p.panel->frame().size();
  if (holes == p.lastHoles && shaded == p.lastShaded && focused == p.lastFocused &&
      dark == p.lastDark && size == p.lastSize) {
    return;
  }
  p.lastHoles = holes, p.lastShaded = shaded, p.lastFocused = focused, p.lastDark = dark;
  p.lastSize = size;
  plat::Layer& root = p.panel->rootLayer();
  shadeHoles(p, holes, shaded, focused, dark);
  // With no holes the old mask must still be replaced, or the last cut's holes would stay open.
  if (holes.empty() || size.w < 1 || size.h < 1) {
    root.setMask({});
    p.panel->display();
    return;
  }
  double s = std::max(root.image().scale, 1.0);
  int w = static_cast<int>(std::ceil(size.w * s)), h = static_cast<int>(std::ceil(size.h * s));
  std::vector<uint32_t> mask(static_cast<size_t>(w) * static_cast<size_t>(h), 0xffffffff);
  for (const Rect& hole : holes) {
    // One pixel is added on each side: at scale 2 a hole from 10 to 110 points grows to 9.5 to
    // 110.5, and the loop visits pixels 19 up to but not including 221. Clamping keeps a hole that
    // reaches past the cover within the mask.
    Rect grown = hole.insetBy(-1 / s, -1 / s);
    int x0 = std::max(0, static_cast<int>(std::floor(grown.minX() * s)));
    int x1 = std::min(w, static_cast<int>(std::ceil(grown.maxX() * s)));
    int y0 = std::max(0, static_cast<int>(std::floor(grown.minY() * s)));
    int y1 = std::min(h, static_cast<int>(std::ceil(grown.maxY() * s)));
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (CoverPixels::inRounded(grown, kHoleRadius, (x + 0.5) / s, (y + 0.5) / s)) {
          mask[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 0;
        }
      }
    }
  }
  plat::Image img;
  img.tag = "park cover holes";
  img.pixelWidth = w;
  img.pixelHeight = h;
  img.scale = s;
  img.pixels = std::make_shared<const std::vector<uint32_t>>(std::move(mask));
  root.setMask(std::move(img));
  p.panel->display();
}

void ParkCover::shadeHoles(Panel& p, const std::vector<Rect>& holes, int shaded,
                           const std::vector<bool>& focused, bool dark) {
  plat::Layer& root = p.panel->rootLayer();
  plat::Layer* shade = root.find("shade");
  if (!shade) return;
  Size size = p.panel->frame().size();
  shade->setFrame({0, 0, size.w, size.h});
  // Without a compositing manager the cover is shaped to its picture and shows no shadow.
  plat::Wallpapers* desktop = plat::get().wallpapers;
  if (shaded <= 0 || size.w < 1 || size.h < 1 || !desktop || !desktop->compositing()) {
    shade->setImage({});
    return;
  }
  double s = std::max(root.image().scale, 1.0);
  int w = static_cast<int>(std::ceil(size.w * s)), h = static_cast<int>(std::ceil(size.h * s));
  CoverGeometry::Pixels drawn = holeShadows(w, h, s, holes, shaded, focused, dark, kHoleRadius);
  shade->setImage(toImage(drawn, s, "park cover shadows"));
}

// Returns the first window in the history that is listed and belongs to the front application:
// with history 7, 4, 9 and an application owning 4 and 9, the answer is 4. If the history gives
// none, the application's first current window in list order is taken.
std::optional<WindowID> ParkCover::focusedWindow(
    const std::vector<Win>& windows, const ListIndex& index,
    const std::vector<CoverGeometry::Placed>& current) const {
  auto front = plat::apps().frontmost();
  Pid pid = front ? front->pid : -1;
  // The history is walked against the front application's own windows only; a window listed
  // twice is owned as its first place says.
  std::vector<int64_t> own;
  for (const Win& w : windows) {
    if (w.pid == pid) own.push_back(w.id);
  }
  std::sort(own.begin(), own.end());
  for (WindowID id : WindowTracker::shared().windowMRU()) {
    if (!std::binary_search(own.begin(), own.end(), static_cast<int64_t>(id))) continue;
    auto at = index.find(id);
    if (at && windows[*at].pid == pid) return id;
  }
  std::vector<int64_t> currentIDs;
  currentIDs.reserve(current.size());
  for (const auto& c : current) currentIDs.push_back(c.id);
  std::sort(currentIDs.begin(), currentIDs.end());
  for (const Win& w : windows) {
    if (w.pid == pid && std::binary_search(currentIDs.begin(), currentIDs.end(), w.id)) {
      return static_cast<WindowID>(w.id);
    }
  }
  return std::nullopt;
}

// Works in a fixed order: classify, find the corner, check the strips, choose the window to stand
// above, collect holes, show the picture, cut it, order the panel. Raises are requested before the
// windows are split into stuck and moving, since the split reads the times sortForward writes. An
// early exit hides the cover.
void ParkCover::update(const Screen& screen, const std::vector<Win>& windows,
                       const ListIndex& index) {
  const DisplayID id = screen.id;
  const Rect& D = screen.bounds;
  // One cover per display: a handful of numbers, looked through.
  std::vector<int64_t> covers;
  for (const auto& [d, p] : panels_) covers.push_back(p.panel->number());
  // The room is taken for this update and handed back on every way out (see refresh).
  struct Room {
    UpdateRoom& home;
    UpdateRoom room = std::move(home);
    ~Room() { home = std::move(room); }
  } taken{updateRoom_};
  CoverGeometry::Classes& classes = taken.room.classes;
  CoverGeometry::classifyInto(
      windows, D,
      [&](int64_t w) { return std::find(covers.begin(), covers.end(), w) != covers.end(); },
      classes);
  if (classes.slivers.empty()) return hide(id, "no parked slivers");

  Rect u = Rect::null();
  for (const auto& s : classes.slivers) u = u.united(s.frame);
  CoverGeometry::Corner corner = CoverGeometry::corner(u, D);
  const Rect& area = corner.area;
  if (area.isNull() || area.width() == 0 || area.height() == 0) return hide(id, "empty");

  std::optional<std::string> key = cachedKey(screen);
  if (!key) return hide(id, "no wallpaper file to match (a video wallpaper?)");
  bool capture = key->starts_with("capture|");
  // While the display settles, a key starting with "capture|" keeps the cover hidden without a log
  // line. A key of another kind ends the settling at once.
  if (settling_.contains(id)) {
    if (capture) return hide(id, std::nullopt);
    settling_.erase(id);
  }
  auto st = strips_.find(id);
  if (st == strips_.end()) {
    render(screen);
    return hide(id, std::nullopt);
  }
  // Strips made for another key are still shown when both keys are captures with the same base;
  // otherwise the cover hides. st is read again below, so render must leave this entry in place.
  if (st->second.key != *key) {
    render(screen);
    bool sameBase =
        capture && WallpaperChoice::keyBase(st->second.key) == WallpaperChoice::keyBase(*key);
    if (!sameBase) return hide(id, std::nullopt);
  }
  const Strips& strips = st->second;
  Panel& panel = panelFor(id);

  // Numbers looked up per window are kept sorted rather than in node sets, and a window's
  // membership is asked only where the answer can change what is shown: a refresh runs for every
  // frame of a switch's settling, and every few milliseconds while its windows move.
  auto has = [](const std::vector<int64_t>& sorted, int64_t n) {
    return std::binary_search(sorted.begin(), sorted.end(), n);
  };
  double t = plat::clock().media();
  static const std::vector<int64_t> kNoOutgoing;
  // After incomingUntil_ the switch's record no longer counts: outgoing is taken as empty and
  // slivers are not looked up as incoming.
  bool record = t < incomingUntil_;
  // has and sortForward use binary search on this list, so outgoing_ must be kept in ascending
  // order.
  const std::vector<int64_t>& outgoing = record ? outgoing_ : kNoOutgoing;

  // The slivers of windows not about to show are the parked ones the cover is for; those about to
  // show are holed where they land.
  auto& incomingSlivers = taken.room.incoming;
  incomingSlivers.clear();
  // Places count from the front of the window list, so the smallest is the frontmost, and SIZE_MAX
  // means none. With slivers at 4, 7 and 9 and the one at 4 incoming, parkedCount is 2, parkedTop
  // 7 and sliverTop 4.
  size_t parkedCount = 0, parkedTop = SIZE_MAX, sliverTop = SIZE_MAX;
  for (const auto& s : classes.slivers) {
    sliverTop = std::min(sliverTop, s.index);
    if (const Rect* in = record ? incomingFrame(s.id) : nullptr) {
      incomingSlivers.emplace_back(&s, in);
    } else {
      ++parkedCount;
      parkedTop = std::min(parkedTop, s.index);
    }
  }
  // The cover also stands above the windows parked in this switch that leave no sliver.
  size_t goneTop = SIZE_MAX;
  if (!outgoing.empty() && !gone_.empty()) {
    std::vector<int64_t>& left = taken.room.left;
    left.clear();
    // outgoing is ascending, so left comes out ascending too, as has needs; the erase below keeps
    // that order.
    for (int64_t o : outgoing) {
      if (gone_.find(o)) left.push_back(o);
    }
    if (!left.empty()) {
      std::vector<int64_t>& sliverIDs = taken.room.ids;
      sliverIDs.clear();
      for (const auto& s : classes.slivers) sliverIDs.push_back(s.id);
      std::sort(sliverIDs.begin(), sliverIDs.end());
      std::erase_if(left, [&](int64_t n) { return has(sliverIDs, n); });
    }
    for (size_t i = 0; i < windows.size() && !left.empty(); ++i) {
      if (has(left, windows[i].id)) {
        goneTop = i;
        break;
      }
    }
  }
  // The cover goes directly above this place, so the nearer of the two counts: 7 and 5 give 5.
  // With nothing parked and nothing gone, the slivers are all incoming ones, and the frontmost of
  // them is used.
  size_t top = std::min(parkedTop, goneTop);
  if (parkedCount == 0 && goneTop == SIZE_MAX) top = sliverTop;
  if (top == SIZE_MAX) return hide(id, "no parked slivers");

  // The current windows behind the top covered one within the area: those staying are holed (and
  // raised), those leaving are holed until they are gone.
  std::vector<const CoverGeometry::Placed*> below, leavingBehind;
  for (const auto& c : classes.current) {
    // The cover is ordered directly above the window at top, so a window nearer the front stays in
    // front of it and needs no hole.
    if (c.index <= top || !c.frame.intersects(area)) continue;
    (has(outgoing, c.id) ? leavingBehind : below).push_back(&c);
  }
  // A current window that is no longer behind the cover loses its raise time and failure count, so
  // it starts afresh if it falls behind again.
  if (!sortAsked_.empty() || !sortFails_.empty()) {
    std::vector<int64_t> belowIDs;
    for (const auto* b : below) belowIDs.push_back(b->id);
    std::sort(belowIDs.begin(), belowIDs.end());
    for (const auto& c : classes.current) {
      if (has(belowIDs, c.id)) continue;
      sortAsked_.erase(c.id);
      sortFails_.erase(c.id);
    }
  }

  if (parkedCount > 0) {
    auto here = [](int64_t w) {
      return WorkspaceManager::shared().isShown(static_cast<WindowID>(w));
    };
    std::vector<Win> raise;
    for (const auto* b : below) {
      // parkedTop, not top, is the limit: with a gone window at 5 and a parked one at 8, a window
      // at 6 is holed but not raised.
      if (b->index > parkedTop && here(b->id)) raise.push_back({b->id, b->frame, b->pid});
    }
    sortForward(raise, classes.current, outgoing, index);
  }

  std::vector<const CoverGeometry::Placed*> stuck, moving;
  for (const auto* b : below) {
    auto asked = sortAsked_.find(b->id);
    // A window not asked, or asked 0.4 s ago or more, counts as stuck and its hole gets a shadow;
    // one asked more recently is holed without a shadow while its raise lands.
    if (asked == sortAsked_.end() || t - asked->second >= kRaiseLanding) {
      stuck.push_back(b);
    } else {
      moving.push_back(b);
    }
  }
  // Stuck windows come first because cut shades the first holes by count and pairs focusFlags with
  // them by position.
  std::vector<Rect> holes;
  for (const auto* b : stuck) holes.push_back(b->frame);
  for (const auto* b : moving) holes.push_back(b->frame);
  for (const auto* c : leavingBehind) {
    auto gone = goneAt(c->id);
    if (!gone || t - *gone < 0.12) holes.push_back(c->frame);
  }
  for (const auto& [s, in] : incomingSlivers) {
    if (s->index >= top && in->intersects(area)) holes.push_back(*in);
  }

  areas_[id] = area;
  // The picture is cut again only for other strips or another corner, to the last bit.
  auto shown = shown_.find(id);
  if (shown == shown_.end() || shown->second.key != strips.key ||
      !sameExact(shown->second.area, area) || !sameExact(shown->second.core, corner.core) ||
      !panel.panel->visible()) {
    CoverGeometry::Strips pair{strips.left.get(), strips.right.get(), strips.scale};
    auto picture = CoverGeometry::crop(pair, area, corner.core, D);
    if (!picture) return hide(id, "no wallpaper for this edge");
    shown_[id] = {strips.key, area, corner.core};
    double h = primaryHeight();
    if (h == 0) h = D.height();
    showPicture(panel, *picture, strips.scale, toScreen(area, h));
  }

  std::optional<WindowID> focused = focusedWindow(windows, index, classes.current);
  std::vector<Rect> local;
  for (const Rect& hole : holes) local.push_back(hole.offsetBy(-area.minX(), -area.minY()));
  std::vector<bool> focusFlags;
  for (const auto* s : stuck) focusFlags.push_back(focused && s->id == *focused);
  cut(panel, local, static_cast<int>(stuck.size()), focusFlags, isDark());

  auto own = index.find(panel.panel->number());
  int64_t p = !own || !panel.panel->visible() ? -1 : static_cast<int64_t>(*own);
  // Directly above means one place nearer the front: with top at 7 the cover belongs at 6. A
  // hidden cover gives -1, which equals the wanted place when top is 0, so visibility is tested as
  // well.
  if (p != static_cast<int64_t>(top) - 1 || !panel.panel->visible()) {
    panel.panel->orderAbove(static_cast<WindowID>(windows[top].id));
    plat::logf(kCoverLog, plat::Level::Debug,
               "park cover %u: reordered above %d (was at %d, wants %d)", static_cast<uint64_t>(id),
               windows[top].id, p, static_cast<int64_t>(top) - 1);
  }

  // A refresh runs for every frame of a switch's settling and mostly says what the last one said:
  // the text is written again only when what it shows changed.
  Covering& said = covering_[id];
  coveringRoom_.clear();
  coveringRoom_.push_back({static_cast<long long>(parkedCount), 0, 0, 0});
  coveringRoom_.push_back(rectShown(area));
  for (const Rect& hole : holes) coveringRoom_.push_back(rectShown(hole));
  if (said.text.empty() || coveringRoom_ != said.shown) {
    std::string message = "covering " + std::to_string(parkedCount) + " parked windows at " +
                          rectText(area) + ", " + std::to_string(holes.size()) + " cut out";
    for (const Rect& hole : holes) message += " (" + rectText(hole) + ")";
    said.text = std::move(message);
    std::swap(said.shown, coveringRoom_);
  }
  // Called even when the text is unchanged, since a "hidden" message may have been logged in
  // between and note compares with the last one.
  note(id, said.text);
}

// ---- Raising windows above the covers ----

void ParkCover::sortForward(const std::vector<Win>& wanted,
                            const std::vector<CoverGeometry::Placed>& current,
                            const std::vector<int64_t>& leaving, const ListIndex& index) {
  // Raises the wanted windows, together with those that must come along, in one batch on
  // sortQueue_. The bookkeeping is by window: when it was last asked (sortAsked_), how often that
  // failed (sortFails_) and until when it is set aside (cannotSort_).
  double t = plat::clock().media();
  std::erase_if(cannotSort_, [&](const auto& e) { return e.second <= t; });
  std::vector<int64_t> candidates;
  for (const Win& w : wanted) {
    if (cannotSort_.contains(w.id)) continue;
    auto asked = sortAsked_.find(w.id);
    // Within 1.5 s of a raise the window is not asked again. If it is still wanted after 0.4 s the
    // raise counts as failed, and the wait doubles with each failure: 0.5, 1, 2 s and so on up to
    // 30. f is read before the count goes up, so the first failure gives 0.5.
    if (asked != sortAsked_.end() && t - asked->second < kRaiseAgain) {
      if (t - asked->second > kRaiseLanding) {
        int f = sortFails_[w.id]++;
        double d = std::min(0.5 * std::pow(2.0, f), 30.0);
        cannotSort_[w.id] = t + d;
        plat::logf(kCoverLog, plat::Level::Default,
                   "park cover: window %d stays behind after being raised; holed, retried in "
                   "%.1fs",
                   w.id, d);
      }
      continue;
    }
    candidates.push_back(w.id);
  }
  // One batch runs at a time. Leaving before sortAsked_ is written keeps the windows eligible for
  // a later refresh.
  if (candidates.empty() || sortInFlight_) return;

  // The windows that may come along are found only now that some window is to come forward.
  Pid self = plat::apps().self().pid();
  std::vector<Win> R;
  for (const auto& c : current) {
    if (std::binary_search(leaving.begin(), leaving.end(), c.id)) continue;
    if (!WorkspaceManager::shared().isShown(static_cast<WindowID>(c.id))) continue;
    if (cannotSort_.contains(c.id) || c.pid <= 0 || c.pid == self) continue;
    if (SmartFreeze::shared().isFrozen(c.pid)) continue;
    R.push_back({c.id, c.frame, c.pid});
  }
  std::set<int64_t> inR;
  for (const Win& w : R) inR.insert(w.id);
  // The closure over the raisable windows that have a place in the list; keys are positions.
  std::vector<Rect> frames;
  // frames, positions and member run in step, and ofR leads back to R because unlisted windows are
  // skipped: if the second of three is unlisted, ofR is 0, 2.
  std::vector<int64_t> positions;
  std::vector<bool> member;
  std::vector<size_t> ofR;
  for (size_t i = 0; i < R.size(); ++i) {
    auto at = index.find(R[i].id);
    if (!at) continue;
    frames.push_back(R[i].frame);
    positions.push_back(static_cast<int64_t>(*at));
    member.push_back(std::find(candidates.begin(), candidates.end(), R[i].id) != candidates.end());
    ofR.push_back(i);
  }
  std::set<int64_t> S(candidates.begin(), candidates.end());
  for (size_t m : CoverGeometry::closeInFront(frames, positions, member)) S.insert(R[ofR[m]].id);

  std::unordered_map<int64_t, int64_t> mru;
  bool switching = t < incomingUntil_;
  if (switching) {
    const auto& history = WindowTracker::shared().windowMRU();
    for (size_t i = 0; i < history.size(); ++i) mru.emplace(history[i], static_cast<int64_t>(i));
  }
  std::vector<std::pair<std::pair<int64_t, int64_t>, Win>> L;
  for (const Win& w : R) {
    if (!S.contains(w.id)) continue;
    // The sort is descending and a raise puts its window in front, so the smallest key is raised
    // last and ends up frontmost. Keys (1,5), (0,3), (0,0) run in that order: windows found in the
    // history during a switch land in front of the others, which keep their list order.
    std::pair<int64_t, int64_t> key{1, 0};
    if (auto m = mru.find(w.id); switching && m != mru.end()) {
      key = {0, m->second};
    } else if (auto at = index.find(w.id)) {
      key = {1, static_cast<int64_t>(*at)};
    }
    L.emplace_back(key, w);
  }
  std::stable_sort(L.begin(), L.end(),
                   [](const auto& a, const auto& b) { return b.first < a.first; });
  for (const auto& [key, w] : L) sortAsked_[w.id] = t;
  // Candidates that R left out, for example because their process is frozen, are set aside for 5
  // s, so they are not tried again at each refresh.
  for (int64_t c : candidates) {
    if (!inR.contains(c)) cannotSort_[c] = t + kSetAside;
  }
  // Must leave before sortInFlight_ is set: with no batch there is no reply to clear it.
  if (L.empty()) return;
  sortInFlight_ = true;

  struct Job {
    int64_t id;
    Pid pid;
    std::optional<plat::AXElement> element;
  };
  std::vector<Job> jobs;
  for (const auto& [key, w] : L) {
    jobs.push_back({w.id, w.pid, WindowTracker::shared().element(static_cast<WindowID>(w.id))});
  }
  std::weak_ptr<bool> alive = alive_;
  sortQueue_->async([this, alive, gate = gate_, jobs] {
    // The lock is held for the whole batch, so whoever closes the gate under it waits for a batch
    // that is running, and one that starts later does nothing.
    plat::LockGuard entered(gate->lock);
    if (!gate->open) return;
    double t0 = plat::clock().media();
    std::map<Pid, std::vector<plat::AXElement>> perProcess;
    std::vector<int64_t> missing;
    for (const Job& j : jobs) {
      if (j.element) {
        plat::accessibility().perform(*j.element, plat::ax::kRaise);
        continue;
      }
      auto it = perProcess.find(j.pid);
      if (it == perProcess.end()) it = perProcess.emplace(j.pid, axWindowList(j.pid)).first;
      bool found = false;
      for (const plat::AXElement& e : it->second) {
        if (axWindowNumber(e) == static_cast<WindowID>(j.id)) {
          plat::accessibility().perform(e, plat::ax::kRaise);
          found = true;
          break;
        }
      }
      if (!found) missing.push_back(j.id);
    }
    double ms = (plat::clock().media() - t0) * 1000;
    plat::mainLoop().post(
        [this, alive, jobs, missing, ms] {
          if (auto a = alive.lock(); !a || !*a) return;
          // Cleared before the refresh below, which can then start the next batch. The missing
          // windows are set aside before it too, so that batch does not pick them again.
          sortInFlight_ = false;
          double t1 = plat::clock().media();
          for (int64_t m : missing) cannotSort_[m] = t1 + kSetAside;
          std::string list;
          std::vector<int64_t> ids;
          for (const Job& j : jobs) {
            list += (list.empty() ? "" : " ") + std::to_string(j.id);
            ids.push_back(j.id);
          }
          plat::logf(kCoverLog, plat::Level::Default,
                     "park cover: brought %d windows forward in %.1f ms (%{public}@)",
                     static_cast<int64_t>(jobs.size()), ms, list);
          if (running_) refresh();
          if (ids.size() >= 2) {
            // The raises ran from back to front, so the reversed ids are the order wanted from the
            // front. A single window has no order to check.
            std::reverse(ids.begin(), ids.end());
            checkSorted(std::move(ids));
          }
        },
        "ParkCover.sorted");
  });
}

// Looks once, 0.35 s after a batch, whether the windows landed in the given front-to-back order,
// and raises some again if not. The second raise is not checked, so windows that refuse the order
// cause no endless loop.
void ParkCover::checkSorted(std::vector<int64_t> ids) {
  std::weak_ptr<bool> alive = alive_;
  plat::mainLoop().postAfter(
      kCheckSorted,
      [this, alive, wanted = std::move(ids)] {
        if (auto a = alive.lock(); !a || !*a) return;
        std::set<int64_t> want(wanted.begin(), wanted.end());
        std::vector<int64_t> live;
        if (auto list =
                plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop)) {
          for (const plat::WinDesc& d : *list) {
            if (d.number && want.contains(*d.number)) live.push_back(*d.number);
          }
        }
        // When a wanted window is no longer on screen the counts differ; the order is then not
        // judged and nothing is raised.
        if (live.size() != wanted.size() || live == wanted) return;
        std::vector<int64_t> again = RestackCore::toRaise(live, wanted, 0);
        std::vector<plat::AXElement> elements;
        // Walked from the end, so the first of again is raised last and ends up in front of the
        // rest.
        for (auto it = again.rbegin(); it != again.rend(); ++it) {
          if (auto e = WindowTracker::shared().element(static_cast<WindowID>(*it))) {
            elements.push_back(*e);
          }
        }
        std::string liveText, againText;
        for (int64_t w : live) liveText += (liveText.empty() ? "" : " > ") + std::to_string(w);
        for (int64_t w : again) againText += (againText.empty() ? "" : " ") + std::to_string(w);
        plat::logf(kCoverLog, plat::Level::Default,
                   "park cover: landed out of order (%{public}@), raising %{public}@ again",
                   liveText, againText);
        if (elements.empty()) return;
        sortQueue_->async([gate = gate_, elements] {
          plat::LockGuard entered(gate->lock);
          if (!gate->open) return;
          for (const plat::AXElement& e : elements) {
            plat::accessibility().perform(e, plat::ax::kRaise);
          }
        });
      },
      "ParkCover.checkSorted");
}

}  // namespace vemble
