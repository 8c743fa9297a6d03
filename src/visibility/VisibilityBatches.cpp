// Move batches: one application's moves of a layout, built on the main thread from the states read
// beforehand, carried out on its Accessibility queue and folded back into the records; the direct
// show of one application, the bookkeeping of an unhide, and the extra windows parked with their
// application.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Assert.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "store/Engine.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/ParkGeometry.h"
#include "visibility/core/WindowOrder.h"
#include "windows/WindowHelpers.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using visibility::kLog;
using visibility::rectText;

namespace {

// Clears before filling, so a list reused from batch to batch keeps its room.
void idsOf(const std::vector<WindowEntry>& entries, std::vector<WindowID>& out) {
  out.clear();
  for (const WindowEntry& e : entries) out.push_back(e.id);
}

// A window parked twice in the batch is listed twice: noteParksSent() and noteParksAnswered()
// count each park, and both take their windows from here.
std::vector<WindowID> idsOfParks(const WindowVisibility::MoveBatch& batch) {
  std::vector<WindowID> out;
  out.reserve(batch.park.size());
  for (const WindowVisibility::MoveBatch::Park& p : batch.park) out.push_back(p.id);
  return out;
}

// Every shown window reads minimised; the first read that fails or says no ends the test.
bool allMinimized(const std::vector<WindowEntry>& windows) {
  // An empty list passes as minimised, so show() tests for that first.
  for (const WindowEntry& w : windows) {
    auto v = plat::accessibility().copy(w.element, plat::ax::kMinimized);
    const bool* b = v.ok() ? std::get_if<bool>(&v.value) : nullptr;
    if (!b || !*b) return false;
  }
  return true;
}

// The tolerance itself still counts as equal: with 1, widths 100 and 101 agree, 100 and 101.5 do
// not.
bool differsBy(double a, double b, double tolerance) {
  return std::fabs(a - b) > tolerance;
}

}  // namespace

// Gathers the input, lets BatchCore::build() decide from it and the records, puts the new records
// into the registry and only then returns the moves. The records are therefore in place before a
// window can move, but this method does not persist them. The decision names windows by number
// only, so their elements are looked up again from the plan.
WindowVisibility::MoveBatch WindowVisibility::batch(const AppPlan& plan, const Uuid& target,
                                                    BatchCore::States states, bool unhiding,
                                                    const BatchScreens* screens) {
  // The last batch's input written over: a layout builds one batch per application.
  BatchCore::Input& in = batchSpare_.in;
  // A field of the input not assigned here would still hold the previous application's value.
  in.pid = plan.app.pid;
  in.bundleID = plan.bundleID;
  idsOf(plan.windows, in.windows);
  idsShown(plan, target, in.here);
  idsOf(plan.extras, in.extras);
  in.states = std::move(states);
  if (screens) {
    in.displays = screens->displays;
    in.visibleFrame = screens->visibleFrame;
  } else {
    in.displays = displayBounds();
    in.visibleFrame = mainVisibleFrameQuartz();
  }
  in.unhiding = unhiding;
  BatchCore::Batch decided = BatchCore::build(in, parks_.all());

  for (const BatchCore::Rescue& r : decided.rescued)
    plat::logf(kLog, plat::Level::Default,
               "rescued unrecorded parked window %{public}u to %{public}@", r.id, rectText(r.to));
  for (ParkedWindow& record : decided.records) parks_.record(std::move(record));
  // After the new records went in, so those of extra windows are tested as well.
  if (decided.dropGoneExtras) dropGoneExtras(plan.app.pid);

  // Each window's entry, sorted by window: a trackable window's before an extra one's of the
  // same number, which it overrides. Entries are numbered trackable first, then extra.
  const size_t trackable = plan.windows.size();
  auto entry = [&plan, trackable](uint32_t i) -> const WindowEntry& {
    return i < trackable ? plan.windows[i] : plan.extras[i - trackable];
  };
  std::vector<uint64_t>& keys = batchSpare_.keys;
  keys.clear();
  for (uint32_t i = 0; i < trackable + plan.extras.size(); ++i)
    keys.push_back(WindowOrder::key(entry(i).id, i));
  WindowOrder::sortByWindow(keys, batchSpare_.scratch);
  // Searches from the lowest key the window can have, which stops at its first entry. With two
  // trackable windows and one extra that shares the second one's number, entries 1 and 2 match and
  // 1, the trackable one, is taken. A number in neither list gives an empty element.
  auto elementOf = [&](WindowID id) {
    auto it = std::lower_bound(keys.begin(), keys.end(), WindowOrder::key(id, 0));
    return it != keys.end() && WindowOrder::window(*it) == id ? entry(WindowOrder::low(*it)).element
                                                              : plat::AXElement{};
  };
  MoveBatch out;
  out.gate = moveGate_;
  out.show.reserve(decided.show.size());
  for (const auto& [id, frame] : decided.show) out.show.push_back({id, elementOf(id), frame});
  out.park.reserve(decided.park.size());
  for (const auto& [id, point] : decided.park) out.park.push_back({id, elementOf(id), point});
  out.here = std::move(decided.here);
  // Copied from the list already moved into the batch, and sorted because perform() searches it by
  // halves; the batch's own list keeps its order.
  if (decided.mainCheck) {
    out.mainCheck = MoveBatch::MainCheck{plan.app.pid, out.here};
    std::sort(out.mainCheck->members.begin(), out.mainCheck->members.end());
  }
  return out;
}

