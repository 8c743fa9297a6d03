// The X11 desktop's connection, its event thread and the main thread's reading of what changed.

#include "platform/x11/X11Desktop.h"

#include <unistd.h>
#include <algorithm>

#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Uuid.h"
#include "platform/Log.h"

namespace vemble::plat::x11 {

namespace {

constexpr unsigned kModelFields =
    kTitle | kClass | kPid | kType | kState | kDesktop | kFrame | kAttributes;
// A client's pid and class do not change while it lives.
constexpr unsigned kKnownFields = kModelFields & ~(kPid | kClass);
// The source of an activation asked for by a pager, as EWMH names it.
constexpr uint32_t kAskedByPager = 2;
// How long a read waits for the event thread to take in what came before a change of focus.
constexpr double kFocusCatchUp = 0.25;
// How long a window closed or minimised while the focus is on none still explains where the
// window manager moves the focus next.
constexpr auto kHandOffSpan = std::chrono::seconds(2);

// Seconds since 1970 when the process started; none when /proc cannot tell.
std::optional<double> processStartWall(Pid pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // After the name: state is field 3, the start time field 22.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i != 22) continue;
    std::ifstream boot("/proc/stat");
    std::string key;
    long long btime = -1;
    while (boot >> key)
      if (key == "btime") {
        boot >> btime;
        break;
      }
    if (btime < 0) return std::nullopt;
    return double(btime) + std::stod(field) / double(::sysconf(_SC_CLK_TCK));
  }
  return std::nullopt;
}

// More than a sliver of the frame lies on one of the displays.
bool onSomeDisplay(const Rect& frame, const std::vector<DisplayInfo>& displays) {
  for (const DisplayInfo& d : displays) {
    const double w =
        std::min(frame.x + frame.w, d.bounds.x + d.bounds.w) - std::max(frame.x, d.bounds.x);
    const double h =
        std::min(frame.y + frame.h, d.bounds.y + d.bounds.h) - std::max(frame.y, d.bounds.y);
    if (w > 3 && h > 3) return true;
  }
  return false;
}

// The topmost window that is shown on a display and takes the keyboard, or 0 when there is none.
xcb_window_t frontShown(const X11Core::DesktopModel& m, const std::vector<DisplayInfo>& displays) {
  for (auto c = m.clients.rbegin(); c != m.clients.rend(); ++c) {
    using X11Core::WinType;
    const WinType t = c->type == WinType::None && !c->transient ? WinType::Normal : c->type;
    if (t != WinType::Normal && t != WinType::Dialog) continue;
    if (c->viewable && !c->states.hidden && onSomeDisplay(c->frame, displays)) return c->id;
  }
  return 0;
}

std::string executableOf(Pid pid) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return ec ? std::string() : exe.string();
}

}  // namespace

// ---- Choosing and connecting ----

bool X11Desktop::sessionIsX11(std::string* why) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    if (why) *why = "DISPLAY is not set";
    return false;
  }
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (gui && QGuiApplication::platformName() != "xcb") {
    if (why) *why = "Qt runs on " + QGuiApplication::platformName().toStdString() + ", not xcb";
    return false;
  }
  if (!gui) {
    if (why) *why = "no graphical Qt application";
    return false;
  }
  return true;
}

std::unique_ptr<X11Desktop> X11Desktop::connect(MainLoop& main, WorkspaceEvents& hostEvents,
                                                SystemInfo& sys, const std::string& display,
                                                std::string* error) {
  auto x = XConnection::open(display, error);
  if (!x) return nullptr;
  if (!x->hasRandr()) {
    if (error) *error = "the X server has no RandR 1.5";
    return nullptr;
  }
  std::unique_ptr<X11Desktop> d(new X11Desktop(std::move(x), main, hostEvents, sys));
  d->start();
  std::string why;
  d->input = X11Input::open(display, &why);
  if (d->input)
    d->input->placeIn([x = d->x_.get()](Point root) {
      Point o = x->origin();
      return Point{root.x - o.x, root.y - o.y};
    });
  else
    plat::logf("", Level::Error, "X11: no hotkeys (%{public}@)", why);
  d->keyLayout = X11KeyLayout::open(display, &why);
  if (!d->keyLayout) plat::logf("", Level::Error, "X11: no key names (%{public}@)", why);
  return d;
}

