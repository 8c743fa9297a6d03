/*
 * Turns facts read beforehand into the applications a switch handles and the plan it follows.
 * decide() settles the user's hides, sorts the applications into groups, collects the windows of
 * those put away and those showing, then splits them into now and late. One working set, the pids
 * hidden by us, runs through these steps, and its changes are mirrored in the ledger. The order
 * matters: grouping must see the set as userHides left it.
 */
#include "visibility/core/LayoutCore.h"

#include <algorithm>

#include "visibility/core/ParkGeometry.h"

namespace vemble::LayoutCore {

std::vector<Pid> managed(const std::vector<RunningApp>& running,
                         const std::set<std::string>& ignored) {
  std::vector<Pid> out;
  std::string key;  // one buffer for every look-up
  for (const RunningApp& a : running) {
    if (!a.regular || a.terminated || a.frozen || !a.bundleID) continue;
    key.assign(*a.bundleID);
    if (ignored.contains(key)) continue;
    out.push_back(a.pid);
  }
  return out;
}

namespace {

// The user's hides: remembered for the workspace left, redone for the target, and an
// application hidden by the user elsewhere taken over as a hide of ours.
void userHides(const Input& in, Plan& plan, std::set<Pid>& ours) {
  if (!in.leaving || in.perDisplay) return;
  std::set<Pid> left;
  // Taken before the loop below adds to `ours`; afterwards the hides just taken over would be
  // missing here.
  for (const App& a : in.apps)
    if (a.hiddenNow && !ours.contains(a.pid)) left.insert(a.pid);
  plan.userHidLeft = std::move(left);
  for (const App& a : in.apps) {
    if (a.pinned) continue;
    if (in.userHidTarget.contains(a.pid)) {
      if (a.showsHere) {
        plan.ledger.push_back({a.pid, false});
        ours.erase(a.pid);
        plan.rehide.push_back(a.pid);
      }
    } else if (a.hiddenNow && !ours.contains(a.pid)) {
      // Being in `ours` now, a hidden application with windows that is not here is grouped as
      // putAway instead of other, and its windows are forced.
      plan.ledger.push_back({a.pid, true});
      ours.insert(a.pid);
    }
  }
}

// The window's bounds on screen; null when it is not on screen.
const Rect* boundsOf(const Input& in, WindowID id) {
  auto b = std::lower_bound(in.onScreen.begin(), in.onScreen.end(), id,
                            [](const auto& e, WindowID w) { return e.first < w; });
  return b != in.onScreen.end() && b->first == id ? &b->second : nullptr;
}

bool isParked(const Input& in, WindowID id) {
  return std::binary_search(in.parked.begin(), in.parked.end(), id);
}

bool showsOnScreen(const Input& in, WindowID id) {
  const Rect* b = boundsOf(in, id);
  return b && ParkGeometry::isMeaningfullyVisible(*b, in.displays) &&
         !ParkGeometry::isInParkZone(*b, in.displays);
}

// What may move of an application put away: windows already parked and in the park zone stay,
// unless forced.
std::optional<Moves> putAway(const Input& in, size_t index, Plan& plan, std::set<Pid>& ours) {
  const App& a = in.apps[index];
  // Read before the erase below: an application of ours that is no longer hidden still has all its
  // windows moved.
  if (in.reparkAll || ours.contains(a.pid)) plan.forced.insert(a.pid);
  const bool forced = plan.forced.contains(a.pid);
  if (!a.hiddenNow) {
    plan.ledger.push_back({a.pid, false});
    ours.erase(a.pid);
  }
  Moves m{index, {}, {}};
  if (forced) {
    m.windows = a.windows;
  } else {
    for (WindowID w : a.windows) {
      // No bounds means not on screen, so nothing to move. A parked window that has drifted out of
      // the park zone moves again.
      const Rect* b = boundsOf(in, w);
      if (b && (!isParked(in, w) || !ParkGeometry::isInParkZone(*b, in.displays)))
        m.windows.push_back(w);
    }
  }
  for (WindowID e : a.extras)
    if (showsOnScreen(in, e)) m.extras.push_back(e);
  // The ledger step and the forced mark stay in the plan even when no window moves.
  if (m.windows.empty() && m.extras.empty()) return std::nullopt;
  return m;
}

}  // namespace

Plan decide(const Input& in) {
  Plan plan;
  std::set<Pid> ours;
  for (const App& a : in.apps)
    if (a.ours) ours.insert(a.pid);
  userHides(in, plan, ours);

  for (const App& a : in.apps) {
    // Showing is tested first, so a hidden application that belongs here still shows. One hidden,
    // but not by us, and not here stays other.
    Group g = Group::other;
    if (!a.pinned && !a.axBlind && a.here)
      g = Group::showing;
    else if (!a.pinned && !a.axBlind && !a.windows.empty() &&
             (!a.hiddenNow || ours.contains(a.pid)))
      g = Group::putAway;
    plan.groups.push_back(g);
  }

  std::vector<Moves> reduced, shown;
  for (size_t i = 0; i < in.apps.size(); ++i)
    if (plan.groups[i] == Group::putAway)
      if (auto m = putAway(in, i, plan, ours)) reduced.push_back(std::move(*m));
  for (size_t i = 0; i < in.apps.size(); ++i) {
    if (plan.groups[i] != Group::showing) continue;
    const App& a = in.apps[i];
    Moves m{i, a.windows, {}};
    for (WindowID e : a.extras)
      if (isParked(in, e) || showsOnScreen(in, e)) m.extras.push_back(e);
    shown.push_back(std::move(m));
  }
  // Showing ones go first in both now and late, though they were collected last.
  for (std::vector<Moves>* list : {&shown, &reduced})
    for (Moves& m : *list) {
      const bool slow = in.slow.contains(in.apps[m.app].pid);
      // The windows must be copied before the move below empties them.
      if (slow && list == &shown) plan.slowShown.insert(m.windows.begin(), m.windows.end());
      (slow ? plan.late : plan.now).push_back(std::move(m));
    }

  // The same condition under which userHides acts: otherwise no hide is redone and every
  // application stays a candidate.
  const bool leftHides = in.leaving && !in.perDisplay;
  for (size_t i = 0; i < in.apps.size(); ++i)
    if (!leftHides || !in.userHidTarget.contains(in.apps[i].pid)) plan.focusCandidates.push_back(i);
  return plan;
}

}  // namespace vemble::LayoutCore