// Sends the incoming windows first, then the unhide, then the parks, and reads back at the end
// where everything landed. It touches no record: the answer goes to settle(). When the gate
// refuses, the empty result holds no frames, which settle() takes as windows still parked, so
// their records stay.
WindowVisibility::MoveResult WindowVisibility::perform(const MoveBatch& batch,
                                                       const VisibilityCalls::CoverSink& covers) {
  if (batch.gate && !batch.gate->enter()) return {};
  // Leaves the gate on whichever way the method ends, after the last call to the application.
  struct Leave {
    MoveGate* gate;
    ~Leave() {
      if (gate) gate->leave();
    }
  } leave{batch.gate.get()};
  plat::Accessibility& ax = plat::accessibility();
  plat::Clock& clock = plat::clock();
  if (batch.front) {
    ax.set(*batch.front, plat::ax::kMain, true);
    if (batch.raise) ax.perform(*batch.front, plat::ax::kRaise);
  }
  {
    std::vector<plat::AXElement> elements;
    std::vector<plat::AXValue> points;
    for (const MoveBatch::Show& s : batch.show) {
      elements.push_back(s.element);
      points.emplace_back(s.frame.origin());
    }
    // The two lists run in step: the position at an index belongs to the element at that index.
    if (!elements.empty()) ax.setEach(elements, plat::ax::kPosition, points);
  }
  MoveResult result;
  if (!batch.show.empty()) result.shownAt = clock.media();
  for (const plat::AXElement& e : batch.raiseFirst) ax.perform(e, plat::ax::kRaise);

  if (batch.unhide) {
    plat::apps().unhide(batch.unhide->pid);
    // Waits until one of the windows is on screen, looking about every 2 ms and for 0.15 s at
    // most. One is enough; with no window listed, the whole time passes.
    const double until = clock.media() + 0.15;
    while (clock.media() < until) {
      bool landed = false;
      for (WindowID id : batch.here)
        if (windowIsOnScreen(id)) {
          landed = true;
          break;
        }
      if (landed) break;
      plat::dispatch().sleep(0.002);
    }
  }

  if (batch.landed) {
    // Before the wait below: a batch that both shows and parks would otherwise wait for itself
    // until the 0.1 s ran out.
    if (!batch.show.empty()) batch.landed->leave();
    if (!batch.park.empty()) {
      // Windows leave only once the incoming ones of the other applications have landed.
      batch.landed->waitUntil(clock.media() + 0.1);
      plat::dispatch().sleep(0.017);
    }
  }

  if (!batch.park.empty()) {
    // The sink hears of the windows while they are still in place, before any park position is
    // sent.
    if (covers) {
      std::vector<WindowID> ids;
      for (const MoveBatch::Park& p : batch.park) ids.push_back(p.id);
      covers(ids);
    }
    std::vector<plat::AXElement> elements;
    std::vector<plat::AXValue> points;
    for (const MoveBatch::Park& p : batch.park) {
      elements.push_back(p.element);
      points.emplace_back(p.point);
    }
    // The two times bracket the call that sends the parks.
    result.parksSentAt = clock.media();
    ax.setEach(elements, plat::ax::kPosition, points);
    result.parkedAt = clock.media();
  }

  // Looks for a main window outside the batch's members. With members 3 and 7, a main window 9 is
  // reported as elsewhere, while 7 is not. A main window that cannot be read is reported like 7,
  // and settle() then forgets the one remembered.
  if (batch.mainCheck) {
    MoveResult::Main main{batch.mainCheck->pid, std::nullopt};
    auto v = ax.copy(ax.application(batch.mainCheck->pid), plat::ax::kMainWindow);
    if (const plat::AXElement* window = v.ok() ? std::get_if<plat::AXElement>(&v.value) : nullptr)
      if (auto number = axWindowNumber(*window);
          number && !std::binary_search(batch.mainCheck->members.begin(),
                                        batch.mainCheck->members.end(), *number))
        main.elsewhere = *number;
    result.main = main;
  }

  // Where every moved window landed, read together.
  std::vector<plat::AXElement> moved;
  // Shows first, then parks, and the split below depends on it: with two shows and three parks,
  // frames 0 and 1 are the shows' and 2 to 4 the parks'.
  for (const MoveBatch::Show& s : batch.show) moved.push_back(s.element);
  for (const MoveBatch::Park& p : batch.park) moved.push_back(p.element);
  std::vector<std::optional<Rect>> landed;
  if (!moved.empty()) landed = ax.frameEach(moved);
  // Gives each moved window a slot even when fewer frames came back; an empty slot means the
  // landing is unknown.
  landed.resize(moved.size());
  for (size_t i = 0; i < batch.show.size(); ++i) {
    const MoveBatch::Show& s = batch.show[i];
    std::optional<Rect>& frame = landed[i];
    if (!frame) continue;
    // Only a wrong size is corrected here. The position is sent again after the size, and the
    // frame read once more so that settle() judges the final one. A wrong position alone is left
    // for settle() to log.
    if (differsBy(frame->width(), s.frame.width(), 1) ||
        differsBy(frame->height(), s.frame.height(), 1)) {
      ax.set(s.element, plat::ax::kSize, s.frame.size());
      ax.set(s.element, plat::ax::kPosition, s.frame.origin());
      frame = axFrame(s.element);
    }
  }
  // The parks' part is copied out before the resize below cuts it off.
  result.parked.assign(landed.begin() + static_cast<std::ptrdiff_t>(batch.show.size()),
                       landed.end());
  landed.resize(batch.show.size());
  result.shown = std::move(landed);
  return result;
}