X11Desktop::X11Desktop(std::unique_ptr<XConnection> x, MainLoop& main, WorkspaceEvents& hostEvents,
                       SystemInfo& sys)
    : ax(*this),
      ws(*this, sys),
      screens(*this),
      apps(*this, main),
      events(main, hostEvents),
      appEvents(main),
      browsers(*this, main),
      x_(std::move(x)),
      main_(main) {
  systemWide_ = std::make_shared<Node>(
      Node{Node::Kind::SystemWide, 0, 0, std::make_shared<std::atomic<bool>>(false)});
}

void X11Desktop::start() {
  xcb_connection_t* c = x_->c();
  // A window of our own to wake the event thread with when the desktop goes away.
  wakeWindow_ = xcb_generate_id(c);
  // Changes of its properties mark how far the event thread got.
  const uint32_t wakeMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, wakeWindow_, x_->root(), -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                    &wakeMask);
  uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE |
                      XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, x_->root(), XCB_CW_EVENT_MASK, &rootMask);
  xcb_randr_select_input(c, x_->root(),
                         XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                             XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                             XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
  x_->flush();

  // The override-redirect windows already shown.
  RootFacts root = this->root(true);
  for (const WindowFacts& f : readWindows(*x_, root.children, kAttributes))
    if (f.exists && f.overrideRedirect && f.viewable) {
      std::lock_guard g(m_);
      overlays_.insert(f.id);
      watchOverlay(f.id);
    }

  refreshScreens(false);
  modelDirty_ = false;
  std::vector<WindowFacts> facts;
  if (auto model = readModel(&facts)) {
    Snapshot s = *snapshot();
    s.model = *model;
    s.apps = X11Core::applications(*model, {});
    for (const WindowFacts& f : facts)
      if (f.pid > 0 && !s.info.count(f.pid)) s.info[f.pid] = identify(f);
    for (const auto& a : s.apps) order_.push_back(a.pid);
    std::lock_guard g(m_);
    Snapshot& now = editSnapshot();
    now.model = std::move(s.model);
    now.apps = std::move(s.apps);
    now.info = std::move(s.info);
  }
  reader_ = std::thread([this] { readEvents(); });
}

X11Desktop::~X11Desktop() {
  // The input's reader places the pointer through our connection: it stops before that goes.
  input.reset();
  stopping_ = true;
  if (reader_.joinable()) {
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = wakeWindow_;
    wake.type = x_->atoms().wake;
    xcb_send_event(x_->c(), 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&wake));
    x_->flush();
    reader_.join();
  }
}

void X11Desktop::install(Platform& p) {
  p.ax = &ax;
  p.ws = &ws;
  p.screens = &screens;
  p.apps = &apps;
  p.browsers = &browsers;
  browsers.prefetch();
  p.workspace = &events;
  p.appEvents = &appEvents;
  p.front = &front;
  if (input) {
    p.taps = input.get();
    p.monitors = input.get();
    p.caps = input.get();
  }
  if (keyLayout) p.keyLayout = keyLayout.get();
  if (!wallpapers) wallpapers = X11Wallpapers::open(x_->displayName());
  if (wallpapers) p.wallpapers = wallpapers.get();
}

// ---- Events ----

