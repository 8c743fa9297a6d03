// The window stack's changes to single windows: frames and the applications' answers to moves,
// pull backs, minimising, full screen, titles, buttons, Accessibility listing and Spaces.

#include "platform/sim/AppTable.h"
#include "platform/sim/JournalText.h"
#include "platform/sim/WindowStack.h"

namespace vemble::plat::sim {

// The record is updated before anything is announced, so whoever reacts to the notification reads
// the new frame. Position and size are compared apart: going from {100, 100, 800, 600} to {120,
// 100, 900, 600} reports a move and then a resize, while an equal frame reports nothing.
void WindowStack::changeFrame(SimWindow& w, Rect frame) {
  Rect old = w.frame;
  if (old == frame) return;
  w.frame = frame;
  // Kept up to date even for windows that Accessibility does not report. A frame that shows too
  // little leaves the earlier value standing, which is what a pull back returns to.
  if (layout_.showsMoreThan3(frame)) w.lastShown = frame;
  if (!reported(w)) return;
  if (old.x != frame.x || old.y != frame.y) ax_.notify(w.owner, w.element, ax::kWindowMoved, false);
  if (old.w != frame.w || old.h != frame.h)
    ax_.notify(w.owner, w.element, ax::kWindowResized, false);
}

// A scripted move skips the owner's profile, the clamp and the pull back, all of which belong to
// moveByApp. It is journaled even when the window is already at that origin.
void WindowStack::move(WindowID id, Point origin) {
  ctx_.check();
  SimWindow& w = needMutable(id, "moveWindow");
  ctx_.record("desktop", "move", pidText(w.owner) + " " + winText(id) + " " + pointText(origin));
  changeFrame(w, {origin.x, origin.y, w.frame.w, w.frame.h});
}

void WindowStack::resize(WindowID id, Size size) {
  ctx_.check();
  SimWindow& w = needMutable(id, "resizeWindow");
  ctx_.record("desktop", "resize", pidText(w.owner) + " " + winText(id) + " " + sizeText(size));
  changeFrame(w, {w.frame.x, w.frame.y, size.w, size.h});
}

void WindowStack::setFrame(WindowID id, Rect frame) {
  ctx_.check();
  SimWindow& w = needMutable(id, "setWindowFrame");
  ctx_.record("desktop", "frame", pidText(w.owner) + " " + winText(id) + " " + rectText(frame));
  changeFrame(w, frame);
}

// The id must name a window in the stack, since the lookup is used without a null check. A refusal
// leaves the frame as it was and returns nothing to the caller. The profile's growth is added to
// the current size, so with resizeOnMove {0, 10} an 800 × 600 window asks for 800 × 610, and the
// next move starts from whatever size resulted.
void WindowStack::moveByApp(WindowID id, Point origin) {
  SimWindow& w = *findMutable(id);
  const SimApp* a = apps_.find(w.owner);
  if (!a || a->profile.refusesMoves || w.fullScreen) return;
  Rect f{origin.x, origin.y, w.frame.w + a->profile.resizeOnMove.w,
         w.frame.h + a->profile.resizeOnMove.h};
  // Clamping comes after the growth, so that the layout judges the frame the window will really
  // get.
  if (!a->profile.noClamp) f = layout_.clamp(f);
  changeFrame(w, f);
  // Has to follow changeFrame, because it decides from the new frame and the updated lastShown.
  schedulePullBack(w);
}

void WindowStack::resizeByApp(WindowID id, Size size) {
  SimWindow& w = *findMutable(id);
  if (w.fullScreen) return;
  changeFrame(w, {w.frame.x, w.frame.y, size.w, size.h});
}

// Arranges a later return to lastShown. The delayed work holds a weak reference to the
// Accessibility element instead of the SimWindow, which may be gone by then, or its number, which
// renumberAll may have changed.
void WindowStack::schedulePullBack(SimWindow& w) {
  const SimApp* a = apps_.find(w.owner);
  if (!a || !a->profile.pullsBackAfter || !w.lastShown || layout_.showsMoreThan3(w.frame)) return;
  std::weak_ptr<AXNode> node = w.element;
  Pid pid = w.owner;
  auto findBack = [this, node]() -> SimWindow* {
    auto n = node.lock();
    if (!n || n->destroyed) return nullptr;
    SimWindow* found = findMutable(n->window);
    // The window must still carry this very element. After mergeTab it has a new one, so a pull
    // back scheduled earlier finds nothing and lapses.
    return found && found->element == n ? found : nullptr;
  };
  ctx_.after(
      *a->profile.pullsBackAfter,
      [this, pid, findBack] {
        // The window is looked up inside this inner callback, at the moment the work really runs,
        // and not when the delay ends.
        apps_.whenRunning(pid, [this, findBack] {
          SimWindow* back = findBack();
          // Checked again because the window may have been moved back into view since the pull
          // back was scheduled.
          if (!back || !back->lastShown || layout_.showsMoreThan3(back->frame)) return;
          ctx_.record("desktop", "pullBack",
                      pidText(back->owner) + " " + winText(back->number) + " " +
                          rectText(*back->lastShown));
          changeFrame(*back, *back->lastShown);
        });
      },
      "pull back");
}

void WindowStack::retitle(WindowID id, std::string title) {
  ctx_.check();
  SimWindow& w = needMutable(id, "retitle");
  ctx_.record("desktop", "retitle", pidText(w.owner) + " " + winText(id) + " \"" + title + "\"");
  // An unchanged title is journaled but not announced.
  if (w.title == title) return;
  w.title = std::move(title);
  if (reported(w)) ax_.notify(w.owner, w.element, ax::kTitleChanged, false);
}

// Shared by scripted changes and the application's own. The flag changes before refocus or raise
// is called, so both work with the new state. Asking for the state the window already has does
// nothing, not even a raise.
void WindowStack::setMinimised(WindowID id, bool on) {
  SimWindow& w = *findMutable(id);
  if (w.minimized == on) return;
  Pid owner = w.owner;
  w.minimized = on;
  bool hasApp = apps_.find(owner) != nullptr;
  bool notify = reported(w);
  if (on) {
    if (notify) ax_.notify(owner, w.element, "AXWindowMiniaturized", false);
    if (hasApp) apps_.refocus(owner);
  } else {
    raise(id);
    if (notify) ax_.notify(owner, w.element, "AXWindowDeminiaturized", false);
    // Only the frontmost application makes the restored window key directly; one in the background
    // just chooses its focus again.
    if (hasApp && owner == apps_.frontmost())
      apps_.setKey(owner, id, true);
    else if (hasApp)
      apps_.refocus(owner);
  }
}

void WindowStack::minimise(WindowID id) {
  ctx_.check();
  const SimWindow& w = need(id, "minimise");
  ctx_.record("desktop", "minimise", pidText(w.owner) + " " + winText(id));
  setMinimised(id, true);
}

void WindowStack::unminimise(WindowID id) {
  ctx_.check();
  const SimWindow& w = need(id, "unminimise");
  ctx_.record("desktop", "unminimise", pidText(w.owner) + " " + winText(id));
  setMinimised(id, false);
}

// Entering saves the frame and the new Space in the record, and leaving uses both to undo the
// change. Frames are set through changeFrame because moveByApp and resizeByApp ignore a
// full-screen window.
void WindowStack::applyFullScreen(WindowID id, bool on) {
  SimWindow& w = *findMutable(id);
  if (w.fullScreen == on) return;
  if (on) {
    const auto* d = layout_.find(layout_.displayOf(w.frame));
    // Without a display for the frame the window stays exactly as it was, since nothing has been
    // changed yet.
    if (!d) return;
    Rect bounds = d->spec.bounds;
    SpaceID s = layout_.enterFullScreen(d->spec.id);
    w.beforeFullScreen = w.frame;
    w.fullScreenSpace = s;
    w.spaces = {s};
    w.allSpaces = false;
    w.fullScreen = true;
    changeFrame(w, bounds);
    events_.post(WsEvent::ActiveSpaceChanged, std::nullopt);
    return;
  }
  DisplayLayout::FullScreenExit exit = layout_.leaveFullScreen(w.fullScreenSpace);
  w.fullScreen = false;
  w.fullScreenSpace = 0;
  // A zero Space from the layout means there is none to return to, and the window is left with an
  // empty list.
  w.spaces = exit.back ? std::vector<SpaceID>{exit.back} : std::vector<SpaceID>{};
  if (w.beforeFullScreen) changeFrame(w, *w.beforeFullScreen);
  // Entering always posts this change, but leaving posts it only if the full-screen Space was the
  // active one.
  if (exit.wasActive) events_.post(WsEvent::ActiveSpaceChanged, std::nullopt);
}

void WindowStack::setFullScreen(WindowID id, bool on) {
  ctx_.check();
  const SimWindow& w = need(id, "setFullScreen");
  ctx_.record("desktop", "fullScreen",
              pidText(w.owner) + " " + winText(id) + (on ? " on" : " off"));
  applyFullScreen(id, on);
}

void WindowStack::setSubrole(WindowID id, std::string subrole) {
  ctx_.check();
  needMutable(id, "setSubrole").subrole = subrole;
  ctx_.record("desktop", "subrole", winText(id) + " " + subrole);
}

void WindowStack::setAXListed(WindowID id, bool listed) {
  ctx_.check();
  SimWindow& w = needMutable(id, "setAXListed");
  ctx_.record("desktop", "axListed", winText(id) + (listed ? " listed" : " unlisted"));
  if (w.axListed == listed) return;
  // Set before reported is asked, since that is false for an unlisted window and the return would
  // go unannounced.
  w.axListed = listed;
  // Dropping out of the list goes unannounced; coming back is announced as a new window.
  if (listed && reported(w)) ax_.notify(w.owner, w.element, ax::kWindowCreated, true);
}

void WindowStack::setCloseButton(WindowID id, bool present, bool enabled) {
  ctx_.check();
  SimWindow& w = needMutable(id, "setCloseButton");
  w.hasCloseButton = present;
  w.closeEnabled = enabled;
  ctx_.record(
      "desktop", "closeButton",
      winText(id) + (present ? " present" : " absent") + (enabled ? " enabled" : " disabled"));
}

// Each field receives its new element before the old one is destroyed, so the window is never left
// pointing at a destroyed element. The window number carries over to the new elements.
void WindowStack::replaceElements(SimWindow& w, bool announceNew) {
  bool notify = reported(w);
  for (auto* n : {&w.element, &w.closeButtonElement, &w.minimizeButtonElement}) {
    auto old = *n;
    *n = ax_.newNode(old->kind, w.owner, w.number);
    ax_.destroy(old, notify);
  }
  if (notify && announceNew) ax_.notify(w.owner, w.element, ax::kWindowCreated, true);
}

void WindowStack::mergeTab(WindowID id, bool announce) {
  ctx_.check();
  SimWindow& w = needMutable(id, "mergeTab");
  ctx_.record("desktop", "mergeTab", pidText(w.owner) + " " + winText(id));
  replaceElements(w, announce);
}

// An explicit list ends membership of all Spaces; otherwise the flag would outweigh the list.
void WindowStack::setSpaces(WindowID id, std::vector<SpaceID> spaces) {
  ctx_.check();
  SimWindow& w = needMutable(id, "setWindowSpaces");
  w.spaces = std::move(spaces);
  w.allSpaces = false;
  ctx_.record("desktop", "windowSpaces", winText(id));
}

// The window's own list is left untouched, so switching the flag off puts that list back in force.
void WindowStack::setOnAllSpaces(WindowID id, bool all) {
  ctx_.check();
  needMutable(id, "setWindowOnAllSpaces").allSpaces = all;
  ctx_.record("desktop", "windowSpaces", winText(id) + (all ? " all" : " own"));
}

}  // namespace vemble::plat::sim
