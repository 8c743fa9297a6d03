#include "platform/sim/Desktop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/sim/SimBasics.h"
#include "platform/sim/SimDesktopFamilies.h"

namespace vemble::plat::sim {

namespace {
std::string pidText(Pid pid) {
  return "pid=" + std::to_string(pid);
}
std::string winText(WindowID id) {
  return "win=" + std::to_string(id);
}

std::string defaultUuid(DisplayID id) {
  char b[40];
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

// Delayed desktop reactions (pull backs, late unhides, launch stages, open), run on their own
// registered thread at their virtual times, in order of due time and then of scheduling.
struct Desktop::Timeline {
  std::multimap<std::pair<int64_t, uint64_t>, std::pair<std::string, Task>> actions;
  uint64_t seq = 0;
  detail::WaitList wait;
  bool waiting = false;
  bool started = false;
};

Desktop::Desktop(WorldParts& parts) : parts_(parts), timeline_(std::make_shared<Timeline>()) {
  ax_ = std::make_unique<SimAccessibility>(*this);
  ws_ = std::make_unique<SimWindowServer>(*this);
  screens_ = std::make_unique<SimScreens>(*this);
  front_ = std::make_unique<SimFrontProcess>(*this);
  appsFamily_ = std::make_unique<SimApps>(*this);
  workspace_ = std::make_unique<SimWorkspaceEvents>(*this);
  appEvents_ = std::make_unique<SimAppEvents>(*this);

  DisplaySpec d;
  normalise(d);
  displays_.push_back(SimDisplay{d, {}, 0});
  displays_.back().active = newSpace(d.id);

  // The system's own processes: the window server (menu bars), the Dock (Dock window and desktop
  // pictures), the Finder (desktop icons, frontmost at start) and the program itself.
  windowServerPid_ = parts_.ptable.spawn("WindowServer");
  AppSpec dock;
  dock.bundleID = "com.apple.dock";
  dock.name = "Dock";
  dock.bundlePath = "/System/Library/CoreServices/Dock.app";
  dock.policy = Policy::Accessory;
  dock.platformSigned = true;
  dockPid_ = registerApp(dock, parts_.ptable.spawn("Dock"), false);
  AppSpec finder;
  finder.bundleID = "com.apple.finder";
  finder.name = "Finder";
  finder.bundlePath = "/System/Library/CoreServices/Finder.app";
  finder.platformSigned = true;
  finderPid_ = registerApp(finder, parts_.ptable.spawn("Finder"), false);
  AppSpec self;
  self.bundleID = "com.vemble.app";
  self.name = "Vemble";
  self.bundlePath = "/Applications/Vemble.app";
  self.policy = Policy::Accessory;
  self.infoPlist.set("CFBundleVersion", "1");
  self.infoPlist.set("CFBundleShortVersionString", "1.0");
  self.infoPlist.set("LSUIElement", true);
  registerApp(self, parts_.ptable.selfPid(), false);
  frontmost_ = finderPid_;
  std::erase(activationOrder_, finderPid_);
  activationOrder_.insert(activationOrder_.begin(), finderPid_);
  syncSystemWindows();

  std::weak_ptr<bool> alive = alive_;
  parts_.ptable.onEnd([this, alive](Pid pid) {
    if (!alive.expired()) processEnded(pid);
  });
  parts_.ptable.onSignal([this, alive](Pid pid, Sig sig) {
    if (!alive.expired() && sig == Sig::Cont) processContinued(pid);
  });
}

Desktop::~Desktop() = default;

void Desktop::install(Platform& p) {
  p.ax = ax_.get();
  p.ws = ws_.get();
  p.front = front_.get();
  p.screens = screens_.get();
  p.apps = appsFamily_.get();
  p.workspace = workspace_.get();
  p.appEvents = appEvents_.get();
  distributed_ = dynamic_cast<SimDistributed*>(p.distributed);
}

// ---- Basics ----

double Desktop::now() const {
  return parts_.sched.now();
}

double Desktop::nowPlus(double seconds) const {
  // On the scheduler's nanosecond grid, so that "now() >= nowPlus(d)" holds exactly d later.
  return static_cast<double>(parts_.sched.nowNs() +
                             static_cast<int64_t>(std::llround(seconds * 1e9))) *
         1e-9;
}

void Desktop::check() const {
  if (!parts_.sched.self()) {
    std::fputs("simulated desktop used from a thread the scheduler does not know\n", stderr);
    std::abort();
  }
}

void Desktop::requireMain(const char* what) const {
  check();
  if (!parts_.sched.onMainThread())
    fault(std::string(what) + " is main-thread only; called on '" +
          parts_.sched.currentThreadName() + "'");
}

void Desktop::fault(const std::string& message) const {
  parts_.sched.fault("desktop: " + message);
}

SimApp* Desktop::findApp(Pid pid) {
  auto it = apps_.find(pid);
  return it == apps_.end() ? nullptr : it->second.get();
}
const SimApp* Desktop::findApp(Pid pid) const {
  auto it = apps_.find(pid);
  return it == apps_.end() ? nullptr : it->second.get();
}
SimApp& Desktop::needApp(Pid pid, const char* verb) {
  SimApp* a = findApp(pid);
  if (!a) fault(std::string(verb) + ": no application with pid " + std::to_string(pid));
  return *a;
}
SimWindow* Desktop::findWindow(WindowID id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}
const SimWindow* Desktop::findWindow(WindowID id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}
SimWindow& Desktop::needWindow(WindowID id, const char* verb) {
  SimWindow* w = findWindow(id);
  if (!w) fault(std::string(verb) + ": no window " + std::to_string(id));
  return *w;
}

const SimApp* Desktop::app(Pid pid) const {
  return findApp(pid);
}
const SimWindow* Desktop::window(WindowID id) const {
  return findWindow(id);
}
AppProfile& Desktop::profile(Pid pid) {
  return needApp(pid, "profile").profile;
}
Pid Desktop::selfPid() const {
  return parts_.ptable.selfPid();
}
std::vector<Pid> Desktop::activationOrder() const {
  std::vector<Pid> out;
  for (Pid p : activationOrder_)
    if (findApp(p)->policy == Policy::Regular) out.push_back(p);
  return out;
}
std::optional<Pid> Desktop::frontmostPid() const {
  return frontmost_ ? std::optional<Pid>(frontmost_) : std::nullopt;
}

bool Desktop::isStopped(Pid pid) const {
  return parts_.ptable.isStopped(pid);
}

void Desktop::after(double seconds, Task fn, std::string what) {
  if (seconds <= 0) {
    fn();
    return;
  }
  auto t = timeline_;
  int64_t due = parts_.sched.nowNs() + static_cast<int64_t>(std::llround(seconds * 1e9));
  t->actions.emplace(std::make_pair(due, ++t->seq), std::make_pair(std::move(what), std::move(fn)));
  if (!t->started) {
    t->started = true;
    Scheduler* s = &parts_.sched;
    s->spawn("sim.desktop", [s, t] {
      for (;;) {
        if (t->actions.empty()) {
          t->waiting = true;
          s->block(t->wait, std::nullopt, "desktop timeline");
          t->waiting = false;
          continue;
        }
        auto it = t->actions.begin();
        if (it->first.first > s->nowNs()) {
          t->waiting = true;
          s->block(t->wait, static_cast<double>(it->first.first) * 1e-9, "desktop timeline");
          t->waiting = false;
          continue;
        }
        Task next = std::move(it->second.second);
        t->actions.erase(it);
        next();
      }
    });
  } else if (t->waiting) {
    parts_.sched.wakeAll(t->wait);
  }
}

void Desktop::whenRunning(Pid pid, std::function<void()> fn) {
  SimApp* a = findApp(pid);
  if (!a) return;
  if (isStopped(pid)) {
    a->deferred.push_back(std::move(fn));
    return;
  }
  fn();
}

void Desktop::processContinued(Pid pid) {
  SimApp* a = findApp(pid);
  if (!a || a->deferred.empty()) return;
  auto pending = std::move(a->deferred);
  a->deferred.clear();
  for (auto& fn : pending) {
    if (!findApp(pid) || isStopped(pid)) break;
    fn();
  }
}

void Desktop::processEnded(Pid pid) {
  // The process went away by itself (killed, or ended by a test): the application crashed.
  if (findApp(pid)) endApp(pid, "crash", false);
}

// ---- Displays and screens ----

const Desktop::SimDisplay* Desktop::primary() const {
  return displays_.empty() ? nullptr : &displays_.front();
}
const Desktop::SimDisplay* Desktop::findDisplay(DisplayID id) const {
  for (auto& d : displays_)
    if (d.spec.id == id) return &d;
  return nullptr;
}
Desktop::SimDisplay* Desktop::findDisplay(DisplayID id) {
  for (auto& d : displays_)
    if (d.spec.id == id) return &d;
  return nullptr;
}

std::vector<DisplaySpec> Desktop::displays() const {
  std::vector<DisplaySpec> out;
  for (auto& d : displays_) out.push_back(d.spec);
  return out;
}

DisplayID Desktop::displayOf(const Rect& frame) const {
  DisplayID best = primary() ? primary()->spec.id : 0;
  double bestArea = 0;
  for (auto& d : displays_) {
    double a = area(frame.intersection(d.spec.bounds));
    if (a > bestArea) best = d.spec.id, bestArea = a;
  }
  return best;
}

Rect Desktop::dockRect(const SimDisplay& d) const {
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

Rect Desktop::visibleFrame(DisplayID id) const {
  const SimDisplay* d = findDisplay(id);
  if (!d) return Rect::null();
  Rect r = d->spec.bounds.standardized();
  r.y += kMenuBarHeight;
  r.h -= kMenuBarHeight;
  DisplayID dockDisplay = findDisplay(dock_.display) ? dock_.display : primary()->spec.id;
  if (id == dockDisplay) {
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

WindowID Desktop::addSystemWindow(SimWindow::System kind, Pid owner, DisplayID display, Rect frame,
                                  int64_t lvl) {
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
  w->allSpaces = true;
  w->system = kind;
  w->systemDisplay = display;
  windows_[id] = std::move(w);
  insertAtTop(id);
  return id;
}

void Desktop::syncSystemWindows() {
  std::vector<WindowID> gone;
  for (auto& [id, w] : windows_)
    if (w->system != SimWindow::System::None && w->system != SimWindow::System::Dock &&
        !findDisplay(w->systemDisplay))
      gone.push_back(id);
  for (WindowID id : gone) destroyWindow(id, false, false);

  auto ensure = [&](SimWindow::System kind, Pid owner, DisplayID display, Rect frame, int64_t lvl) {
    for (auto& [id, w] : windows_)
      if (w->system == kind && (kind == SimWindow::System::Dock || w->systemDisplay == display)) {
        w->frame = frame;
        w->systemDisplay = display;
        return;
      }
    if (owner != windowServerPid_ && !findApp(owner)) return;
    addSystemWindow(kind, owner, display, frame, lvl);
  };
  for (auto& d : displays_) {
    const Rect& b = d.spec.bounds;
    ensure(SimWindow::System::DesktopPicture, dockPid_, d.spec.id, b, level::kDesktopPicture);
    ensure(SimWindow::System::DesktopIcon, finderPid_, d.spec.id, b, level::kDesktopIcon);
    ensure(SimWindow::System::MenuBar, windowServerPid_, d.spec.id, {b.x, b.y, b.w, kMenuBarHeight},
           level::kMainMenu);
  }
  if (const SimDisplay* p = primary()) {
    const SimDisplay* dd = findDisplay(dock_.display);
    if (!dd) dd = p;
    ensure(SimWindow::System::Dock, dockPid_, dd->spec.id, dockRect(*dd), level::kDock);
  }
}

void Desktop::displaysChanged(const std::string& what) {
  // Spaces: every display has at least one; the Spaces of a display that went away are gone and
  // their windows join the primary's active Space.
  for (auto& d : displays_)
    if (d.spaces.empty()) d.active = newSpace(d.spec.id);
  std::vector<SpaceID> orphaned;
  for (auto& [s, info] : spaces_)
    if (!findDisplay(info.display)) orphaned.push_back(s);
  for (SpaceID s : orphaned) spaces_.erase(s);
  // With no display at all, windows keep their dead Spaces (off screen) until one comes back.
  if (const SimDisplay* p = primary()) {
    for (auto& [id, w] : windows_) {
      size_t before = w->spaces.size();
      std::erase_if(w->spaces, [&](SpaceID s) { return !spaces_.count(s); });
      if (w->fullScreenSpace && !spaces_.count(w->fullScreenSpace)) {
        w->fullScreenSpace = 0;
        w->fullScreen = false;
      }
      if (w->spaces.size() != before && w->spaces.empty()) w->spaces.push_back(p->active);
    }
  }
  syncSystemWindows();
  parts_.journal.record("screens", "displays", what);
  // Windows left with nothing on any display come onto the primary's visible frame.
  if (const SimDisplay* p = primary()) {
    Rect v = visibleFrame(p->spec.id);
    for (WindowID id : std::vector<WindowID>(z_)) {
      SimWindow* w = findWindow(id);
      if (!w || w->system != SimWindow::System::None) continue;
      if (clampToDisplays(w->frame) == w->frame) continue;
      setFrame(*w, {v.x, v.y, w->frame.w, w->frame.h});
    }
  }
  postWs(WsEvent::ScreenParametersChanged, std::nullopt);
}

void Desktop::setDisplays(std::vector<DisplaySpec> displays) {
  check();
  std::vector<SimDisplay> next;
  for (auto& spec : displays) {
    normalise(spec);
    SimDisplay d{spec, {}, 0};
    if (const SimDisplay* old = findDisplay(spec.id))
      d.spaces = old->spaces, d.active = old->active;
    next.push_back(std::move(d));
  }
  displays_ = std::move(next);
  std::string text;
  for (auto& d : displays_)
    text += (text.empty() ? "" : " ") + std::to_string(d.spec.id) + rectText(d.spec.bounds);
  displaysChanged("set " + text);
}

void Desktop::addDisplay(DisplaySpec display) {
  check();
  if (findDisplay(display.id))
    fault("addDisplay: display " + std::to_string(display.id) + " exists");
  normalise(display);
  displays_.push_back(SimDisplay{display, {}, 0});
  displaysChanged("add " + std::to_string(display.id) + rectText(display.bounds));
}

void Desktop::removeDisplay(DisplayID id) {
  check();
  std::erase_if(displays_, [&](const SimDisplay& d) { return d.spec.id == id; });
  displaysChanged("remove " + std::to_string(id));
}

void Desktop::moveDisplay(DisplayID id, Rect bounds) {
  check();
  SimDisplay* d = findDisplay(id);
  if (!d) fault("moveDisplay: no display " + std::to_string(id));
  d->spec.bounds = bounds;
  displaysChanged("move " + std::to_string(id) + rectText(bounds));
}

void Desktop::setDisplayScale(DisplayID id, double scale) {
  check();
  SimDisplay* d = findDisplay(id);
  if (!d) fault("setDisplayScale: no display " + std::to_string(id));
  d->spec.scale = scale;
  displaysChanged("scale " + std::to_string(id) + " " + num(scale));
}

void Desktop::setDock(DockSpec dock) {
  check();
  dock_ = dock;
  displaysChanged("dock");
}

void Desktop::setPointer(Point p) {
  check();
  pointer_ = p;
  parts_.journal.record("screens", "pointer", pointText(p));
}

// ---- Spaces ----

SpaceID Desktop::newSpace(DisplayID display) {
  SpaceID id = nextSpace_++;
  spaces_[id] = SpaceInfo{display, 0, 0};
  if (SimDisplay* d = findDisplay(display)) d->spaces.push_back(id);
  return id;
}

SpaceID Desktop::addSpace(DisplayID display) {
  check();
  if (!findDisplay(display)) fault("addSpace: no display " + std::to_string(display));
  SpaceID s = newSpace(display);
  parts_.journal.record("desktop", "addSpace",
                        "space=" + std::to_string(s) + " display=" + std::to_string(display));
  return s;
}

void Desktop::switchSpace(SpaceID space) {
  check();
  auto it = spaces_.find(space);
  if (it == spaces_.end()) fault("switchSpace: no Space " + std::to_string(space));
  SimDisplay* d = findDisplay(it->second.display);
  if (d->active == space) return;
  d->active = space;
  parts_.journal.record("desktop", "space", "space=" + std::to_string(space));
  postWs(WsEvent::ActiveSpaceChanged, std::nullopt);
}

SpaceID Desktop::activeSpace(DisplayID display) const {
  const SimDisplay* d = findDisplay(display);
  return d ? d->active : 0;
}

void Desktop::setWindowSpaces(WindowID window, std::vector<SpaceID> spaces) {
  check();
  SimWindow& w = needWindow(window, "setWindowSpaces");
  w.spaces = std::move(spaces);
  w.allSpaces = false;
  parts_.journal.record("desktop", "windowSpaces", winText(window));
}

void Desktop::setWindowOnAllSpaces(WindowID window, bool all) {
  check();
  needWindow(window, "setWindowOnAllSpaces").allSpaces = all;
  parts_.journal.record("desktop", "windowSpaces", winText(window) + (all ? " all" : " own"));
}

bool Desktop::onActiveSpace(const SimWindow& w) const {
  if (w.allSpaces) return true;
  for (SpaceID s : w.spaces) {
    auto it = spaces_.find(s);
    if (it == spaces_.end()) continue;
    const SimDisplay* d = findDisplay(it->second.display);
    if (d && d->active == s) return true;
  }
  return false;
}

// ---- Windows and stacking ----

std::shared_ptr<AXNode> Desktop::newNode(int kind, Pid pid, WindowID window) {
  auto n = std::make_shared<AXNode>();
  n->kind = static_cast<AXNode::Kind>(kind);
  n->pid = pid;
  n->window = window;
  return n;
}

std::unique_ptr<SimWindow> Desktop::makeWindow(Pid owner, WindowID number) {
  auto w = std::make_unique<SimWindow>();
  w->number = number;
  w->owner = owner;
  w->role = std::string(ax::kRoleWindow);
  w->subrole = std::string(ax::kStandardWindow);
  w->element = newNode(AXNode::Window, owner, number);
  w->closeButtonElement = newNode(AXNode::CloseButton, owner, number);
  w->minimizeButtonElement = newNode(AXNode::MinimizeButton, owner, number);
  return w;
}

void Desktop::insertAtTop(WindowID id) {
  int64_t lvl = findWindow(id)->level;
  auto pos =
      std::find_if(z_.begin(), z_.end(), [&](WindowID o) { return findWindow(o)->level <= lvl; });
  z_.insert(pos, id);
}

void Desktop::removeFromZ(WindowID id) {
  std::erase(z_, id);
}

void Desktop::raise(WindowID id) {
  SimWindow* w = findWindow(id);
  if (!w) return;
  removeFromZ(id);
  if (raiseRule_ == RaiseRule::BelowActiveAppsFront && frontmost_ && w->owner != frontmost_) {
    for (size_t i = 0; i < z_.size(); ++i) {
      const SimWindow* o = findWindow(z_[i]);
      if (o->level == w->level && o->owner == frontmost_) {
        z_.insert(z_.begin() + static_cast<std::ptrdiff_t>(i) + 1, id);
        return;
      }
    }
  }
  insertAtTop(id);
}

bool Desktop::showsArea(const Rect& frame) const {
  for (auto& d : displays_)
    if (frame.intersects(d.spec.bounds)) return true;
  return false;
}

bool Desktop::showsMoreThan3(const Rect& frame) const {
  for (auto& d : displays_) {
    Rect i = frame.intersection(d.spec.bounds);
    if (!i.isNull() && i.w > 3 && i.h > 3) return true;
  }
  return false;
}

Rect Desktop::clampToDisplays(Rect f) const {
  if (displays_.empty()) return f;
  for (auto& d : displays_) {
    Rect i = f.intersection(d.spec.bounds);
    if (!i.isNull() && i.w >= 1 && i.h >= 1) return f;
  }
  std::optional<Rect> best;
  double bestDist = 0;
  for (auto& d : displays_) {
    const Rect& b = d.spec.bounds;
    double loX = b.minX() - f.width() + 1, hiX = b.maxX() - 1;
    double loY = b.minY() - f.height() + 1, hiY = b.maxY() - 1;
    Rect c{std::clamp(f.x, std::min(loX, hiX), hiX), std::clamp(f.y, std::min(loY, hiY), hiY), f.w,
           f.h};
    double dist = (c.x - f.x) * (c.x - f.x) + (c.y - f.y) * (c.y - f.y);
    if (!best || dist < bestDist) best = c, bestDist = dist;
  }
  return *best;
}

bool Desktop::onScreen(const SimWindow& w) const {
  if (w.minimized) return false;
  if (w.level > level::kDesktopIcon) {
    if (const SimApp* a = findApp(w.owner)) {
      if (a->hidden) return false;
      if (now() < a->onScreenAt) return false;
    }
  }
  return onActiveSpace(w) && showsArea(w.frame);
}

bool Desktop::isOnScreen(WindowID window) const {
  const SimWindow* w = findWindow(window);
  return w && onScreen(*w);
}

std::vector<WindowID> Desktop::windowsOf(Pid pid) const {
  std::vector<WindowID> out;
  for (WindowID id : z_)
    if (findWindow(id)->owner == pid) out.push_back(id);
  return out;
}

std::vector<WindowID> Desktop::axWindows(const SimApp& a) const {
  std::vector<WindowID> out;
  if (a.profile.axBlind) return out;
  for (WindowID id : z_) {
    const SimWindow* w = findWindow(id);
    if (w->owner == a.pid && w->axListed && w->system == SimWindow::System::None) out.push_back(id);
  }
  return out;
}

namespace {
bool reported(const SimWindow& w, const SimApp* a) {
  return w.axListed && w.system == SimWindow::System::None && (!a || !a->profile.axBlind);
}
}  // namespace

void Desktop::setFrame(SimWindow& w, Rect frame) {
  Rect old = w.frame;
  if (old == frame) return;
  w.frame = frame;
  if (showsMoreThan3(frame)) w.lastShown = frame;
  if (!reported(w, findApp(w.owner))) return;
  if (old.x != frame.x || old.y != frame.y) axNotify(w.owner, w.element, ax::kWindowMoved, false);
  if (old.w != frame.w || old.h != frame.h) axNotify(w.owner, w.element, ax::kWindowResized, false);
}

WindowID Desktop::pickFocus(const SimApp& a) const {
  for (WindowID id : z_) {
    const SimWindow* w = findWindow(id);
    if (w->owner == a.pid && !w->minimized && w->system == SimWindow::System::None) return id;
  }
  return 0;
}

void Desktop::setKey(SimApp& a, WindowID key, bool alsoMain) {
  WindowID old = a.key;
  a.key = key;
  if (alsoMain && key) a.main = key;
  if (!key || key == old) return;
  SimWindow* w = findWindow(key);
  if (w && reported(*w, &a)) axNotify(a.pid, w->element, ax::kFocusedWindowChanged, true);
}

void Desktop::refocus(SimApp& a) {
  auto valid = [&](WindowID id) {
    const SimWindow* w = findWindow(id);
    return w && w->owner == a.pid && !w->minimized;
  };
  if (!valid(a.main)) a.main = pickFocus(a);
  if (!valid(a.key)) setKey(a, a.main ? a.main : pickFocus(a), false);
}

WindowID Desktop::openWindow(Pid pid, WindowSpec spec) {
  check();
  SimApp& a = needApp(pid, "openWindow");
  WindowID id;
  if (spec.number) {
    id = *spec.number;
    if (id == 0 || findWindow(id))
      fault("openWindow: window number " + std::to_string(id) + " is taken");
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
  w->trackableAt = nowPlus(a.profile.trackableAfter);
  w->allSpaces = spec.allSpaces;
  if (!spec.allSpaces)
    w->spaces = spec.spaces.empty() ? std::vector<SpaceID>{activeSpace(displayOf(spec.frame))}
                                    : spec.spaces;
  if (showsMoreThan3(spec.frame)) w->lastShown = spec.frame;
  SimWindow& ref = *w;
  windows_[id] = std::move(w);
  insertAtTop(id);
  parts_.journal.record(
      "desktop", "open",
      pidText(pid) + " " + winText(id) + " \"" + spec.title + "\" " + rectText(spec.frame));
  if (reported(ref, &a)) axNotify(pid, ref.element, ax::kWindowCreated, true);
  if (!spec.minimized && (spec.focus || !a.key)) setKey(a, id, true);
  return id;
}

void Desktop::destroyWindow(WindowID id, bool announce, bool refocusApp) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  std::unique_ptr<SimWindow> w = std::move(it->second);
  windows_.erase(it);
  removeFromZ(id);
  if (w->fullScreenSpace) {
    auto s = spaces_.find(w->fullScreenSpace);
    if (s != spaces_.end()) {
      SimDisplay* d = findDisplay(s->second.display);
      SpaceID back = s->second.returnTo;
      spaces_.erase(s);
      if (d) {
        std::erase(d->spaces, w->fullScreenSpace);
        if (d->active == w->fullScreenSpace) {
          d->active = spaces_.count(back) ? back : (d->spaces.empty() ? 0 : d->spaces.front());
          postWs(WsEvent::ActiveSpaceChanged, std::nullopt);
        }
      }
    }
  }
  SimApp* a = findApp(w->owner);
  bool notify = announce && reported(*w, a);
  for (auto* n : {&w->element, &w->closeButtonElement, &w->minimizeButtonElement}) {
    (*n)->destroyed = true;
    if (notify) axNotify(w->owner, *n, ax::kUIElementDestroyed, false);
  }
  if (a && refocusApp) refocus(*a);
}

void Desktop::closeWindow(WindowID window) {
  check();
  SimWindow& w = needWindow(window, "closeWindow");
  parts_.journal.record("desktop", "close", pidText(w.owner) + " " + winText(window));
  if (w.owner == selfPid()) postAppEvent(AppEvent::AnyWindowWillClose);
  destroyWindow(window, true, true);
}

void Desktop::moveWindow(WindowID window, Point origin) {
  check();
  SimWindow& w = needWindow(window, "moveWindow");
  parts_.journal.record("desktop", "move",
                        pidText(w.owner) + " " + winText(window) + " " + pointText(origin));
  setFrame(w, {origin.x, origin.y, w.frame.w, w.frame.h});
}

void Desktop::resizeWindow(WindowID window, Size size) {
  check();
  SimWindow& w = needWindow(window, "resizeWindow");
  parts_.journal.record("desktop", "resize",
                        pidText(w.owner) + " " + winText(window) + " " + sizeText(size));
  setFrame(w, {w.frame.x, w.frame.y, size.w, size.h});
}

void Desktop::setWindowFrame(WindowID window, Rect frame) {
  check();
  SimWindow& w = needWindow(window, "setWindowFrame");
  parts_.journal.record("desktop", "frame",
                        pidText(w.owner) + " " + winText(window) + " " + rectText(frame));
  setFrame(w, frame);
}

void Desktop::retitle(WindowID window, std::string title) {
  check();
  SimWindow& w = needWindow(window, "retitle");
  parts_.journal.record("desktop", "retitle",
                        pidText(w.owner) + " " + winText(window) + " \"" + title + "\"");
  if (w.title == title) return;
  w.title = std::move(title);
  if (reported(w, findApp(w.owner))) axNotify(w.owner, w.element, ax::kTitleChanged, false);
}

void Desktop::setMinimised(SimWindow& w, bool on) {
  if (w.minimized == on) return;
  WindowID id = w.number;
  Pid owner = w.owner;
  w.minimized = on;
  SimApp* a = findApp(owner);
  bool notify = reported(w, a);
  if (on) {
    if (notify) axNotify(owner, w.element, "AXWindowMiniaturized", false);
    if (a) refocus(*a);
  } else {
    raise(id);
    if (notify) axNotify(owner, w.element, "AXWindowDeminiaturized", false);
    if (a && owner == frontmost_)
      setKey(*a, id, true);
    else if (a)
      refocus(*a);
  }
}

void Desktop::minimise(WindowID window) {
  check();
  SimWindow& w = needWindow(window, "minimise");
  parts_.journal.record("desktop", "minimise", pidText(w.owner) + " " + winText(window));
  setMinimised(w, true);
}

void Desktop::unminimise(WindowID window) {
  check();
  SimWindow& w = needWindow(window, "unminimise");
  parts_.journal.record("desktop", "unminimise", pidText(w.owner) + " " + winText(window));
  setMinimised(w, false);
}

void Desktop::applyFullScreen(SimWindow& w, bool on) {
  if (w.fullScreen == on) return;
  if (on) {
    DisplayID did = displayOf(w.frame);
    SimDisplay* d = findDisplay(did);
    if (!d) return;
    SpaceID s = newSpace(did);
    spaces_[s].fullScreenWindow = w.number;
    spaces_[s].returnTo = d->active;
    w.beforeFullScreen = w.frame;
    w.fullScreenSpace = s;
    w.spaces = {s};
    w.allSpaces = false;
    w.fullScreen = true;
    d->active = s;
    setFrame(w, d->spec.bounds);
    postWs(WsEvent::ActiveSpaceChanged, std::nullopt);
    return;
  }
  SpaceID s = w.fullScreenSpace;
  SpaceID back = 0;
  bool wasActive = false;
  if (auto it = spaces_.find(s); it != spaces_.end()) {
    SimDisplay* d = findDisplay(it->second.display);
    back = it->second.returnTo;
    spaces_.erase(it);
    if (d) {
      std::erase(d->spaces, s);
      if (!spaces_.count(back)) back = d->spaces.empty() ? 0 : d->spaces.front();
      if (d->active == s) {
        d->active = back;
        wasActive = true;
      }
    }
  }
  w.fullScreen = false;
  w.fullScreenSpace = 0;
  w.spaces = back ? std::vector<SpaceID>{back} : std::vector<SpaceID>{};
  if (w.beforeFullScreen) setFrame(w, *w.beforeFullScreen);
  if (wasActive) postWs(WsEvent::ActiveSpaceChanged, std::nullopt);
}

void Desktop::setFullScreen(WindowID window, bool on) {
  check();
  SimWindow& w = needWindow(window, "setFullScreen");
  parts_.journal.record("desktop", "fullScreen",
                        pidText(w.owner) + " " + winText(window) + (on ? " on" : " off"));
  applyFullScreen(w, on);
}

void Desktop::clickWindow(WindowID window) {
  check();
  SimWindow& w = needWindow(window, "clickWindow");
  Pid owner = w.owner;
  parts_.journal.record("desktop", "click", pidText(owner) + " " + winText(window));
  if (w.minimized) setMinimised(w, false);
  makeFrontmost(owner, Bring::Nothing, window, true);
  raise(window);
}

void Desktop::setFocusedWindow(WindowID window) {
  check();
  SimWindow& w = needWindow(window, "setFocusedWindow");
  parts_.journal.record("desktop", "focus", pidText(w.owner) + " " + winText(window));
  setKey(needApp(w.owner, "setFocusedWindow"), window, true);
}

void Desktop::setSubrole(WindowID window, std::string subrole) {
  check();
  needWindow(window, "setSubrole").subrole = subrole;
  parts_.journal.record("desktop", "subrole", winText(window) + " " + subrole);
}

void Desktop::setAXListed(WindowID window, bool listed) {
  check();
  SimWindow& w = needWindow(window, "setAXListed");
  parts_.journal.record("desktop", "axListed",
                        winText(window) + (listed ? " listed" : " unlisted"));
  if (w.axListed == listed) return;
  w.axListed = listed;
  // Dropping out of the list goes unannounced; coming back is announced as a new window.
  if (listed && reported(w, findApp(w.owner)))
    axNotify(w.owner, w.element, ax::kWindowCreated, true);
}

void Desktop::setCloseButton(WindowID window, bool present, bool enabled) {
  check();
  SimWindow& w = needWindow(window, "setCloseButton");
  w.hasCloseButton = present;
  w.closeEnabled = enabled;
  parts_.journal.record(
      "desktop", "closeButton",
      winText(window) + (present ? " present" : " absent") + (enabled ? " enabled" : " disabled"));
}

void Desktop::replaceElements(SimWindow& w, bool announceNew) {
  SimApp* a = findApp(w.owner);
  bool notify = reported(w, a);
  for (auto* n : {&w.element, &w.closeButtonElement, &w.minimizeButtonElement}) {
    auto old = *n;
    old->destroyed = true;
    *n = newNode(old->kind, w.owner, w.number);
    if (notify) axNotify(w.owner, old, ax::kUIElementDestroyed, false);
  }
  if (notify && announceNew) axNotify(w.owner, w.element, ax::kWindowCreated, true);
}

void Desktop::mergeTab(WindowID window, bool announce) {
  check();
  SimWindow& w = needWindow(window, "mergeTab");
  parts_.journal.record("desktop", "mergeTab", pidText(w.owner) + " " + winText(window));
  replaceElements(w, announce);
}

void Desktop::renumber(WindowID from, WindowID to) {
  auto it = windows_.find(from);
  std::unique_ptr<SimWindow> w = std::move(it->second);
  windows_.erase(it);
  w->number = to;
  for (auto* n : {&w->element, &w->closeButtonElement, &w->minimizeButtonElement})
    (*n)->window = to;
  std::replace(z_.begin(), z_.end(), from, to);
  if (SimApp* a = findApp(w->owner)) {
    if (a->main == from) a->main = to;
    if (a->key == from) a->key = to;
  }
  if (w->fullScreenSpace) spaces_[w->fullScreenSpace].fullScreenWindow = to;
  windows_[to] = std::move(w);
}

void Desktop::renumberAll(WakeRenumber how) {
  check();
  std::string text;
  for (WindowID old : std::vector<WindowID>(z_)) {
    if (findWindow(old)->owner == selfPid()) continue;
    WindowID next = nextWindow_++;
    renumber(old, next);
    text += (text.empty() ? "" : " ") + std::to_string(old) + ">" + std::to_string(next);
    if (how.newElements) replaceElements(*findWindow(next), true);
  }
  parts_.journal.record("desktop", "renumber", text);
}

void Desktop::schedulePullBack(SimWindow& w) {
  const SimApp* a = findApp(w.owner);
  if (!a || !a->profile.pullsBackAfter || !w.lastShown || showsMoreThan3(w.frame)) return;
  std::weak_ptr<AXNode> node = w.element;
  Pid pid = w.owner;
  auto findBack = [this, node]() -> SimWindow* {
    auto n = node.lock();
    if (!n || n->destroyed) return nullptr;
    SimWindow* found = findWindow(n->window);
    return found && found->element == n ? found : nullptr;
  };
  after(
      *a->profile.pullsBackAfter,
      [this, pid, findBack] {
        whenRunning(pid, [this, findBack] {
          SimWindow* back = findBack();
          if (!back || !back->lastShown || showsMoreThan3(back->frame)) return;
          parts_.journal.record("desktop", "pullBack",
                                pidText(back->owner) + " " + winText(back->number) + " " +
                                    rectText(*back->lastShown));
          setFrame(*back, *back->lastShown);
        });
      },
      "pull back");
}

// ---- Applications ----

AppInfo Desktop::info(const SimApp& a) const {
  AppInfo i;
  i.pid = a.pid;
  i.bundleID = a.bundleID;
  i.name = a.name;
  i.bundlePath = a.bundlePath;
  i.executablePath = a.executablePath;
  i.policy = a.policy;
  i.finishedLaunching = a.finishedLaunching;
  i.terminated = false;
  i.hidden = a.hidden;
  i.active = frontmost_ == a.pid;
  i.launchDateWall = a.launchDateWall;
  return i;
}

Pid Desktop::registerApp(AppSpec spec, Pid pid, bool announce) {
  if (!spec.bundlePath && spec.name) spec.bundlePath = "/Applications/" + *spec.name + ".app";
  if (!spec.executablePath && spec.bundlePath)
    spec.executablePath = *spec.bundlePath + "/Contents/MacOS/" + spec.name.value_or("App");
  if (spec.iconTag.empty())
    spec.iconTag = "icon:" + spec.bundleID.value_or(spec.name.value_or("app"));
  auto a = std::make_unique<SimApp>();
  a->pid = pid;
  a->bundleID = spec.bundleID;
  a->name = spec.name;
  a->bundlePath = spec.bundlePath;
  a->executablePath = spec.executablePath;
  a->policy = spec.policy;
  a->launchDateWall = spec.launchDateWall.value_or(parts_.clock.wall());
  a->launched = a->finishedLaunching = !announce;
  a->profile = spec.profile;
  a->iconTag = spec.iconTag;
  if (spec.executablePath && !signatures_.count(*spec.executablePath))
    signatures_[*spec.executablePath] = spec.platformSigned;
  if (spec.bundlePath) bundles_[*spec.bundlePath] = std::move(spec);
  apps_[pid] = std::move(a);
  launchOrder_.push_back(pid);
  activationOrder_.push_back(pid);
  return pid;
}

void Desktop::installApp(AppSpec spec) {
  check();
  if (!spec.bundlePath && spec.name) spec.bundlePath = "/Applications/" + *spec.name + ".app";
  if (!spec.executablePath && spec.bundlePath)
    spec.executablePath = *spec.bundlePath + "/Contents/MacOS/" + spec.name.value_or("App");
  if (spec.iconTag.empty())
    spec.iconTag = "icon:" + spec.bundleID.value_or(spec.name.value_or("app"));
  if (spec.executablePath) signatures_[*spec.executablePath] = spec.platformSigned;
  if (!spec.bundlePath) fault("installApp: the application needs a bundle path or a name");
  bundles_[*spec.bundlePath] = std::move(spec);
}

Pid Desktop::launch(AppSpec spec) {
  check();
  Pid pid = parts_.ptable.spawn(spec.name.value_or("App"));
  auto windows = std::make_shared<std::vector<WindowSpec>>(spec.windows);
  double didAfter = spec.didLaunchAfter, finishedAfter = spec.finishedLaunchingAfter;
  double windowsAfter = spec.windowsAfter;
  bool activates = spec.activates;
  registerApp(std::move(spec), pid, true);
  SimApp& a = *findApp(pid);
  parts_.journal.record("desktop", "launch", pidText(pid) + " bundle=" + a.bundleID.value_or("-"));
  postWs(WsEvent::WillLaunch, ref(a));
  listChanged();
  after(
      didAfter,
      [this, pid, activates, finishedAfter, windowsAfter, windows] {
        SimApp* launched = findApp(pid);
        if (!launched) return;
        launched->launched = true;
        postWs(WsEvent::DidLaunch, ref(*launched));
        if (activates) makeFrontmost(pid, Bring::MainAndKey);
        after(
            finishedAfter,
            [this, pid, windowsAfter, windows] {
              SimApp* ready = findApp(pid);
              if (!ready) return;
              if (!ready->finishedLaunching) {
                ready->finishedLaunching = true;
                parts_.journal.record("desktop", "finishedLaunching", pidText(pid));
                appChanged(pid);
              }
              if (windows->empty()) return;
              after(
                  windowsAfter,
                  [this, pid, windows] {
                    if (!findApp(pid)) return;
                    for (auto& w : *windows) openWindow(pid, w);
                  },
                  "launch windows");
            },
            "finished launching");
      },
      "did launch");
  return pid;
}

void Desktop::setFinishedLaunching(Pid pid) {
  check();
  SimApp& a = needApp(pid, "setFinishedLaunching");
  if (a.finishedLaunching) return;
  a.finishedLaunching = true;
  parts_.journal.record("desktop", "finishedLaunching", pidText(pid));
  appChanged(pid);
}

void Desktop::setPolicy(Pid pid, Policy policy) {
  check();
  SimApp& a = needApp(pid, "setPolicy");
  parts_.journal.record("desktop", "policy",
                        pidText(pid) + " policy=" + std::to_string(static_cast<int>(policy)));
  if (a.policy == policy) return;
  a.policy = policy;
  appChanged(pid);
}

void Desktop::makeFrontmost(Pid pid, Bring bring, WindowID key, bool keyAlsoMain) {
  SimApp* a = findApp(pid);
  if (!a) return;
  Pid prev = frontmost_;
  if (a->hidden) doUnhide(pid, "activated");
  frontmost_ = pid;
  std::erase(activationOrder_, pid);
  activationOrder_.insert(activationOrder_.begin(), pid);
  if (key) {
    setKey(*a, key, keyAlsoMain);
  } else {
    refocus(*a);
  }
  if (bring == Bring::MainAndKey) {
    if (a->main && a->main != a->key) raise(a->main);
    if (a->key) raise(a->key);
  }
  if (prev == pid) return;
  parts_.journal.record("desktop", "frontmost", pidText(pid));
  if (const SimApp* p = findApp(prev)) {
    postWs(WsEvent::DidDeactivate, ref(*p));
    if (prev == selfPid()) postAppEvent(AppEvent::ResignedActive);
  }
  postWs(WsEvent::DidActivate, ref(*a));
  if (pid == selfPid()) postAppEvent(AppEvent::BecameActive);
}

void Desktop::handFrontAway(Pid leaving) {
  for (Pid p : activationOrder_) {
    const SimApp* a = findApp(p);
    if (p == leaving || !a || a->hidden || a->policy != Policy::Regular) continue;
    makeFrontmost(p, Bring::MainAndKey);
    return;
  }
  if (frontmost_ == leaving) {
    frontmost_ = 0;
    if (const SimApp* a = findApp(leaving)) postWs(WsEvent::DidDeactivate, ref(*a));
    if (leaving == selfPid()) postAppEvent(AppEvent::ResignedActive);
  }
}

void Desktop::activate(Pid pid) {
  check();
  needApp(pid, "activate");
  parts_.journal.record("desktop", "activate", pidText(pid));
  makeFrontmost(pid, Bring::MainAndKey);
}

void Desktop::doHide(Pid pid, const char* why) {
  SimApp* a = findApp(pid);
  if (!a || a->hidden) return;
  a->hidden = true;
  parts_.journal.record("desktop", "hidden", pidText(pid) + " by=" + why);
  postWs(WsEvent::DidHide, ref(*a));
  if (frontmost_ == pid) handFrontAway(pid);
}

void Desktop::doUnhide(Pid pid, const char* why) {
  SimApp* a = findApp(pid);
  if (!a || !a->hidden) return;
  a->hidden = false;
  a->onScreenAt = nowPlus(a->profile.onScreenDelay);
  parts_.journal.record("desktop", "unhidden", pidText(pid) + " by=" + why);
  postWs(WsEvent::DidUnhide, ref(*a));
}

void Desktop::hide(Pid pid) {
  check();
  needApp(pid, "hide");
  doHide(pid, "user");
}

void Desktop::unhide(Pid pid) {
  check();
  needApp(pid, "unhide");
  doUnhide(pid, "user");
}

void Desktop::endApp(Pid pid, const char* verb, bool endProcess) {
  SimApp* a = findApp(pid);
  if (!a) return;
  parts_.journal.record("desktop", verb, pidText(pid) + " bundle=" + a->bundleID.value_or("-"));
  bool wasFront = frontmost_ == pid;
  if (wasFront) {
    postWs(WsEvent::DidDeactivate, ref(*a));
    if (pid == selfPid()) postAppEvent(AppEvent::ResignedActive);
  }
  for (WindowID id : windowsOf(pid)) destroyWindow(id, true, false);
  AppRef gone = ref(*a);
  gone.snapshot.terminated = true;
  gone.snapshot.active = false;
  releaseObservers(pid);
  std::erase(launchOrder_, pid);
  std::erase(activationOrder_, pid);
  apps_.erase(pid);
  postWs(WsEvent::DidTerminate, gone);
  listChanged();
  if (endProcess && parts_.ptable.exists(pid)) parts_.ptable.end(pid);
  if (wasFront) {
    frontmost_ = 0;
    handFrontAway(pid);
  }
}

void Desktop::quit(Pid pid) {
  check();
  needApp(pid, "quit");
  endApp(pid, "quit", true);
}

void Desktop::crash(Pid pid) {
  check();
  needApp(pid, "crash");
  endApp(pid, "crash", true);
}

void Desktop::handleKey(Pid pid, uint16_t key, uint64_t flags, bool down) {
  SimApp* a = findApp(pid);
  if (!a || !a->profile.closesOnCmdW) return;
  if (key != 13 || flags != 0x100000) {
    a->cmdWDown = false;
    return;
  }
  if (down) {
    a->cmdWDown = true;
    return;
  }
  if (!a->cmdWDown) return;
  a->cmdWDown = false;
  SimWindow* w = findWindow(a->key);
  if (!w || w->owner != pid) return;
  parts_.journal.record("desktop", "close", pidText(pid) + " " + winText(w->number) + " by=cmdW");
  if (pid == selfPid()) postAppEvent(AppEvent::AnyWindowWillClose);
  destroyWindow(w->number, true, true);
}

void Desktop::openInstalled(
    std::string path, OpenConfig config,
    std::function<void(std::optional<Pid>, std::optional<std::string>)> done) {
  if (auto f = openFailures_.find(path); f != openFailures_.end()) {
    parts_.journal.record("apps", "openFailed", "path=" + path + " " + f->second);
    done(std::nullopt, f->second);
    return;
  }
  auto b = bundles_.find(path);
  if (b == bundles_.end()) {
    std::string error = "The application \"" + path + "\" could not be found.";
    parts_.journal.record("apps", "openFailed", "path=" + path + " not found");
    done(std::nullopt, error);
    return;
  }
  if (!config.newInstance) {
    for (Pid p : launchOrder_) {
      const SimApp* a = findApp(p);
      if (a->bundlePath == path) {
        if (config.activates) makeFrontmost(p, Bring::MainAndKey);
        parts_.journal.record("apps", "opened", "path=" + path + " " + pidText(p) + " running");
        done(p, std::nullopt);
        return;
      }
    }
  }
  AppSpec spec = b->second;
  spec.activates = config.activates;
  spec.launchDateWall.reset();
  Pid pid = launch(std::move(spec));
  parts_.journal.record("apps", "opened", "path=" + path + " " + pidText(pid));
  done(pid, std::nullopt);
}

// ---- Session, sleep and power ----

void Desktop::lockScreen() {
  check();
  locked_ = true;
  parts_.journal.record("desktop", "lock");
}

void Desktop::unlockScreen() {
  check();
  locked_ = false;
  parts_.journal.record("desktop", "unlock");
  if (distributed_) distributed_->inject("com.apple.screenIsUnlocked");
}

void Desktop::setOnConsole(bool onConsole) {
  check();
  if (onConsole_ == onConsole) return;
  onConsole_ = onConsole;
  parts_.journal.record("desktop", "console", onConsole ? "on" : "off");
  postWs(onConsole ? WsEvent::SessionBecameActive : WsEvent::SessionResignedActive, std::nullopt);
}

void Desktop::powerOff() {
  check();
  parts_.journal.record("desktop", "powerOff");
  postWs(WsEvent::WillPowerOff, std::nullopt);
}

void Desktop::willSleep() {
  check();
  parts_.journal.record("desktop", "sleep");
  postWs(WsEvent::WillSleep, std::nullopt);
}

void Desktop::didWake() {
  check();
  if (renumberOnWake_) renumberAll(*renumberOnWake_);
  parts_.journal.record("desktop", "wake");
  postWs(WsEvent::DidWake, std::nullopt);
}

void Desktop::setTrusted(bool trusted) {
  check();
  trusted_ = trusted;
  parts_.journal.record("desktop", "trust", trusted ? "on" : "off");
}

void Desktop::grantTrustAfter(double seconds) {
  check();
  after(
      seconds, [this] { setTrusted(true); }, "grant trust");
}

void Desktop::setFrontProcessSymbols(bool psnLookup, bool setFront, bool postRecord) {
  hasPsn_ = psnLookup;
  hasSetFront_ = setFront;
  hasPost_ = postRecord;
}

void Desktop::injectWorkspaceEvent(WsEvent event, std::optional<AppRef> app) {
  check();
  postWs(event, std::move(app));
}

// ---- Events ----

const char* wsEventName(WsEvent e) {
  switch (e) {
    case WsEvent::WillLaunch:
      return "willLaunch";
    case WsEvent::DidLaunch:
      return "didLaunch";
    case WsEvent::DidTerminate:
      return "didTerminate";
    case WsEvent::DidActivate:
      return "didActivate";
    case WsEvent::DidDeactivate:
      return "didDeactivate";
    case WsEvent::DidHide:
      return "didHide";
    case WsEvent::DidUnhide:
      return "didUnhide";
    case WsEvent::WillSleep:
      return "willSleep";
    case WsEvent::DidWake:
      return "didWake";
    case WsEvent::WillPowerOff:
      return "willPowerOff";
    case WsEvent::ActiveSpaceChanged:
      return "activeSpaceChanged";
    case WsEvent::SessionResignedActive:
      return "sessionResignedActive";
    case WsEvent::SessionBecameActive:
      return "sessionBecameActive";
    case WsEvent::ScreenParametersChanged:
      return "screenParametersChanged";
  }
  return "?";
}

void Desktop::postWs(WsEvent event, std::optional<AppRef> app) {
  std::string name = wsEventName(event);
  parts_.journal.record("desktop", "wsEvent",
                        name + (app ? " " + pidText(app->pid) : std::string(" no-app")));
  std::vector<std::shared_ptr<WsListener>> targets;
  for (auto& l : *wsListeners_)
    if (l->event == event && !l->removed) targets.push_back(l);
  if (targets.empty()) return;
  parts_.main.post(
      [targets = std::move(targets), app = std::move(app)] {
        for (auto& l : targets)
          if (!l->removed) l->fn(app);
      },
      "workspace " + name);
}

void Desktop::postAppEvent(AppEvent event) {
  const char* name = event == AppEvent::ResignedActive ? "resignedActive"
                     : event == AppEvent::BecameActive ? "becameActive"
                                                       : "anyWindowWillClose";
  parts_.journal.record("desktop", "appEvent", name);
  std::vector<std::shared_ptr<AppEventListener>> targets;
  for (auto& l : *appEventListeners_)
    if (l->event == event && !l->removed) targets.push_back(l);
  if (targets.empty()) return;
  parts_.main.post(
      [targets = std::move(targets)] {
        for (auto& l : targets)
          if (!l->removed) l->fn();
      },
      std::string("app ") + name);
}

void Desktop::listChanged() {
  appChanged(0);
}

void Desktop::appChanged(Pid pid) {
  std::vector<std::shared_ptr<AppsListener>> targets;
  for (auto& l : *appsListeners_)
    if (l->pid == pid && !l->removed) targets.push_back(l);
  if (targets.empty()) return;
  // Observation callbacks come on a thread of their own, as key-value observation does.
  if (!kvoQueue_) kvoQueue_ = parts_.dispatch.serial("sim.apps.observers", Qos::Default);
  for (auto& l : targets)
    kvoQueue_->async([l] {
      if (!l->removed) l->fn();
    });
}

// ---- Accessibility observers ----

void Desktop::axNotify(Pid pid, const std::shared_ptr<AXNode>& about, std::string_view name,
                       bool appLevel) {
  if (!about) return;
  std::erase_if(observers_, [](const std::weak_ptr<ObserverImpl>& w) { return w.expired(); });
  AXElement element = elementOf(about);
  bool delivered = false;
  for (auto& weak : observers_) {
    auto o = weak.lock();
    if (!o || o->pid != pid || o->released || !o->source) continue;
    for (auto& r : o->registrations) {
      if (r.name != name) continue;
      if (appLevel ? r.node != nullptr : r.node.get() != about.get()) continue;
      o->source->deliver([cb = o->callback, element, n = std::string(name)] { cb(element, n); });
      delivered = true;
      break;
    }
  }
  if (delivered)
    parts_.journal.record("ax", "notify", elementText(element) + " " + std::string(name));
}

void Desktop::releaseObservers(Pid pid) {
  for (auto& weak : observers_)
    if (auto o = weak.lock(); o && o->pid == pid) {
      o->released = true;
      o->registrations.clear();
    }
}

}  // namespace vemble::plat::sim