void X11Desktop::readEvents() {
  const int randr = x_->randrEventBase();
  const xcb_window_t root = x_->root();
  auto& e = x_->ewmh();
  // The events that came together are taken in before a waiter wakes: a phase's moves answer in
  // a burst, and each waiter wakes once for it instead of once per event. A stream that never
  // pauses still wakes them every few events.
  bool awaited = false;
  int taken = 0;
  auto next = [&]() -> xcb_generic_event_t* {
    xcb_generic_event_t* queued = ++taken < 32 ? xcb_poll_for_event(x_->c()) : nullptr;
    if (!queued || taken >= 32) {
      taken = 0;
      if (std::exchange(awaited, false)) wakeWaiters();
    }
    return queued ? queued : xcb_wait_for_event(x_->c());
  };
  xcb_generic_event_t* ev = xcb_wait_for_event(x_->c());
  for (; ev; ev = next()) {
    const uint8_t type = ev->response_type & 0x7f;
    bool model = false, screens = false, stop = false;
    awaited |= noteEvent(ev);
    if (type == 0) {
      // An error about a window that went away meanwhile.
    } else if (type == XCB_CLIENT_MESSAGE) {
      auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
      stop = m->window == wakeWindow_ && stopping_;
    } else if (type == randr + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randr + XCB_RANDR_NOTIFY) {
      screens = true;
    } else if (type == XCB_PROPERTY_NOTIFY) {
      auto* p = reinterpret_cast<xcb_property_notify_event_t*>(ev);
      if (p->window == wakeWindow_)
        ;  // a mark of how far the events were taken in
      else if (p->atom == e._NET_WORKAREA || p->atom == e._NET_WM_STRUT ||
               p->atom == e._NET_WM_STRUT_PARTIAL || p->atom == e._NET_NUMBER_OF_DESKTOPS)
        screens = true;
      else
        model = true;
    } else if (type == XCB_MAP_NOTIFY) {
      auto* m = reinterpret_cast<xcb_map_notify_event_t*>(ev);
      if (m->event == root && m->override_redirect && m->window != sink_) {
        std::lock_guard g(m_);
        overlays_.insert(m->window);
        watchOverlay(m->window);
      }
      model = true;
    } else if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
      xcb_window_t w = type == XCB_UNMAP_NOTIFY
                           ? reinterpret_cast<xcb_unmap_notify_event_t*>(ev)->window
                           : reinterpret_cast<xcb_destroy_notify_event_t*>(ev)->window;
      {
        std::lock_guard g(m_);
        if (overlays_.erase(w)) forgetOverlay(w);
      }
      model = true;
    } else if (type == XCB_REPARENT_NOTIFY) {
      auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(ev);
      {
        std::lock_guard g(m_);
        if (overlays_.erase(r->window)) forgetOverlay(r->window);
      }
      model = true;
    } else if (type == XCB_CONFIGURE_NOTIFY) {
      auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
      screens = c->window == root;
      if (screens) x_->noteRootSize(c->width, c->height);
      model = true;
    } else {
      model = true;
    }
    std::free(ev);
    if (stop) {
      wakeWaiters();
      return;
    }
    if (screens) screensDirty_ = true;
    if (model) modelDirty_ = true;
    if ((screens || model) && !pumpQueued_.exchange(true)) {
      std::weak_ptr<bool> alive = alive_;
      main_.post(
          [this, alive] {
            if (alive.lock()) pump();
          },
          "X11 desktop events");
    }
  }
  wakeWaiters();
  plat::logf("", Level::Error, "X11: the connection to the X server %{public}@ ended",
             x_->displayName());
}

void X11Desktop::pump() {
  pumpQueued_ = false;
  if (screensDirty_.exchange(false)) refreshScreens(true);
  if (!modelDirty_.exchange(false)) return;
  std::vector<WindowFacts> facts;
  auto model = readModel(&facts);
  if (!model) return;
  if (std::optional<xcb_window_t> to = std::exchange(focusBack_, std::nullopt)) {
    if (*to) {
      sendToRoot(*to, x_->ewmh()._NET_ACTIVE_WINDOW, {kAskedByPager, XCB_CURRENT_TIME, 0, 0, 0});
      x_->flush();
    } else {
      focusSink();
    }
  }
  const std::shared_ptr<const Snapshot> before = snapshot();
  auto after = std::make_shared<Snapshot>(*before);
  after->model = std::move(*model);
  after->apps = X11Core::applications(after->model, order_);
  for (const WindowFacts& f : facts)
    if (f.pid > 0 && !after->info.count(f.pid)) after->info[f.pid] = identify(f);
  std::set<Pid> live;
  for (const auto& a : after->apps) live.insert(a.pid);
  std::erase_if(after->info, [&](const auto& e) { return !live.count(e.first); });
  order_.clear();
  for (const auto& a : after->apps) order_.push_back(a.pid);
  {
    std::lock_guard g(m_);
    // Only the windows and applications come from this read.
    after->desktops = snap_->desktops;
    after->displays = snap_->displays;
    after->screens = snap_->screens;
    snap_ = after;
    for (auto it = main_windows_.begin(); it != main_windows_.end();)
      it = live.count(it->first) ? std::next(it) : main_windows_.erase(it);
  }
  deliver(X11Core::changes(before->model, after->model), *before, *after);
}