// The list is kept sorted by window with one entry each, which this search needs.
bool WindowVisibility::parkUnderWay(WindowID wid) const {
  auto it = std::lower_bound(parksUnderWay_.begin(), parksUnderWay_.end(), wid,
                             [](const UnderWay& u, WindowID w) { return u.wid < w; });
  return it != parksUnderWay_.end() && it->wid == wid;
}

void WindowVisibility::noteParksSent(const MoveBatch& batch) {
  std::vector<WindowID> windows = idsOfParks(batch);
  noteParksSent(windows);
}

void WindowVisibility::noteParksAnswered(const MoveBatch& batch) {
  std::vector<WindowID> windows = idsOfParks(batch);
  noteParksAnswered(windows);
}

// Sorts the caller's list, then adds its parks to the counts. With 3 and 8 under way once each,
// sending 8, 5, 8 gives 3 once, 5 once and 8 three times. Counting, rather than marking, keeps a
// window under way until its last park is answered.
void WindowVisibility::noteParksSent(std::vector<WindowID>& windows) {
  if (windows.empty()) return;
  std::sort(windows.begin(), windows.end());
  // One merge of two lists sorted by window.
  std::vector<UnderWay>& merged = underWaySpare_;
  merged.clear();
  merged.reserve(parksUnderWay_.size() + windows.size());
  auto kept = parksUnderWay_.begin();
  for (auto w = windows.begin(); w != windows.end();) {
    for (; kept != parksUnderWay_.end() && kept->wid < *w; ++kept) merged.push_back(*kept);
    UnderWay u{*w, 0};
    // Carries over the parks already counted and steps past the old entry, so it is not merged a
    // second time.
    if (kept != parksUnderWay_.end() && kept->wid == *w) u.parks = (kept++)->parks;
    for (; w != windows.end() && *w == u.wid; ++w) ++u.parks;
    merged.push_back(u);
  }
  merged.insert(merged.end(), kept, parksUnderWay_.end());
  // The old list becomes the spare one, and its room serves the next merge.
  parksUnderWay_.swap(merged);
}

