/*
 * Works out one application's moves for a layout without carrying any of them out. Windows that
 * belong in the target get a frame to return to, the others get a park point, and a window without
 * a record gets one in the result before its park is listed. The lookups see both the records
 * passed in and those made during the same run. The remaining windows of the application follow
 * last, since their direction depends on whether anything is here. A separate limiter bounds how
 * often a window may be parked again.
 */
#include "visibility/core/BatchCore.h"

#include <algorithm>
#include <cstdint>

#include "visibility/core/ParkGeometry.h"

namespace vemble::BatchCore {

namespace {

constexpr double kReparkWindow = 2.0;
constexpr size_t kReparkLimit = 5;

}  // namespace

const WindowState* stateOf(const States& states, WindowID wid) {
  // The binary search relies on the states being sorted by window. The pointer returned points
  // into `states`, so it holds only while that list is unchanged.
  auto it = std::lower_bound(states.begin(), states.end(), wid,
                             [](const auto& s, WindowID w) { return s.first < w; });
  return it != states.end() && it->first == wid ? &it->second : nullptr;
}

Batch build(const Input& in, RecoveryRecord::ParkedView parked) {
  using RecoveryRecord::ParkedWindow;
  Batch out;
  // Records written by this batch, sorted by window: where each sits in out.records. A window is
  // written at most once, and only when it has no record. Plain pairs, moved as bytes.
  struct Written {
    WindowID id;
    uint32_t at;
  };
  std::vector<Written> written;
  auto writtenAt = [&](WindowID id) {
    return std::lower_bound(written.begin(), written.end(), id,
                            [](const Written& w, WindowID wid) { return w.id < wid; });
  };
  auto record = [&](WindowID id) -> const ParkedWindow* {
    if (auto it = writtenAt(id); it != written.end() && it->id == id) return &out.records[it->at];
    return parked.find(id);
  };
  auto state = [&](WindowID id) { return stateOf(in.states, id); };
  auto visible = [&](const Rect& f) { return ParkGeometry::isMeaningfullyVisible(f, in.displays); };
  auto inZone = [&](const Rect& f) { return ParkGeometry::isInParkZone(f, in.displays); };
  auto centred = [&](const Rect& f) { return ParkGeometry::centredFrame(f, in.visibleFrame); };
  // A saved frame that the current displays no longer make reachable is replaced by a centred one.
  auto backTo = [&](const Rect& saved) {
    return ParkGeometry::isReachable(saved, in.displays) ? saved : centred(saved);
  };
  auto write = [&](WindowID id, const WindowState& s, Rect frame,
                   std::optional<bool> extra) -> const ParkedWindow* {
    // The index is taken before the record is appended, so it is that record's own place. Indexes
    // stay right when `records` grows past its reserved room, as extras can make it do; pointers
    // would not.
    written.insert(writtenAt(id), {id, static_cast<uint32_t>(out.records.size())});
    return &out.records.emplace_back(ParkedWindow{id, in.pid, in.bundleID, s.title, frame, extra});
  };
  // Already parked and may stay so: its frame sits in the park zone. `shows`: whether the frame
  // is meaningfully visible, when already asked.
  auto alreadyParked = [&](const WindowState& s, std::optional<bool> shows = std::nullopt) {
    return !in.unhiding && s.frame && !(shows ? *shows : visible(*s.frame)) && inZone(*s.frame);
  };
  // The park point comes from the recorded frame, not from where the window is now.
  auto parkAt = [&](WindowID id, const ParkedWindow& r) {
    out.park.emplace_back(id, ParkGeometry::parkPoint(r.frame, in.bundleID, in.displays));
  };

  out.here = in.here;
  std::vector<WindowID> hereSorted = in.here;
  std::sort(hereSorted.begin(), hereSorted.end());
  std::vector<WindowID> elsewhere;
  elsewhere.reserve(in.windows.size());
  for (WindowID id : in.windows)
    if (!std::binary_search(hereSorted.begin(), hereSorted.end(), id)) elsewhere.push_back(id);
  out.records.reserve(elsewhere.size());
  written.reserve(elsewhere.size());

  for (WindowID id : in.here) {
    if (const ParkedWindow* r = record(id)) {
      out.show.emplace_back(id, backTo(r->frame));
      continue;
    }
    const WindowState* s = state(id);
    // Without a record, only a window stuck in the park zone is moved; one that is visible or
    // could not be read stays as it is.
    if (!s || !s->frame || visible(*s->frame) || !inZone(*s->frame)) continue;
    Rect to = centred(*s->frame);
    out.show.emplace_back(id, to);
    out.rescued.push_back({id, to});
  }

  for (WindowID id : elsewhere) {
    const WindowState* s = state(id);
    if (!s || s->minimized || s->fullScreen) continue;
    const ParkedWindow* r = record(id);
    std::optional<bool> shows;
    if (!r) {
      if (!s->frame) continue;
      shows = visible(*s->frame);
      // A window already in the park zone has no useful frame to save. Recording the centred one
      // keeps a later return from putting it back in the corner.
      Rect frame = !*shows && inZone(*s->frame) ? centred(*s->frame) : *s->frame;
      r = write(id, *s, frame, std::nullopt);
    }
    if (alreadyParked(*s, shows)) continue;
    parkAt(id, *r);
  }

  bool nothingHere =
      in.here.empty() || std::all_of(in.here.begin(), in.here.end(), [&](WindowID id) {
        // An unread window counts as here, so the extras are parked only when every here window is
        // known to be minimized, or there are none.
        const WindowState* s = state(id);
        return s && s->minimized;
      });
  if (nothingHere) {
    for (WindowID id : in.extras) {
      const WindowState* s = state(id);
      if (!s || s->minimized || s->fullScreen) continue;
      const ParkedWindow* r = record(id);
      std::optional<bool> shows;
      if (!r) {
        // Unlike the windows above, an extra without a record is taken only while it is visible.
        if (!s->frame || !visible(*s->frame)) continue;
        shows = true;
        r = write(id, *s, *s->frame, true);
      }
      if (alreadyParked(*s, shows)) continue;
      parkAt(id, *r);
    }
  } else {
    for (WindowID id : in.extras)
      if (const ParkedWindow* r = record(id)) out.show.emplace_back(id, backTo(r->frame));
    out.dropGoneExtras = true;
  }

  out.mainCheck = !in.here.empty() && !elsewhere.empty();
  return out;
}

std::optional<std::vector<double>> admitRepark(const std::vector<double>& times, double now) {
  std::vector<double> kept;
  for (double t : times)
    if (now - t < kReparkWindow) kept.push_back(t);
  if (kept.size() >= kReparkLimit) return std::nullopt;
  kept.push_back(now);
  return kept;
}

}  // namespace vemble::BatchCore