std::optional<X11Core::DesktopModel> X11Desktop::readModel(std::vector<WindowFacts>* out) {
  std::vector<xcb_window_t> known;
  bool focusNews = false;
  {
    std::lock_guard g(m_);
    for (const auto& c : snap_->model.clients) known.push_back(c.id);
    focusNews = focusMoves_ != focusMovesRead_;
  }
  RootFacts root = this->root(false);
  if (!root.ok) return std::nullopt;
  // When the focus moved, the events that came before this read are all taken in first, so that
  // the windows taken down meanwhile are counted with it and not with the next read.
  // The first read comes before the event thread runs, and decides nothing about the focus.
  if (lastActive_ && (focusNews || root.active != *lastActive_)) catchUp(kFocusCatchUp);
  uint64_t focusMoves = 0, withdrawals = 0;
  {
    std::lock_guard g(m_);
    focusMoves = focusMoves_;
    withdrawals = withdrawals_;
  }
  std::map<xcb_window_t, WindowFacts> got;
  for (WindowFacts& f : facts(known, kKnownFields)) {
    const xcb_window_t id = f.id;
    got[id] = std::move(f);
  }

  std::vector<xcb_window_t> fresh;
  for (xcb_window_t w : root.stacking)
    if (!got.count(w)) fresh.push_back(w);
  for (WindowFacts& f : readWindows(*x_, fresh, kModelFields)) {
    xcb_window_t id = f.id;
    got[id] = std::move(f);
  }
  // New clients: their changes reach us from now on, and their frames place them in the
  // stacking, found together.
  for (xcb_window_t w : fresh) {
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x_->c(), w, XCB_CW_EVENT_MASK, &mask);
  }
  std::set<xcb_window_t> direct;
  const std::map<xcb_window_t, xcb_window_t> freshFrames = framesOf(*x_, fresh, &direct);
  {
    std::lock_guard g(m_);
    for (xcb_window_t w : fresh) {
      watched_.insert(w);
      // What is read from now on is kept; the facts above were read before the events were
      // asked for.
      auto frame = freshFrames.find(w);
      watch(w, frame == freshFrames.end() ? std::nullopt : std::optional(frame->second),
            direct.count(w) > 0);
      if (got[w].exists && got[w].pid > 0) pids_[w] = got[w].pid;
    }
    ++ownersVersion_;
  }
  x_->flush();

  X11Core::DesktopModel m;
  m.active = root.active;
  m.currentDesktop = root.currentDesktop;
  std::set<xcb_window_t> stacked(root.stacking.begin(), root.stacking.end());
  std::lock_guard g(m_);
  for (xcb_window_t w : root.stacking) {
    WindowFacts& f = got[w];
    if (!f.exists) continue;
    if (f.pid == 0)
      if (auto it = pids_.find(w); it != pids_.end()) f.pid = it->second;
    X11Core::ClientWindow c;
    c.id = w;
    c.pid = f.pid;
    c.title = f.title;
    c.frame = x_->toWS(f.frame());
    c.type = X11Core::firstKnownType(f.types);
    c.states = X11Core::statesNamed(f.states);
    c.states.hidden = c.states.hidden || f.iconic;
    c.hiddenWithApp = f.hiddenWithApp;
    c.transient = f.transient;
    c.viewable = f.viewable;
    c.desktop = f.desktop;
    m.clients.push_back(std::move(c));
    if (out) out->push_back(f);
  }
  // The focus on a window off every display (a parked one), where nobody sees it, counts as no
  // application active (as with the focus on the desktop) unless a user brought it there. The
  // window manager keeps the focus on a window moved away while focused, and hands it to the next
  // window in its focus order, parked or not, when the focused one closes or is minimised (often
  // through a moment with the focus on none): neither brings the window forward. Moving the focus
  // there from a client still shown, or from none of them with no client gone, is a user's choice
  // (a pager, the window switcher), as on screen. The main thread may read only after a window
  // opened, took the focus and went (it also draws and animates our panels): a window closed or
  // minimised since the last read, with the focus moved meanwhile, is a hand-off too, even when
  // no read saw the window that went.
  const xcb_window_t raw = m.active;
  const X11Core::ClientWindow* focused = m.find(raw);
  const bool focusMoved = focusMoves != std::exchange(focusMovesRead_, focusMoves);
  bool withdrawn = withdrawals != std::exchange(withdrawalsRead_, withdrawals);
  // The window manager may take a minimised frame down only after an animation, and marks the
  // client hidden at once: a client hidden or gone since the last read counts as well.
  for (const X11Core::ClientWindow& c : m.clients) {
    const X11Core::ClientWindow* was = snap_->model.find(c.id);
    if (c.states.hidden && (!was || !was->states.hidden)) withdrawn = true;
  }
  for (const X11Core::ClientWindow& c : snap_->model.clients)
    if (!m.find(c.id)) withdrawn = true;
  // A read in the moment with the focus on none keeps what it saw go for the read that finds
  // where the focus went, for a little while.
  const auto now = std::chrono::steady_clock::now();
  if (withdrawnAt_ && now - *withdrawnAt_ > kHandOffSpan) withdrawnAt_.reset();
  if (withdrawnAt_) withdrawn = true;
  if (focused && !snap_->displays.empty() && !onSomeDisplay(focused->frame, snap_->displays)) {
    if (!lastActive_) {
      focusOffDisplays_ = 0;
    } else if (*lastActive_ != raw || (focusMoved && withdrawn && focusOffDisplays_ != raw)) {
      const X11Core::ClientWindow* before = m.find(lastClient_);
      const bool handedOn =
          withdrawn || (lastClient_ && (!before || !before->viewable || before->states.hidden));
      focusOffDisplays_ = handedOn ? 0 : raw;
      // Keys typed now would go into a window nobody sees: the focus goes to the front window
      // shown, else to the program's sink.
      if (handedOn) {
        focusBack_ = frontShown(m, snap_->displays);
        lastClient_ = 0;
      }
    }
    if (focusOffDisplays_ != raw) m.active = 0;
  } else {
    focusOffDisplays_ = 0;
  }
  if (focused)
    withdrawnAt_.reset();
  else if (withdrawn && !withdrawnAt_)
    withdrawnAt_ = now;
  lastActive_ = raw;
  if (focused && !focusBack_) lastClient_ = raw;
  // Forget what belonged to clients that are no longer managed.
  for (auto it = watched_.begin(); it != watched_.end();) {
    if (stacked.count(*it)) {
      ++it;
      continue;
    }
    dropFrame(*it);
    cache_.erase(*it);
    pids_.erase(*it);
    ++ownersVersion_;
    it = watched_.erase(it);
  }
  editSnapshot().desktops = root.desktops;
  return m;
}