// Undoes noteParksSent() for the same windows; each batch sent has to be answered once, or
// parkUnderWay() stays true for its windows. Both lists are sorted, so one pass does. Of 8 counted
// three times, answering 5, 8, 8 leaves one; a window not under way is passed over.
void WindowVisibility::noteParksAnswered(std::vector<WindowID>& windows) {
  if (windows.empty()) return;
  std::sort(windows.begin(), windows.end());
  auto u = parksUnderWay_.begin();
  for (WindowID w : windows) {
    while (u != parksUnderWay_.end() && u->wid < w) ++u;
    if (u != parksUnderWay_.end() && u->wid == w) --u->parks;
  }
  std::erase_if(parksUnderWay_, [](const UnderWay& u) { return u.parks <= 0; });
}

// Folds the answer into the records. A null result means nothing is known: each shown window that
// has a record is logged as still parked and keeps it, and the parks are not looked at. Keeping
// the record is the cautious choice, as it is the window's only way back.
void WindowVisibility::settle(const MoveBatch& batch, const MoveResult* result,
                              const std::vector<Rect>* layoutDisplays) {
  if (result && result->main) {
    // A main window outside the batch is remembered; otherwise an earlier memory is dropped, so
    // that it does not outlive its switch.
    if (result->main->elsewhere)
      parks_.setMain(result->main->pid, *result->main->elsewhere);
    else
      parks_.forgetMain(result->main->pid);
  }
  // Read once for the whole batch, or the whole layout: a thousand windows would read the
  // displays a thousand times.
  std::vector<Rect> read;
  if (!layoutDisplays) read = displayBounds();
  const std::vector<Rect>& displays = layoutDisplays ? *layoutDisplays : read;
  for (size_t i = 0; i < batch.show.size(); ++i) {
    const MoveBatch::Show& s = batch.show[i];
    const ParkedWindow* record = parks_.find(s.id);
    if (!record) continue;  // a rescued window has nothing to settle
    std::optional<Rect> got;
    if (result && i < result->shown.size()) got = result->shown[i];
    // Having left the park zone is what ends the record, not reaching the exact frame: a window
    // that landed elsewhere is logged and still counts as shown.
    if (got && !ParkGeometry::isInParkZone(*got, displays)) {
      if (differsBy(got->x, s.frame.x, 1) || differsBy(got->y, s.frame.y, 1))
        plat::logf(kLog, plat::Level::Info,
                   "unpark: window %{public}u wanted %{public}@, got %{public}@", s.id,
                   rectText(s.frame), rectText(*got));
      // The title is not read past this point, since the erase hands the record's entry back for
      // reuse. What is noted as shown is the frame wanted, not the one reached.
      parks_.erase(s.id);
      parks_.forgetReparks(s.id);
      noteShownLately(s.id, s.element, s.frame);
    } else {
      plat::logf(kLog, plat::Level::Error,
                 "unpark: window %{public}u (%{public}@) is still parked; keeping its record", s.id,
                 record->title);
    }
  }
  if (!result) return;
  for (size_t i = 0; i < batch.park.size() && i < result->parked.size(); ++i) {
    const MoveBatch::Park& p = batch.park[i];
    const std::optional<Rect>& landed = result->parked[i];
    // A landing that could not be read is not reported as a failure. The record stays in either
    // case.
    if (!landed || ParkGeometry::isInParkZone(*landed, displays)) continue;
    const ParkedWindow* record = parks_.find(p.id);
    plat::logf(kLog, plat::Level::Error,
               "park: window %{public}u (%{public}@) did not leave the screen, now at %{public}@",
               p.id, !record ? std::string("?") : record->title, rectText(*landed));
  }
}

