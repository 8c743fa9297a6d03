// The window stack's records and z-order: reading it, opening, closing and raising windows, the
// system's own windows, what a display change does to windows, and renumbering on wake.

#include "platform/sim/WindowStack.h"

#include <algorithm>

#include "platform/sim/AppTable.h"
#include "platform/sim/JournalText.h"

namespace vemble::plat::sim {

WindowStack::WindowStack(DesktopContext& ctx, DisplayLayout& layout, AXTree& ax,
                         DesktopEvents& events, AppTable& apps)
    : ctx_(ctx), layout_(layout), ax_(ax), events_(events), apps_(apps) {}

// ---- Reading ----

const SimWindow* WindowStack::find(WindowID id) const {
  // byNumber_ grows only as far as the highest number kept below kIndexed, and its gaps hold null.
  // A smaller number beyond its end was therefore never kept, and only numbers from kIndexed up
  // need the table lookup.
  if (id < byNumber_.size()) return byNumber_[id];
  if (id < kIndexed) return nullptr;
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

SimWindow* WindowStack::findMutable(WindowID id) {
  return const_cast<SimWindow*>(find(id));
}

const SimWindow& WindowStack::need(WindowID id, const char* verb) const {
  const SimWindow* w = find(id);
  // The dereference below relies on fault not returning.
  if (!w) ctx_.fault(std::string(verb) + ": no window " + std::to_string(id));
  return *w;
}

SimWindow& WindowStack::needMutable(WindowID id, const char* verb) {
  need(id, verb);
  return *findMutable(id);
}

std::vector<WindowID> WindowStack::windowsOf(Pid pid) const {
  std::vector<WindowID> out;
  // zw_ runs from the topmost window down, so the answer is front to back.
  for (const SimWindow* w : zw_)
    if (w->owner == pid) out.push_back(w->number);
  return out;
}

std::vector<WindowID> WindowStack::axListed(Pid pid) const {
  std::vector<WindowID> out;
  const SimApp* a = apps_.find(pid);
  if (a && a->profile.axBlind) return out;
  for (const SimWindow* w : zw_)
    if (w->owner == pid && w->axListed && w->system == SimWindow::System::None)
      out.push_back(w->number);
  return out;
}

// Picks the app's topmost window that is neither minimized nor a system window, whatever its Space
// or the app's hidden state. 0 means there is none.
WindowID WindowStack::focusCandidate(Pid pid) const {
  for (const SimWindow* w : zw_)
    if (w->owner == pid && !w->minimized && w->system == SimWindow::System::None) return w->number;
  return 0;
}

bool WindowStack::reported(const SimWindow& w) const {
  const SimApp* a = apps_.find(w.owner);
  // An owner missing from the application table counts as not blind, so its listed windows are
  // still reported.
  return w.axListed && w.system == SimWindow::System::None && (!a || !a->profile.axBlind);
}

bool WindowStack::onActiveSpace(const SimWindow& w) const {
  if (w.allSpaces) return true;
  for (SpaceID s : w.spaces)
    if (layout_.isActive(s)) return true;
  return false;
}

bool WindowStack::onScreen(const SimWindow& w) const {
  // The level test repeats the one in ownerShows to spare desktop windows the application lookup;
  // both overloads give the same answer.
  return placedOnScreen(w) &&
         (w.level <= level::kDesktopIcon || ownerShows(w, apps_.find(w.owner)));
}

bool WindowStack::onScreen(const SimWindow& w, const SimApp* owner) const {
  return placedOnScreen(w) && ownerShows(w, owner);
}

bool WindowStack::placedOnScreen(const SimWindow& w) const {
  // Cheapest first: the Space test reads the displays alone, the geometry meets each display.
  return !w.minimized && onActiveSpace(w) && layout_.showsArea(w.frame);
}

bool WindowStack::ownerShows(const SimWindow& w, const SimApp* owner) const {
  return w.level <= level::kDesktopIcon || appShows(owner);
}

bool WindowStack::appShows(const SimApp* owner) const {
  // A window without an application record is not held back. Otherwise the app shows from
  // onScreenAt on, that moment included.
  return !owner || (!owner->hidden && !(ctx_.now() < owner->onScreenAt));
}

bool WindowStack::isOnScreen(WindowID id) const {
  const SimWindow* w = find(id);
  return w && onScreen(*w);
}

const SimWindow* WindowStack::windowAt(Point p) const {
  for (const SimWindow* w : zw_)
    if (onScreen(*w) && w->frame.contains(p)) return w;
  return nullptr;
}

std::vector<SpaceID> WindowStack::spacesOf(const SimWindow& w) const {
  // A window on all Spaces keeps its own list empty, so the answer is the Spaces of the display
  // its frame belongs to, or nothing if no display is found.
  if (!w.allSpaces) return w.spaces;
  const auto* display = layout_.find(layout_.displayOf(w.frame));
  return display ? display->spaces : std::vector<SpaceID>{};
}

// ---- Records and stacking ----

std::unique_ptr<SimWindow> WindowStack::makeWindow(Pid owner, WindowID number) const {
  // The record is not yet in any table: callers fill it in, then call keep and put it into the
  // stack. All three nodes carry the window number, which renumber has to update along with the
  // record.
  auto w = std::make_unique<SimWindow>();
  w->number = number;
  w->owner = owner;
  w->role = std::string(ax::kRoleWindow);
  w->subrole = std::string(ax::kStandardWindow);
  w->element = ax_.newNode(AXNode::Window, owner, number);
  w->closeButtonElement = ax_.newNode(AXNode::CloseButton, owner, number);
  w->minimizeButtonElement = ax_.newNode(AXNode::MinimizeButton, owner, number);
  return w;
}

SimWindow& WindowStack::keep(std::unique_ptr<SimWindow> w) {
  const WindowID id = w->number;
  // The record stays at one address while its owning pointer moves, so the raw pointers in
  // byNumber_ and zw_ remain valid. The number must be free, since storing over an existing entry
  // would destroy that record.
  SimWindow& kept = *w;
  if (id < kIndexed) {
    if (id >= byNumber_.size()) byNumber_.resize(id + 1, nullptr);
    byNumber_[id] = &kept;
  }
  windows_[id] = std::move(w);
  return kept;
}

// Takes the record out of both lookup tables but leaves the stack alone. The caller must then
// unstack the number, as destroy does, or keep the same record again, as renumber does; otherwise
// zw_ would hold a dangling pointer.
std::unique_ptr<SimWindow> WindowStack::release(WindowID id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return nullptr;
  std::unique_ptr<SimWindow> w = std::move(it->second);
  windows_.erase(it);
  if (id < byNumber_.size()) byNumber_[id] = nullptr;
  return w;
}

void WindowStack::insertAtTop(SimWindow& w) {
  // Stops at the first window of the same or a lower level. With levels 25, 3, 0 in the stack, a
  // new window of level 3 goes to index 1, in front of its equal.
  auto pos =
      std::find_if(zw_.begin(), zw_.end(), [&](const SimWindow* o) { return o->level <= w.level; });
  stackAt(static_cast<size_t>(pos - zw_.begin()), w);
}

// z_ and zw_ are parallel: the same index must mean the same window in both, so they are changed
// together.
void WindowStack::stackAt(size_t at, SimWindow& w) {
  z_.insert(z_.begin() + static_cast<std::ptrdiff_t>(at), w.number);
  zw_.insert(zw_.begin() + static_cast<std::ptrdiff_t>(at), &w);
}

void WindowStack::unstack(WindowID id) {
  auto at = std::find(z_.begin(), z_.end(), id);
  if (at == z_.end()) return;
  // The index comes from `at`, which erasing from z_ invalidates, so zw_ has to go first.
  zw_.erase(zw_.begin() + (at - z_.begin()));
  z_.erase(at);
}

void WindowStack::placePanel(WindowID id, Rect frame, int64_t lvl, double alpha, bool allSpaces,
                             WindowID relativeTo, bool above) {
  SimWindow* w = findMutable(id);
  if (!w) {
    auto made = makeWindow(ctx_.selfPid(), id);
    made->title.clear();
    made->axListed = false;
    made->hasCloseButton = made->hasMinimizeButton = false;
    w = &keep(std::move(made));
    // Keeps the counter past a number chosen by the caller, so open cannot hand it out again.
    nextWindow_ = std::max(nextWindow_, id + 1);
  } else {
    // The panel leaves the stack before relativeTo is looked up, so the index found below already
    // fits the shortened stack.
    unstack(id);
  }
  w->frame = frame;
  w->level = lvl;
  w->alpha = alpha;
  w->allSpaces = allSpaces;
  w->spaces.clear();
  if (!allSpaces) w->spaces = {layout_.activeSpace(layout_.displayOf(frame))};
  // A relativeTo that is 0, the panel itself or not in the stack puts the panel at the top of its
  // level. Otherwise its level plays no part: with relativeTo at index 3, above inserts at 3 and
  // pushes it down, below inserts at 4.
  auto at = relativeTo && relativeTo != id ? std::find(z_.begin(), z_.end(), relativeTo) : z_.end();
  if (at == z_.end())
    insertAtTop(*w);
  else
    stackAt(static_cast<size_t>(at - z_.begin()) + (above ? 0 : 1), *w);
}

// Changes the frame and alpha alone: level, Spaces and place in the stack stay as placePanel left
// them, and an unknown number is ignored.
void WindowStack::updatePanel(WindowID id, Rect frame, double alpha) {
  if (SimWindow* w = findMutable(id)) {
    w->frame = frame;
    w->alpha = alpha;
  }
}

void WindowStack::raise(WindowID id) {
  SimWindow* w = findMutable(id);
  if (!w) return;
  unstack(id);
  Pid front = apps_.frontmost();
  // Another app's window goes just under the frontmost app's first window of the same level. With
  // A in front and the stack A1, B1, A2, B2, raising B2 gives A1, B2, B1, A2. If A has no window
  // at that level, the ordinary insertion below applies.
  if (raiseRule_ == RaiseRule::BelowActiveAppsFront && front && w->owner != front) {
    for (size_t i = 0; i < zw_.size(); ++i) {
      const SimWindow* o = zw_[i];
      if (o->level == w->level && o->owner == front) {
        stackAt(i + 1, *w);
        return;
      }
    }
  }
  insertAtTop(*w);
}

WindowID WindowStack::open(Pid pid, WindowSpec spec) {
  ctx_.check();
  const SimApp& a = apps_.need(pid, "openWindow");
  WindowID id;
  if (spec.number) {
    id = *spec.number;
    // 0 is refused because it stands for "no window" elsewhere, as in focusCandidate.
    if (id == 0 || find(id))
      ctx_.fault("openWindow: window number " + std::to_string(id) + " is taken");
    // After an explicit 500 the next automatic number is at least 501.
    nextWindow_ = std::max(nextWindow_, id + 1);
  } else {
    id = nextWindow_++;
  }
  auto w = makeWindow(pid, id);
  w->title = spec.title;
  w->frame = spec.frame;
  w->role = spec.role;
  w->subrole = spec.subrole;
  w->identifier = spec.identifier;
  w->document = spec.document;
  w->level = spec.level;
  w->minimized = spec.minimized;
  w->alpha = spec.alpha;
  w->hasCloseButton = spec.closeButton;
  w->closeEnabled = spec.closeEnabled;
  w->hasMinimizeButton = spec.minimizeButton;
  w->minimizeEnabled = spec.minimizeEnabled;
  w->axListed = spec.axListed;
  w->numberReadable = spec.numberReadable;
  w->content = spec.content;
  w->trackableAt = ctx_.nowPlus(a.profile.trackableAfter);
  w->allSpaces = spec.allSpaces;
  // Without Spaces in the spec, the window joins the active Space of the display its frame belongs
  // to. For a window on all Spaces the list stays empty.
  if (!spec.allSpaces)
    w->spaces = spec.spaces.empty()
                    ? std::vector<SpaceID>{layout_.activeSpace(layout_.displayOf(spec.frame))}
                    : spec.spaces;
  if (layout_.showsMoreThan3(spec.frame)) w->lastShown = spec.frame;
  SimWindow& made = keep(std::move(w));
  insertAtTop(made);
  ctx_.record("desktop", "open",
              pidText(pid) + " " + winText(id) + " \"" + spec.title + "\" " + rectText(spec.frame));
  // The window is in the tables and the stack before anyone is told of it, and its creation is
  // announced before it can become the key window.
  if (reported(made)) ax_.notify(pid, made.element, ax::kWindowCreated, true);
  // An app without a key window gets this one even if the spec asks for no focus; a minimized
  // window does not take it.
  if (!spec.minimized && (spec.focus || !a.key)) apps_.setKey(pid, id, true);
  return id;
}

void WindowStack::destroy(WindowID id, bool announce, bool refocusApp) {
  // From here find no longer knows the number, while `w` keeps the record alive to the end of the
  // method for the steps that still read it.
  std::unique_ptr<SimWindow> w = release(id);
  if (!w) return;
  unstack(id);
  // The Space change is posted only if the full-screen Space being left was the active one.
  if (w->fullScreenSpace && layout_.leaveFullScreen(w->fullScreenSpace).wasActive)
    events_.post(WsEvent::ActiveSpaceChanged, std::nullopt);
  const SimApp* a = apps_.find(w->owner);
  // Decided once, so the window and its buttons are either all announced or all silent.
  bool notify = announce && reported(*w);
  for (auto* n : {&w->element, &w->closeButtonElement, &w->minimizeButtonElement})
    ax_.destroy(*n, notify);
  // Comes last, when focusCandidate can no longer answer the closed window.
  if (a && refocusApp) apps_.refocus(w->owner);
}

void WindowStack::closeNow(WindowID id) {
  // The number must exist, as close makes sure through need. For the program's own windows the
  // event goes out while the window can still be found.
  if (find(id)->owner == ctx_.selfPid()) events_.post(AppEvent::AnyWindowWillClose);
  destroy(id, true, true);
}

void WindowStack::close(WindowID id) {
  ctx_.check();
  const SimWindow& w = need(id, "closeWindow");
  // Journaled first because closeNow destroys the record that `w` refers to.
  ctx_.record("desktop", "close", pidText(w.owner) + " " + winText(id));
  closeNow(id);
}

void WindowStack::click(WindowID id) {
  ctx_.check();
  SimWindow& w = needMutable(id, "clickWindow");
  Pid owner = w.owner;
  ctx_.record("desktop", "click", pidText(owner) + " " + winText(id));
  if (w.minimized) setMinimised(id, false);
  // Comes before raise, which asks for the frontmost app: under BelowActiveAppsFront the clicked
  // window would otherwise be put beneath the previous app's window.
  apps_.makeFrontmost(owner, AppTable::Bring::Nothing, id, true);
  raise(id);
}

void WindowStack::setFocused(WindowID id) {
  ctx_.check();
  const SimWindow& w = need(id, "setFocusedWindow");
  ctx_.record("desktop", "focus", pidText(w.owner) + " " + winText(id));
  apps_.need(w.owner, "setFocusedWindow");
  // Changes the app's key window without raising it or bringing the app to the front.
  apps_.setKey(w.owner, id, true);
}

// ---- The system's windows and display changes ----

WindowID WindowStack::addSystemWindow(SimWindow::System kind, Pid owner, DisplayID display,
                                      Rect frame, int64_t lvl) {
  WindowID id = nextWindow_++;
  auto w = makeWindow(owner, id);
  w->role.clear();
  w->subrole.clear();
  w->title = kind == SimWindow::System::Dock      ? "Dock"
             : kind == SimWindow::System::MenuBar ? "Menubar"
                                                  : "";
  w->frame = frame;
  w->level = lvl;
  w->hasCloseButton = w->hasMinimizeButton = false;
  w->axListed = false;
  // On all Spaces with no list of its own, the window needs no repair in dropLostSpaces.
  w->allSpaces = true;
  w->system = kind;
  w->systemDisplay = display;
  insertAtTop(keep(std::move(w)));
  return id;
}

void WindowStack::syncSystemWindows() {
  // Numbers are collected first because destroy erases from windows_, which must not happen during
  // the walk. The Dock is left out: it moves to another display below and is not destroyed.
  std::vector<WindowID> gone;
  for (auto& [id, w] : windows_)
    if (w->system != SimWindow::System::None && w->system != SimWindow::System::Dock &&
        !layout_.find(w->systemDisplay))
      gone.push_back(id);
  std::sort(gone.begin(), gone.end());  // by number, whatever the table's order
  for (WindowID id : gone) destroy(id, false, false);

  auto ensure = [&](SimWindow::System kind, Pid owner, DisplayID display, Rect frame, int64_t lvl) {
    SimWindow* found = nullptr;  // the lowest number of its kind
    // The Dock is matched by kind alone, so the existing one is found whichever display it was on;
    // other kinds need one window per display. A window found gets the new frame and display but
    // keeps its number and place in the stack.
    for (auto& [id, w] : windows_)
      if (w->system == kind && (kind == SimWindow::System::Dock || w->systemDisplay == display) &&
          (!found || id < found->number))
        found = w.get();
    if (found) {
      found->frame = frame;
      found->systemDisplay = display;
      return;
    }
    // An app missing from the table gets no window; a later call adds it once the app is there.
    // The window server is accepted without a lookup.
    if (owner != apps_.windowServerPid() && !apps_.find(owner)) return;
    addSystemWindow(kind, owner, display, frame, lvl);
  };
  for (auto& d : layout_.all()) {
    const Rect& b = d.spec.bounds;
    ensure(SimWindow::System::DesktopPicture, apps_.dockPid(), d.spec.id, b,
           level::kDesktopPicture);
    ensure(SimWindow::System::DesktopIcon, apps_.finderPid(), d.spec.id, b, level::kDesktopIcon);
    ensure(SimWindow::System::MenuBar, apps_.windowServerPid(), d.spec.id,
           {b.x, b.y, b.w, kMenuBarHeight}, level::kMainMenu);
  }
  if (const auto* dock = layout_.dockDisplay())
    ensure(SimWindow::System::Dock, apps_.dockPid(), dock->spec.id, layout_.dockFrame(*dock),
           level::kDock);
}

void WindowStack::dropLostSpaces() {
  // With no display at all, windows keep their dead Spaces (off screen) until one comes back.
  const auto* p = layout_.primary();
  if (!p) return;
  for (auto& [id, w] : windows_) {
    size_t before = w->spaces.size();
    std::erase_if(w->spaces, [&](SpaceID s) { return !layout_.exists(s); });
    if (w->fullScreenSpace && !layout_.exists(w->fullScreenSpace)) {
      w->fullScreenSpace = 0;
      w->fullScreen = false;
    }
    // Only a window that just lost its last Space moves to the primary display's active one. If
    // Space 7 is gone, {3, 7} becomes {3} and {7} becomes the active Space, while a list that was
    // already empty stays empty.
    if (w->spaces.size() != before && w->spaces.empty()) w->spaces.push_back(p->active);
  }
}

void WindowStack::bringBackLostWindows() {
  const auto* p = layout_.primary();
  if (!p) return;
  Rect v = layout_.visibleFrame(p->spec.id);
  // Walks a copy of the numbers and looks each up again, so a stack altered during changeFrame
  // cannot upset the loop.
  for (WindowID id : std::vector<WindowID>(z_)) {
    SimWindow* w = findMutable(id);
    if (!w || w->system != SimWindow::System::None) continue;
    // A frame that clamp leaves unchanged needs no move. Other windows keep their size and go to
    // the top left of the visible frame, so several can end up on the same spot.
    if (layout_.clamp(w->frame) == w->frame) continue;
    changeFrame(*w, {v.x, v.y, w->frame.w, w->frame.h});
  }
}

// ---- Numbers ----

void WindowStack::renumber(WindowID from, WindowID to) {
  // `from` must exist and `to` must be free. The same record is filed again under its new number,
  // so zw_ keeps its pointer and only z_ is rewritten. Until keep runs at the end, find answers
  // null for both numbers.
  std::unique_ptr<SimWindow> w = release(from);
  w->number = to;
  for (auto* n : {&w->element, &w->closeButtonElement, &w->minimizeButtonElement})
    (*n)->window = to;
  std::replace(z_.begin(), z_.end(), from, to);
  apps_.windowRenumbered(w->owner, from, to);
  keep(std::move(w));
}

void WindowStack::renumberAll(WakeRenumber how) {
  ctx_.check();
  std::string text;
  // A copy is needed because renumber rewrites z_ during the walk.
  for (WindowID old : std::vector<WindowID>(z_)) {
    // The program's own windows keep their numbers.
    if (find(old)->owner == ctx_.selfPid()) continue;
    WindowID next = nextWindow_++;
    renumber(old, next);
    // With windows 12 and 15 in the stack and the counter at 40, the text becomes "12>40 15>41",
    // topmost first.
    text += (text.empty() ? "" : " ") + std::to_string(old) + ">" + std::to_string(next);
    // Looked up by the new number, since the old one no longer finds the record.
    if (how.newElements) replaceElements(*findMutable(next), true);
  }
  ctx_.record("desktop", "renumber", text);
}

}  // namespace vemble::plat::sim