AppInfo X11Desktop::identify(const WindowFacts& f) {
  AppInfo info;
  info.pid = f.pid;
  info.finishedLaunching = true;
  info.launchDateWall = processStartWall(f.pid);
  std::string exe = executableOf(f.pid);
  if (!exe.empty()) info.executablePath = exe;
  if (f.pid == ::getpid()) {
    SelfApp& self = apps.self();
    info.bundleID = self.bundleID();
    info.name = self.name();
    info.bundlePath = self.bundlePath();
    return info;
  }
  X11Core::ClientIdentity client{f.gtkApplicationId, f.wmInstance, f.wmClass, exe};
  X11Core::AppIdentity id = X11Core::identify(client, entries());
  info.bundleID = id.bundleID;
  info.name = id.name;
  info.bundlePath = id.bundlePath;
  return info;
}

std::shared_ptr<const X11Desktop::Snapshot> X11Desktop::snapshot() const {
  std::lock_guard g(m_);
  return snap_;
}

X11Desktop::Snapshot& X11Desktop::editSnapshot() {
  if (snap_.use_count() > 1) snap_ = std::make_shared<Snapshot>(*snap_);
  return *snap_;
}

namespace {
// The application's fields as the last read has them.
AppInfo infoIn(const X11Desktop::Snapshot& s, const X11Core::AppModel& a) {
  AppInfo info;
  if (auto it = s.info.find(a.pid); it != s.info.end()) info = it->second;
  info.pid = a.pid;
  info.policy = a.regular ? Policy::Regular : Policy::Accessory;
  info.hidden = a.hidden;
  info.active = a.active;
  info.finishedLaunching = true;
  return info;
}
}  // namespace