void WindowVisibility::noteShownLately(WindowID wid, const plat::AXElement& element,
                                       const Rect& frame) {
  // One entry per window: a later show replaces the element, the frame and the time of the earlier
  // one.
  ShownLately shown{element, frame, plat::clock().media()};
  if (ShownLately* held = shownLately_.find(wid))
    *held = std::move(shown);
  else
    shownLately_.insert(wid, std::move(shown));
}

// Puts the application's windows back directly, then unhides it if this side had hidden it. True
// when an unhide was sent or there were windows to show, even if some of those wait for their park
// first.
bool WindowVisibility::show(const AppPlan& plan, const Uuid& target) {
  if (isPinned(plan.bundleID)) return false;
  const Pid pid = plan.app.pid;
  // Without readable windows there is nothing to put back, so the unhide is all that can be done,
  // and only for an application without an owner or one shown in the target.
  if (plan.axBlind) {
    if (!WorkspaceManager::shared().owner(plan.bundleID) || axBlindShows(plan.bundleID, target))
      if (noteUnhide(plan.app)) {
        plat::apps().unhide(pid);
        return true;
      }
    return false;
  }
  std::vector<WindowEntry> shown = windowsShown(plan, target);
  // A window whose park waits on the queue has not moved yet: put back from where it is, its
  // record would go and the park would then leave it parked with nothing to bring it back.
  bool afterPark = false;
  auto putBack = [&](const WindowEntry& w) {
    if (parkUnderWay(w.id))
      afterPark = true;
    else
      unpark(w.id, w.element);
  };
  for (const WindowEntry& w : shown) putBack(w);
  // Extra windows come back only along with a shown window that is not minimised.
  if (!shown.empty() && !allMinimized(shown)) {
    for (const WindowEntry& e : plan.extras)
      if (parks_.contains(e.id)) putBack(e);
    dropGoneExtras(pid);
  }
  if (afterPark) refreshAfterQueue(pid);
  // The application has windows but none for the target, so it is not unhidden. One without any
  // trackable window goes on to the unhide.
  if (shown.empty() && !plan.windows.empty()) return false;
  if (!noteUnhide(plan.app)) return !shown.empty();
  plat::apps().unhide(pid);
  return true;
}

void WindowVisibility::refreshAfterQueue(Pid pid) {
  // The park's answer reaches the main queue before this one does.
  axQueue(pid)->async([pid, alive = weak()] {
    plat::mainLoop().post(
        [pid, alive] {
          // The object may be gone by the time the main queue gets here, so its life is checked
          // before anything else.
          auto a = alive.lock();
          if (!a || !*a) return;
          // Looked up afresh by pid, as the application may have quit while the job waited.
          auto app = plat::apps().byPid(pid);
          if (app && !app->terminated) WindowVisibility::shared().refresh(*app);
        },
        "refresh after park");
  });
}

