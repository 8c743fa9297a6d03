// The application table's focus: the frontmost application and the activation order, each
// application's key and main window, and hides and unhides.

#include <algorithm>

#include "platform/sim/AppTable.h"
#include "platform/sim/JournalText.h"

namespace vemble::plat::sim {

// Puts the application in front, settles its key and main window and posts the activation events.
// Calling it for the application already in front still refocuses and raises, but posts no
// activation events.
void AppTable::makeFrontmost(Pid pid, Bring bring, WindowID key, bool keyAlsoMain) {
  SimApp* a = findMutable(pid);
  if (!a) return;
  Pid prev = frontmost_;
  // Unhidden before the activation events, so DidUnhide is posted ahead of DidActivate.
  if (a->hidden) applyUnhide(pid, "activated");
  frontmost_ = pid;
  std::erase(activationOrder_, pid);
  activationOrder_.insert(activationOrder_.begin(), pid);
  if (key) {
    setKey(pid, key, keyAlsoMain);
  } else {
    refocus(pid);
  }
  if (bring == Bring::MainAndKey) {
    // Main goes up first so that the key window ends above it; when both are the same window it is
    // raised once.
    if (a->main && a->main != a->key) windows_.raise(a->main);
    if (a->key) windows_.raise(a->key);
  }
  if (prev == pid) return;
  ctx_.record("desktop", "frontmost", pidText(pid));
  // No record is found when frontmost_ was 0, as after end, which has already posted the
  // deactivation itself.
  if (const SimApp* p = find(prev)) {
    events_.post(WsEvent::DidDeactivate, ref(*p));
    if (prev == ctx_.selfPid()) {
      putAwaySink();
      events_.post(AppEvent::ResignedActive);
    }
  }
  events_.post(WsEvent::DidActivate, ref(*a));
  if (pid == ctx_.selfPid()) events_.post(AppEvent::BecameActive);
}

void AppTable::handFrontAway(Pid leaving) {
  // makeFrontmost reorders activationOrder_ and so invalidates this iteration; the loop must
  // return right after the call.
  for (Pid p : activationOrder_) {
    const SimApp* a = find(p);
    if (p == leaving || !a || a->hidden || a->policy != Policy::Regular) continue;
    makeFrontmost(p, Bring::MainAndKey);
    return;
  }
  // Reached when no visible regular application is left. end sets frontmost_ to 0 before calling,
  // so this branch serves hides and does not deactivate an ended application twice.
  if (frontmost_ == leaving) {
    frontmost_ = 0;
    if (const SimApp* a = find(leaving)) events_.post(WsEvent::DidDeactivate, ref(*a));
    if (leaving == ctx_.selfPid()) {
      putAwaySink();
      events_.post(AppEvent::ResignedActive);
    }
  }
}

// Gives the program's own application a transparent 1 by 1 window as key and main, reusing the
// existing one, and returns its number, or 0 when the program has no record.
WindowID AppTable::showFocusSink() {
  const Pid self = ctx_.selfPid();
  if (!find(self)) return 0;
  // sink_ can outlast its window, for example when end destroys the application's windows, so the
  // number is checked against the stack too.
  if (!sink_ || !windows_.find(sink_)) {
    WindowSpec spec;
    spec.title = "";
    spec.frame = {0, 0, 1, 1};
    spec.alpha = 0;
    spec.closeButton = spec.minimizeButton = false;
    spec.axListed = false;
    spec.focus = false;
    spec.allSpaces = true;
    sink_ = windows_.open(self, std::move(spec));
  }
  windows_.raise(sink_);
  setKey(self, sink_, true);
  return sink_;
}

void AppTable::putAwaySink() {
  if (!sink_) return;
  WindowID out = sink_;
  // Cleared before the destroy, so anything that calls back into this table meanwhile sees no
  // sink.
  sink_ = 0;
  windows_.destroy(out, false, true);
}

void AppTable::activate(Pid pid) {
  ctx_.check();
  need(pid, "activate");
  ctx_.record("desktop", "activate", pidText(pid));
  makeFrontmost(pid, Bring::MainAndKey);
}

void AppTable::setKey(Pid pid, WindowID key, bool alsoMain) {
  SimApp* a = findMutable(pid);
  if (!a) return;
  WindowID old = a->key;
  a->key = key;
  if (alsoMain && key) a->main = key;
  // Observers hear about a change to another window, not about a key being cleared or set again.
  if (!key || key == old) return;
  const SimWindow* w = windows_.find(key);
  if (w && windows_.reported(*w)) ax_.notify(pid, w->element, ax::kFocusedWindowChanged, true);
}

// Keeps the main and key window while they exist, belong to the application and are not minimized.
// If main 12 is minimized and key 15 is open, main is replaced and 15 stays key.
void AppTable::refocus(Pid pid) {
  SimApp* a = findMutable(pid);
  if (!a) return;
  auto valid = [&](WindowID id) {
    const SimWindow* w = windows_.find(id);
    return w && w->owner == pid && !w->minimized;
  };
  if (!valid(a->main)) a->main = windows_.focusCandidate(pid);
  if (!valid(a->key)) setKey(pid, a->main ? a->main : windows_.focusCandidate(pid), false);
}

// Writes the fields directly and not through setKey: the window is the same under a new number, so
// no focus change is announced.
void AppTable::windowRenumbered(Pid owner, WindowID from, WindowID to) {
  SimApp* a = findMutable(owner);
  if (!a) return;
  if (a->main == from) a->main = to;
  if (a->key == from) a->key = to;
}

// ---- Hides ----

void AppTable::applyHide(Pid pid, const char* by) {
  SimApp* a = findMutable(pid);
  if (!a || a->hidden) return;
  a->hidden = true;
  ctx_.record("desktop", "hidden", pidText(pid) + " by=" + by);
  events_.post(WsEvent::DidHide, ref(*a));
  // Comes after DidHide, so the deactivation that follows from the hide is posted second.
  if (frontmost_ == pid) handFrontAway(pid);
}

void AppTable::applyUnhide(Pid pid, const char* by) {
  SimApp* a = findMutable(pid);
  if (!a || !a->hidden) return;
  a->hidden = false;
  // The application counts as unhidden at once, while this time lies its profile's onScreenDelay
  // ahead.
  a->onScreenAt = ctx_.nowPlus(a->profile.onScreenDelay);
  ctx_.record("desktop", "unhidden", pidText(pid) + " by=" + by);
  events_.post(WsEvent::DidUnhide, ref(*a));
}

void AppTable::hide(Pid pid) {
  ctx_.check();
  need(pid, "hide");
  applyHide(pid, "user");
}

void AppTable::unhide(Pid pid) {
  ctx_.check();
  need(pid, "unhide");
  applyUnhide(pid, "user");
}

}  // namespace vemble::plat::sim