std::optional<AppInfo> X11Desktop::appInfo(Pid pid) const {
  const std::shared_ptr<const Snapshot> s = snapshot();
  for (const auto& a : s->apps)
    if (a.pid == pid) return infoIn(*s, a);
  return std::nullopt;
}

std::vector<AppInfo> X11Desktop::appInfos() const {
  const std::shared_ptr<const Snapshot> s = snapshot();
  std::vector<AppInfo> out;
  out.reserve(s->apps.size());
  for (const auto& a : s->apps) out.push_back(infoIn(*s, a));
  return out;
}

void X11Desktop::deliver(const std::vector<X11Core::Change>& changes, const Snapshot& before,
                         const Snapshot& after) {
  using K = X11Core::Change::Kind;
  auto ref = [](const Snapshot& s, Pid pid) -> std::optional<AppRef> {
    for (const auto& a : s.apps)
      if (a.pid == pid) return AppRef{pid, infoIn(s, a)};
    return std::nullopt;
  };
  bool listChanged = false;
  std::set<Pid> policyChanged;
  for (const X11Core::Change& c : changes) {
    switch (c.kind) {
      case K::Launched:
        events.announce(WsEvent::WillLaunch, ref(after, c.pid));
        events.announce(WsEvent::DidLaunch, ref(after, c.pid));
        listChanged = true;
        break;
      case K::WindowCreated:
        notify(c.pid, c.window, ax::kWindowCreated);
        break;
      case K::WindowMoved:
        notify(c.pid, c.window, ax::kWindowMoved);
        break;
      case K::WindowResized:
        notify(c.pid, c.window, ax::kWindowResized);
        break;
      case K::TitleChanged:
        notify(c.pid, c.window, ax::kTitleChanged);
        break;
      case K::Hidden:
        events.announce(WsEvent::DidHide, ref(after, c.pid));
        break;
      case K::Unhidden:
        bringBackHiddenWithApp(after, c.pid);
        events.announce(WsEvent::DidUnhide, ref(after, c.pid));
        break;
      case K::PolicyChanged:
        policyChanged.insert(c.pid);
        break;
      case K::Deactivated:
        events.announce(WsEvent::DidDeactivate, ref(after, c.pid));
        break;
      case K::Activated:
        events.announce(WsEvent::DidActivate, ref(after, c.pid));
        break;
      case K::FocusedWindowChanged:
        notify(c.pid, c.window, ax::kFocusedWindowChanged);
        break;
      case K::WindowDestroyed:
        notify(c.pid, c.window, ax::kUIElementDestroyed);
        markGone(c.window);
        break;
      case K::Terminated: {
        auto gone = ref(before, c.pid);
        if (gone) {
          gone->snapshot.terminated = true;
          gone->snapshot.active = false;
        }
        events.announce(WsEvent::DidTerminate, gone);
        listChanged = true;
        break;
      }
      case K::ActiveSpaceChanged:
        events.announce(WsEvent::ActiveSpaceChanged, std::nullopt);
        break;
    }
  }
  // The program's own windows: one of them gone has closed; the active window becoming one of
  // them, or no longer one, is the program's own activation or resignation.
  const Pid self = ::getpid();
  auto ownActive = [self](const Snapshot& s) {
    const X11Core::ClientWindow* c = s.model.find(s.model.active);
    return c && c->pid == self;
  };
  for (const X11Core::ClientWindow& c : before.model.clients)
    if (c.pid == self && !after.model.find(c.id)) {
      appEvents.announce(AppEvent::AnyWindowWillClose);
      break;
    }
  if (const bool was = ownActive(before), is = ownActive(after); was != is)
    appEvents.announce(is ? AppEvent::BecameActive : AppEvent::ResignedActive);
  std::vector<std::shared_ptr<std::function<void()>>> calls;
  {
    std::lock_guard g(appObserversMutex);
    if (listChanged) calls = listObservers;
    for (Pid p : policyChanged)
      for (auto [it, end] = appObservers.equal_range(p); it != end; ++it)
        calls.push_back(it->second);
  }
  for (const auto& fn : calls) (*fn)();
}