// Tells whether the application was hidden or is being unhidden according to the ledger; false
// leaves everything as it was. The caller sends the unhide itself, after this returned true.
bool WindowVisibility::noteUnhide(const plat::AppInfo& app) {
  std::string bundleID;
  if (std::optional<std::string> hid = ledger_.takeHidden(app.pid)) {
    bundleID = std::move(*hid);
  } else if (auto u = ledger_.unhiding().find(app.pid); u != ledger_.unhiding().end()) {
    // Copied out, because noteUnhiding() below writes to the ledger this iterator points into.
    bundleID = u->second;
  } else {
    return false;
  }
  // Resumed here, so that it happens before the caller's unhide is sent.
  PauseCalls::resume(app.pid, "unhiding it");
  ledger_.noteUnhiding(app.pid, bundleID);
  scheduleUnhideCheck();
  return true;
}

// Parks the sheets and panels of an application. One without a record needs to be visible and gets
// its record first; one with a record is sent again unless it is already out of sight in the park
// zone.
void WindowVisibility::parkExtras(const AppPlan& plan) {
  plat::Accessibility& ax = plat::accessibility();
  for (const WindowEntry& w : plan.extras) {
    const ParkedWindow* record = parks_.find(w.id);
    if (!record && !windowIsOnScreen(w.id)) continue;
    // Tested for each window, so that a stop or a restore ends the walk before the next record or
    // move.
    if (!Engine::running() || restoring_) return;
    if (axBool(w.element, plat::ax::kMinimized) || axBool(w.element, plat::ax::kFullScreen))
      continue;
    std::optional<Rect> frame = axFrame(w.element);
    if (record) {
      if (frame && !isMeaningfullyVisible(*frame) && isInParkZone(*frame)) continue;
    } else {
      if (!frame || !isMeaningfullyVisible(*frame)) continue;
      // A window found in the park zone without a record has no usable frame of its own to go back
      // to, so it gets one centred on the main screen.
      Rect restore = isInParkZone(*frame)
                         ? ParkGeometry::centredFrame(*frame, mainVisibleFrameQuartz())
                         : *frame;
      parks_.record(ParkedWindow{w.id, plan.app.pid, plan.bundleID,
                                 axString(w.element, plat::ax::kTitle).value_or(""), restore,
                                 true});
      // Persisted before the move: should the process end in between, the way back is already
      // written.
      persist();
      record = parks_.find(w.id);
    }
    VEMBLE_ASSERT(record && record->windowID == w.id);  // written ahead
    // Worked out from the recorded frame, not from where the window is now, which may be a park
    // position already.
    Point point = ParkGeometry::parkPoint(record->frame, plan.bundleID, displayBounds());
    ax.set(w.element, plat::ax::kPosition, point);
    // A frame that cannot be read back is not logged, and the record stays whatever the outcome.
    if (auto back = axFrame(w.element); back && !isInParkZone(*back))
      plat::logf(kLog, plat::Level::Error,
                 "park: window %{public}u (%{public}@) did not leave the screen, now at %{public}@",
                 w.id, plan.bundleID, rectText(*back));
  }
}

// Drops the records of this application's extra windows that the system no longer describes or
// gives no bounds for. The registry notes the removals for the next write; nothing is persisted
// here.
void WindowVisibility::dropGoneExtras(Pid pid) {
  if (!parks_.hasExtras()) return;
  parks_.eraseIf([pid](const ParkedWindow& r) {
    if (r.pid != pid || r.extra != true) return false;
    auto desc = windowDescription(r.windowID);
    return !desc || !desc->bounds;
  });
}

}  // namespace vemble