void X11Desktop::focusSink() {
  xcb_connection_t* c = x_->c();
  if (!sink_) {
    // Input only, so there is nothing to see, and beyond the root's corner, so that no pointer
    // reaches it; the window manager leaves it alone. The window manager marks no window active
    // while it has the focus.
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t bypass = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, x_->root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &bypass);
    sink_ = w;
    xcb_map_window(c, w);
  }
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, sink_, XCB_CURRENT_TIME);
  x_->flush();
}

void X11Desktop::bringBackHiddenWithApp(const Snapshot& s, Pid pid) {
  // A window of a hidden application came back by another hand than ours (a taskbar): the whole
  // application comes back, and none of its windows is left marked as hidden with it.
  bool any = false;
  for (const X11Core::ClientWindow& c : s.model.clients) {
    if (c.pid != pid || !c.hiddenWithApp) continue;
    markHiddenWithApp(c.id, false);
    if (c.states.hidden) sendToRoot(c.id, x_->atoms().wmChangeState, {1, 0, 0, 0, 0});
    any = true;
  }
  if (any) x_->flush();
}

void X11Desktop::markHiddenWithApp(xcb_window_t w, bool on) {
  // A read before the change's event arrives asks the server.
  forget(w, kState);
  const xcb_atom_t mark = x_->atoms().appHidden;
  if (on) {
    const uint32_t one = 1;
    xcb_change_property(x_->c(), XCB_PROP_MODE_REPLACE, w, mark, XCB_ATOM_CARDINAL, 32, 1, &one);
  } else {
    xcb_delete_property(x_->c(), w, mark);
  }
}

std::string X11Desktop::serverSession() {
  std::call_once(serverSessionOnce_, [this] {
    static constexpr std::string_view kName = "_VEMBLE_SERVER_SESSION";
    xcb_connection_t* c = x_->c();
    xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(kName.size()), kName.data()), nullptr);
    x_->countRoundTrip();
    const xcb_atom_t atom = a ? a->atom : XCB_ATOM_NONE;
    std::free(a);
    if (atom == XCB_ATOM_NONE) return;
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, x_->root(), atom, XCB_ATOM_STRING, 0, 16), nullptr);
    x_->countRoundTrip();
    if (p && p->format == 8 && xcb_get_property_value_length(p) > 0)
      serverSession_.assign(static_cast<const char*>(xcb_get_property_value(p)),
                            static_cast<size_t>(xcb_get_property_value_length(p)));
    std::free(p);
    if (!serverSession_.empty()) return;
    // The property stays with the server after this program ends, and goes with it.
    serverSession_ = Uuid::random().string();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x_->root(), atom, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(serverSession_.size()), serverSession_.data());
    x_->flush();
  });
  return serverSession_;
}

uint32_t X11Desktop::sendToRoot(xcb_window_t w, xcb_atom_t type, std::array<uint32_t, 5> data) {
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = w;
  m.type = type;
  for (size_t i = 0; i < 5; ++i) m.data.data32[i] = data[i];
  return xcb_send_event(x_->c(), 0, x_->root(),
                        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                        reinterpret_cast<const char*>(&m))
      .sequence;
}

}  // namespace vemble::plat::x11
