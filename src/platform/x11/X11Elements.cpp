// Accessibility over client windows: elements, the attributes read from the server as they are
// asked, the changes and actions sent as a pager would send them, and observers.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/x11/X11Desktop.h"

namespace vemble::plat::x11 {

namespace {

using Node = X11Desktop::Node;

constexpr std::string_view kFocusedAttr = "AXFocused", kButtonRole = "AXButton",
                           kSystemWideRole = "AXSystemWide", kApplicationRole = "AXApplication";
constexpr uint32_t kSourcePager = 2;
constexpr uint32_t kIconicState = 3;
// A window manager maps a window back where it was when asked for the normal state; a map request
// of our own would have it placed like a new window.
constexpr uint32_t kNormalState = 1;
// How long a move's events may take before the server is asked to catch up (a loaded server).
constexpr double kLandingWait = 2.0;

// Which reads an attribute of a window needs.
unsigned fieldsFor(std::string_view attr) {
  if (attr == ax::kTitle) return kTitle;
  if (attr == ax::kSubrole) return kType;
  if (attr == ax::kPosition || attr == ax::kSize) return kFrame;
  if (attr == ax::kMinimized || attr == ax::kFullScreen) return kState;
  if (attr == ax::kCloseButton || attr == ax::kMinimizeButton || attr == ax::kChildren)
    return kActions;
  return 0;
}

bool allows(const WindowFacts& f, std::string_view action) {
  // A window manager that publishes no allowed actions restricts none.
  return f.actions.empty() ||
         std::find(f.actions.begin(), f.actions.end(), action) != f.actions.end();
}

AX<AXValue> okValue(AXValue v) {
  return {AXError::Success, std::move(v)};
}
AX<AXValue> failed(AXError e) {
  return {e, {}};
}

}  // namespace

// ---- Elements ----

const Node* X11Desktop::nodeOf(const AXElement& e) {
  return static_cast<const Node*>(e.identity());
}

AXElement X11Desktop::windowElement(xcb_window_t w, Pid pid) {
  std::lock_guard g(m_);
  Elements& e = elements_[w];
  if (!e.window)
    e.window = std::make_shared<Node>(
        Node{Node::Kind::Window, pid, w, std::make_shared<std::atomic<bool>>(false)});
  return AXElement(e.window, e.window->pid);
}

AXElement X11Desktop::buttonElement(xcb_window_t w, Pid pid, bool close) {
  std::lock_guard g(m_);
  Elements& e = elements_[w];
  if (!e.window)
    e.window = std::make_shared<Node>(
        Node{Node::Kind::Window, pid, w, std::make_shared<std::atomic<bool>>(false)});
  std::shared_ptr<Node>& b = close ? e.close : e.minimize;
  if (!b)
    b = std::make_shared<Node>(
        Node{close ? Node::Kind::CloseButton : Node::Kind::MinimizeButton, pid, w, e.window->gone});
  return AXElement(b, pid);
}

void X11Desktop::markGone(xcb_window_t w) {
  std::lock_guard g(m_);
  auto it = elements_.find(w);
  if (it == elements_.end()) return;
  it->second.window->gone->store(true);
  // A later window that reuses the XID gets elements of its own.
  elements_.erase(it);
}

Pid X11Desktop::pidOf(xcb_window_t w) {
  {
    std::lock_guard g(m_);
    if (auto it = pids_.find(w); it != pids_.end()) return it->second;
  }
  auto facts = this->facts(std::span(&w, 1), kPid);
  return facts.empty() ? 0 : facts.front().pid;
}

std::optional<std::vector<xcb_window_t>> X11Desktop::clientsOf(Pid pid) {
  {
    // While the stacking and every client's owner are known from the events, the lists come
    // from memory with no copy of the root's lists.
    std::lock_guard g(m_);
    if (rootCache_.fresh) {
      if (ownedVersion_ != ownersVersion_) {
        ownedVersion_ = ownersVersion_;
        owned_.clear();
        ownedComplete_ = true;
        const std::vector<xcb_window_t>& stacking = rootCache_.facts.stacking;
        for (auto it = stacking.rbegin(); ownedComplete_ && it != stacking.rend(); ++it) {
          auto owner = pids_.find(*it);
          ownedComplete_ = owner != pids_.end();
          if (ownedComplete_) owned_[owner->second].push_back(*it);
        }
      }
      if (ownedComplete_) {
        auto it = owned_.find(pid);
        return it == owned_.end() ? std::vector<xcb_window_t>{} : it->second;
      }
    }
  }
  RootFacts root = this->root(false);
  if (!root.ok) return std::nullopt;
  std::vector<xcb_window_t> unknown;
  std::map<xcb_window_t, Pid> owners;
  {
    std::lock_guard g(m_);
    for (xcb_window_t w : root.stacking) {
      if (auto it = pids_.find(w); it != pids_.end())
        owners[w] = it->second;
      else
        unknown.push_back(w);
    }
  }
  for (const WindowFacts& f : facts(unknown, kPid))
    if (f.exists) owners[f.id] = f.pid;
  std::vector<xcb_window_t> out;
  for (auto it = root.stacking.rbegin(); it != root.stacking.rend(); ++it)
    if (owners.count(*it) && owners[*it] == pid) out.push_back(*it);
  return out;
}

void X11Desktop::setMain(Pid pid, xcb_window_t w) {
  std::lock_guard g(m_);
  main_windows_[pid] = w;
}

std::optional<xcb_window_t> X11Desktop::mainWindow(Pid pid) {
  auto clients = clientsOf(pid);
  if (!clients || clients->empty()) return std::nullopt;
  std::lock_guard g(m_);
  if (auto it = main_windows_.find(pid); it != main_windows_.end())
    if (std::find(clients->begin(), clients->end(), it->second) != clients->end())
      return it->second;
  return clients->front();
}

void X11Desktop::notify(Pid pid, std::optional<xcb_window_t> window, std::string_view name) {
  std::vector<std::shared_ptr<Observer>> live;
  {
    std::lock_guard g(observersMutex);
    std::erase_if(observers, [](const auto& w) { return w.expired(); });
    for (const auto& w : observers)
      if (auto o = w.lock(); o && o->pid == pid) live.push_back(o);
  }
  if (live.empty()) return;
  const bool appLevel = name == ax::kWindowCreated || name == ax::kFocusedWindowChanged;
  AXElement subject = window ? windowElement(*window, pid) : ax.application(pid);
  for (const auto& o : live) {
    bool wanted = false;
    {
      std::lock_guard g(observersMutex);
      for (const auto& [element, n] : o->registrations) {
        if (n != name) continue;
        const Node* node = nodeOf(element);
        if (appLevel ? node->kind == Node::Kind::Application : element == subject) wanted = true;
      }
    }
    if (!wanted || !o->source) continue;
    std::string copy(name);
    o->source->deliver([cb = o->callback, subject, copy] { cb(subject, copy); });
  }
}

// The reads a window's attributes need, for many windows at once: every request is sent before
// the first answer is awaited.
class WindowReads {
 public:
  WindowReads(X11Desktop& d, std::span<const AXElement> elements,
              std::span<const std::string_view> attrs)
      : facts_(elements.size()) {
    unsigned fields = 0;
    bool needsActive = false;
    for (std::string_view a : attrs) {
      fields |= fieldsFor(a);
      needsActive = needsActive || a == kFocusedAttr;
    }
    std::vector<xcb_window_t> windows;
    std::vector<size_t> at;
    for (size_t i = 0; i < elements.size(); ++i) {
      if (elements[i].isNull()) continue;
      const Node* n = X11Desktop::nodeOf(elements[i]);
      if (n->kind != Node::Kind::Window || n->gone->load()) continue;
      windows.push_back(n->window);
      at.push_back(i);
    }
    if (windows.empty()) return;
    if (needsActive) active_ = d.root(false).active;
    if (!fields) {
      for (size_t k = 0; k < windows.size(); ++k) facts_[at[k]] = WindowFacts{.id = windows[k]};
      return;
    }
    std::vector<WindowFacts> got = d.facts(windows, fields);
    for (size_t k = 0; k < windows.size(); ++k) facts_[at[k]] = std::move(got[k]);
  }
  bool asked(size_t i) const { return facts_[i].has_value(); }
  WindowFacts facts(size_t i) { return std::move(*facts_[i]); }
  xcb_window_t active() const { return active_; }

 private:
  std::vector<std::optional<WindowFacts>> facts_;
  xcb_window_t active_ = 0;
};

// A window's attributes from one read of its facts.
void windowValues(X11Desktop& d, const Node& node, std::span<const std::string_view> attrs,
                  const WindowFacts& f, xcb_window_t active, AX<std::vector<AXValue>>& out) {
  const Node* n = &node;
  auto put = [&](AX<AXValue> r) {
    out.value.push_back(r.ok() ? std::move(r.value) : AXValue(r.err));
  };
  for (std::string_view a : attrs) {
    if (a == ax::kRole) {
      put(okValue(std::string(ax::kRoleWindow)));
    } else if (a == ax::kSubrole) {
      put(okValue(X11Core::subroleFor(X11Core::firstKnownType(f.types), f.transient)));
    } else if (a == ax::kTitle) {
      put(okValue(f.title));
    } else if (a == ax::kPosition) {
      put(okValue(d.x().toWS(f.frame()).origin()));
    } else if (a == ax::kSize) {
      Rect fr = f.frame();
      put(okValue(Size{fr.w, fr.h}));
    } else if (a == ax::kMinimized) {
      // A window iconified with its whole application is hidden, not minimised.
      put(okValue((f.iconic || X11Core::statesNamed(f.states).hidden) && !f.hiddenWithApp));
    } else if (a == ax::kFullScreen) {
      // A full-screen window here covers its monitor among the other windows of the desktop, not
      // in a place of its own that is left alone: it leaves and returns with its workspace like
      // any other. Its frame is moved past the window manager, so it stays full screen.
      put(okValue(false));
    } else if (a == ax::kMain) {
      auto main = d.mainWindow(n->pid);
      put(okValue(main && *main == n->window));
    } else if (a == kFocusedAttr) {
      put(okValue(active == n->window));
    } else if (a == ax::kCloseButton) {
      put(allows(f, "_NET_WM_ACTION_CLOSE") ? okValue(d.buttonElement(n->window, n->pid, true))
                                            : failed(AXError::NoValue));
    } else if (a == ax::kMinimizeButton) {
      put(allows(f, "_NET_WM_ACTION_MINIMIZE") ? okValue(d.buttonElement(n->window, n->pid, false))
                                               : failed(AXError::NoValue));
    } else if (a == ax::kChildren) {
      std::vector<AXElement> kids;
      if (allows(f, "_NET_WM_ACTION_CLOSE"))
        kids.push_back(d.buttonElement(n->window, n->pid, true));
      if (allows(f, "_NET_WM_ACTION_MINIMIZE"))
        kids.push_back(d.buttonElement(n->window, n->pid, false));
      put(okValue(std::move(kids)));
    } else if (a == ax::kIdentifier || a == ax::kDocument) {
      put(failed(AXError::NoValue));
    } else {
      put(failed(AXError::AttributeUnsupported));
    }
  }
}

// ---- The family ----

AXElement X11Accessibility::systemWide() {
  return AXElement(d_.systemWide_, 0, true);
}

AXElement X11Accessibility::application(Pid pid) {
  // Fresh on every call, as the platform's are.
  return AXElement(std::make_shared<Node>(Node{Node::Kind::Application, pid, 0,
                                               std::make_shared<std::atomic<bool>>(false)}),
                   pid);
}

AX<AXValue> X11Accessibility::copy(const AXElement& element, std::string_view attribute) {
  auto many = copyMany(element, std::span(&attribute, 1));
  if (!many.ok()) return failed(many.err);
  AXValue& v = many.value.front();
  if (auto* e = std::get_if<AXError>(&v)) return failed(*e);
  return okValue(std::move(v));
}

AX<std::vector<AXValue>> X11Accessibility::copyMany(const AXElement& element,
                                                    std::span<const std::string_view> attrs) {
  AX<std::vector<AXValue>> out;
  if (element.isNull()) {
    out.err = AXError::IllegalArgument;
    return out;
  }
  const Node* n = X11Desktop::nodeOf(element);
  if (n->gone->load()) {
    out.err = AXError::InvalidUIElement;
    return out;
  }
  auto put = [&](AX<AXValue> r) {
    out.value.push_back(r.ok() ? std::move(r.value) : AXValue(r.err));
  };
  out.err = AXError::Success;

  if (n->kind == Node::Kind::SystemWide) {
    for (std::string_view a : attrs) {
      if (a == ax::kRole) {
        put(okValue(std::string(kSystemWideRole)));
      } else if (a == "AXFocusedApplication") {
        auto front = d_.apps.frontmost();
        put(front ? okValue(application(front->pid)) : failed(AXError::NoValue));
      } else {
        put(failed(AXError::AttributeUnsupported));
      }
    }
    return out;
  }

  if (n->kind == Node::Kind::Application) {
    auto clients = d_.clientsOf(n->pid);
    if (!clients || (clients->empty() && !d_.appInfo(n->pid))) {
      out.err = AXError::CannotComplete;
      return out;
    }
    for (std::string_view a : attrs) {
      if (a == ax::kRole) {
        put(okValue(std::string(kApplicationRole)));
      } else if (a == ax::kTitle) {
        auto info = d_.appInfo(n->pid);
        put(info && info->name ? okValue(*info->name) : failed(AXError::NoValue));
      } else if (a == ax::kWindows || a == ax::kChildren) {
        std::vector<AXElement> list;
        for (xcb_window_t w : *clients) list.push_back(d_.windowElement(w, n->pid));
        put(okValue(std::move(list)));
      } else if (a == ax::kFocusedWindow) {
        xcb_window_t active = d_.root(false).active;
        bool owned = std::find(clients->begin(), clients->end(), active) != clients->end();
        put(owned ? okValue(d_.windowElement(active, n->pid)) : failed(AXError::NoValue));
      } else if (a == ax::kMainWindow) {
        auto main = d_.mainWindow(n->pid);
        put(main ? okValue(d_.windowElement(*main, n->pid)) : failed(AXError::NoValue));
      } else {
        put(failed(AXError::AttributeUnsupported));
      }
    }
    return out;
  }

  if (n->kind == Node::Kind::CloseButton || n->kind == Node::Kind::MinimizeButton) {
    bool close = n->kind == Node::Kind::CloseButton;
    for (std::string_view a : attrs) {
      if (a == ax::kRole)
        put(okValue(std::string(kButtonRole)));
      else if (a == ax::kSubrole)
        put(okValue(std::string(close ? "AXCloseButton" : "AXMinimizeButton")));
      else if (a == ax::kEnabled)
        put(okValue(true));
      else
        put(failed(AXError::AttributeUnsupported));
    }
    return out;
  }

  // A window: everything the attributes need in one round trip.
  WindowFacts f;
  xcb_window_t active = 0;
  {
    WindowReads reads(d_, std::span(&element, 1), attrs);
    f = reads.facts(0);
    active = reads.active();
  }
  if (!f.exists) {
    d_.markGone(n->window);
    out.err = AXError::InvalidUIElement;
    out.value.clear();
    return out;
  }
  windowValues(d_, *n, attrs, f, active, out);
  return out;
}

std::vector<AX<std::vector<AXValue>>> X11Accessibility::copyManyEach(
    std::span<const AXElement> elements, std::span<const std::string_view> attrs) {
  std::vector<AX<std::vector<AXValue>>> out(elements.size());
  WindowReads reads(d_, elements, attrs);
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!reads.asked(i)) {
      out[i] = copyMany(elements[i], attrs);
      continue;
    }
    const Node* n = X11Desktop::nodeOf(elements[i]);
    WindowFacts f = reads.facts(i);
    if (!f.exists) {
      d_.markGone(n->window);
      out[i].err = AXError::InvalidUIElement;
      continue;
    }
    out[i].err = AXError::Success;
    windowValues(d_, *n, attrs, f, reads.active(), out[i]);
  }
  return out;
}

std::vector<std::optional<Rect>> X11Accessibility::frameEach(std::span<const AXElement> elements) {
  constexpr std::array<std::string_view, 2> kFrameAttrs = {ax::kPosition, ax::kSize};
  std::vector<std::optional<Rect>> out;
  out.reserve(elements.size());
  for (const auto& answer : copyManyEach(elements, kFrameAttrs)) {
    const Point* p = answer.ok() ? std::get_if<Point>(&answer.value[0]) : nullptr;
    const Size* size = answer.ok() ? std::get_if<Size>(&answer.value[1]) : nullptr;
    out.push_back(p && size ? std::optional(Rect::of(*p, *size)) : std::nullopt);
  }
  return out;
}

AXError X11Accessibility::set(const AXElement& element, std::string_view attr,
                              const AXValue& value) {
  if (element.isNull()) return AXError::IllegalArgument;
  const Node* n = X11Desktop::nodeOf(element);
  if (n->gone->load()) return AXError::InvalidUIElement;
  if (n->kind != Node::Kind::Window) return AXError::AttributeUnsupported;
  if (attr == ax::kPosition) {
    if (!std::holds_alternative<Point>(value)) return AXError::IllegalArgument;
    return setEach(std::span(&element, 1), attr, std::span(&value, 1)).front();
  }
  XConnection& x = d_.x();
  auto& e = x.ewmh();
  const xcb_window_t w = n->window;
  // The window manager places the frame's top-left at the point (north-west gravity).
  constexpr uint32_t kNorthWest = XCB_GRAVITY_NORTH_WEST;
  constexpr uint32_t kW = 1u << 10, kH = 1u << 11;
  constexpr uint32_t kFromPager = kSourcePager << 12;
  if (attr == ax::kSize) {
    auto* s = std::get_if<Size>(&value);
    if (!s) return AXError::IllegalArgument;
    WindowFacts f = d_.facts(std::span(&w, 1), kFrame).front();
    if (!f.exists) {
      d_.markGone(w);
      return AXError::InvalidUIElement;
    }
    Size client = X11Core::clientSizeFor(*s, f.extents);
    d_.sendToRoot(w, e._NET_MOVERESIZE_WINDOW,
                  {kNorthWest | kW | kH | kFromPager, 0, 0, uint32_t(std::lround(client.w)),
                   uint32_t(std::lround(client.h))});
    d_.forget(w, kFrame);
  } else if (attr == ax::kMinimized) {
    auto* b = std::get_if<bool>(&value);
    if (!b) return AXError::IllegalArgument;
    d_.sendToRoot(w, x.atoms().wmChangeState, {*b ? kIconicState : kNormalState, 0, 0, 0, 0});
    d_.forget(w, kState | kAttributes);
  } else if (attr == ax::kMain) {
    auto* b = std::get_if<bool>(&value);
    if (!b) return AXError::IllegalArgument;
    if (*b) d_.setMain(n->pid, w);
    return AXError::Success;
  } else {
    return AXError::AttributeUnsupported;
  }
  // The server has the request before the call returns; the window manager acts on it next.
  auto* sync = xcb_get_input_focus_reply(x.c(), xcb_get_input_focus(x.c()), nullptr);
  x.countRoundTrip();
  std::free(sync);
  return AXError::Success;
}

std::optional<uint32_t> X11Accessibility::moveFrame(xcb_window_t w, Point to, Size size,
                                                    Point clientAt, Point seen) {
  XConnection& x = d_.x();
  const int32_t rx = int32_t(std::lround(to.x)), ry = int32_t(std::lround(to.y));
  std::optional<uint32_t> manager;
  // A window manager keeps part of a client's window on screen when the client moves it
  // (openbox keeps a tenth of each side), so a parked window would never leave. The frame is
  // moved here directly, past the window manager's redirection, and the window manager hears
  // of every place it would grant, so that its own idea of the window matches the frame's.
  const Size screen = x.rootSize();
  const double seenW = std::min<double>(rx + size.w, screen.w) - std::max<double>(rx, 0);
  const double seenH = std::min<double>(ry + size.h, screen.h) - std::max<double>(ry, 0);
  // The window manager carries a message out when it gets to it, which under load can be after
  // a later move of ours, and would put the frame back where this one sent it. So the window's
  // next move waits for the manager's answer to this one. A manager answers nothing when it
  // believes the window is there already, and then needs no telling either.
  if (d_.tellManager(w, clientAt, seen, seenW >= size.w / 10 && seenH >= size.h / 10))
    manager = d_.sendToRoot(w, x.ewmh()._NET_MOVERESIZE_WINDOW,
                            {XCB_GRAVITY_NORTH_WEST | 1u << 8 | 1u << 9 | kSourcePager << 12,
                             uint32_t(rx), uint32_t(ry), 0, 0});
  std::optional<xcb_window_t> frame;
  {
    std::lock_guard lock(d_.m_);
    if (auto it = d_.frames_.find(w); it != d_.frames_.end()) frame = it->second;
  }
  if (!frame) frame = frameOf(x, w);
  if (!frame) return manager;
  const uint32_t bypass = 1, obey = 0;
  const int32_t place[] = {rx, ry};
  xcb_change_window_attributes(x.c(), *frame, XCB_CW_OVERRIDE_REDIRECT, &bypass);
  xcb_configure_window(x.c(), *frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
  xcb_change_window_attributes(x.c(), *frame, XCB_CW_OVERRIDE_REDIRECT, &obey);
  return manager;
}

std::vector<AXError> X11Accessibility::setEach(std::span<const AXElement> elements,
                                               std::string_view attr,
                                               std::span<const AXValue> values) {
  if (attr != ax::kPosition) return Accessibility::setEach(elements, attr, values);
  // Every frame from what the events told (the rest read in one exchange), every move sent, then
  // one wait until the server carried them all out. The window manager's answers are
  // awaited only before a window's next move.
  std::vector<AXError> out(elements.size(), AXError::Success);
  std::vector<xcb_window_t> windows;
  std::vector<size_t> at;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i >= values.size() || elements[i].isNull() || !std::holds_alternative<Point>(values[i])) {
      out[i] = AXError::IllegalArgument;
      continue;
    }
    const Node* n = X11Desktop::nodeOf(elements[i]);
    if (n->gone->load()) {
      out[i] = AXError::InvalidUIElement;
      continue;
    }
    if (n->kind != Node::Kind::Window) {
      out[i] = AXError::AttributeUnsupported;
      continue;
    }
    windows.push_back(n->window);
    at.push_back(i);
  }
  if (windows.empty()) return out;
  // A message the window manager has yet to carry out would undo these moves.
  d_.awaitAnswers(windows, kLandingWait);
  const std::vector<WindowFacts> facts = d_.facts(windows, kFrame);
  std::vector<X11Desktop::Sent> sent;
  for (size_t k = 0; k < windows.size(); ++k) {
    const WindowFacts& f = facts[k];
    if (!f.exists) {
      d_.markGone(windows[k]);
      out[at[k]] = AXError::InvalidUIElement;
      continue;
    }
    const Point to = d_.x().toRoot(std::get<Point>(values[at[k]]));
    // A frame already there hears of no change.
    const bool there = d_.frameAt(windows[k], to);
    const Rect frame = f.frame();
    const Point clientAt{to.x + f.client.x - frame.x, to.y + f.client.y - frame.y};
    const auto manager = moveFrame(windows[k], to, frame.size(), clientAt, f.client.origin());
    if (there && !manager) continue;
    sent.push_back({windows[k], manager, clientAt});
  }
  // One wait for the lot, whether or not each frame's events reach us.
  if (!sent.empty())
    d_.awaitMoves(sent, kLandingWait);
  else
    d_.x().flush();
  return out;
}

AXError X11Accessibility::perform(const AXElement& element, std::string_view action) {
  if (element.isNull()) return AXError::IllegalArgument;
  const Node* n = X11Desktop::nodeOf(element);
  if (n->gone->load()) return AXError::InvalidUIElement;
  XConnection& x = d_.x();
  auto& e = x.ewmh();
  if (n->kind == Node::Kind::Window && action == ax::kRaise) {
    d_.sendToRoot(n->window, e._NET_RESTACK_WINDOW, {kSourcePager, 0, XCB_STACK_MODE_ABOVE, 0, 0});
  } else if (n->kind == Node::Kind::CloseButton && action == ax::kPress) {
    d_.sendToRoot(n->window, e._NET_CLOSE_WINDOW, {XCB_CURRENT_TIME, kSourcePager, 0, 0, 0});
  } else if (n->kind == Node::Kind::MinimizeButton && action == ax::kPress) {
    d_.sendToRoot(n->window, x.atoms().wmChangeState, {kIconicState, 0, 0, 0, 0});
  } else {
    return AXError::ActionUnsupported;
  }
  auto* sync = xcb_get_input_focus_reply(x.c(), xcb_get_input_focus(x.c()), nullptr);
  x.countRoundTrip();
  std::free(sync);
  return AXError::Success;
}

AX<Pid> X11Accessibility::pid(const AXElement& element) {
  if (element.isNull()) return {AXError::IllegalArgument, 0};
  const Node* n = X11Desktop::nodeOf(element);
  if (n->kind == Node::Kind::SystemWide) return {AXError::Failure, 0};
  return {AXError::Success, n->pid};
}

AX<WindowID> X11Accessibility::windowNumber(const AXElement& element) {
  if (element.isNull()) return {AXError::IllegalArgument, 0};
  const Node* n = X11Desktop::nodeOf(element);
  if (n->kind != Node::Kind::Window) return {AXError::Failure, 0};
  if (n->gone->load()) return {AXError::InvalidUIElement, 0};
  return {AXError::Success, n->window};
}

AX<std::optional<AXElement>> X11Accessibility::elementAt(float x, float y) {
  auto list = d_.ws.list(kListOnScreenOnly | kListExcludeDesktop);
  if (!list) return {AXError::CannotComplete, std::nullopt};
  const Point p{x, y};
  for (const WinDesc& w : *list) {
    if (!w.number || !w.bounds || !w.owner || !w.bounds->contains(p)) continue;
    if (w.layer != X11Core::kLevelNormal && w.layer != X11Core::kLevelFloating)
      return {AXError::Success, application(*w.owner)};
    return {AXError::Success, d_.windowElement(*w.number, *w.owner)};
  }
  return {AXError::Success, std::nullopt};
}

AX<ObserverRef> X11Accessibility::createObserver(Pid pid, Callback callback) {
  auto o = std::make_shared<X11Desktop::Observer>();
  o->pid = pid;
  o->callback = std::move(callback);
  std::lock_guard g(d_.observersMutex);
  d_.observers.push_back(o);
  return {AXError::Success, ObserverRef(o)};
}

AXError X11Accessibility::addNotification(const ObserverRef& observer, const AXElement& element,
                                          std::string_view name) {
  if (observer.isNull() || element.isNull()) return AXError::IllegalArgument;
  const Node* n = X11Desktop::nodeOf(element);
  if (n->gone->load()) return AXError::InvalidUIElement;
  if (n->kind == Node::Kind::SystemWide) return AXError::NotificationUnsupported;
  auto* o = static_cast<X11Desktop::Observer*>(observer.get());
  std::lock_guard g(d_.observersMutex);
  for (const auto& [e, existing] : o->registrations) {
    bool same = n->kind == Node::Kind::Application
                    ? X11Desktop::nodeOf(e)->kind == Node::Kind::Application
                    : e == element;
    if (same && existing == name) return AXError::NotificationAlreadyRegistered;
  }
  o->registrations.emplace_back(element, std::string(name));
  return AXError::Success;
}

void X11Accessibility::removeNotification(const ObserverRef& observer, const AXElement& element,
                                          std::string_view name) {
  if (observer.isNull()) return;
  auto* o = static_cast<X11Desktop::Observer*>(observer.get());
  std::lock_guard g(d_.observersMutex);
  std::erase_if(o->registrations,
                [&](const auto& r) { return r.first == element && r.second == name; });
}

void X11Accessibility::scheduleOnMain(const ObserverRef& observer) {
  if (observer.isNull()) return;
  auto* o = static_cast<X11Desktop::Observer*>(observer.get());
  auto source = d_.main_.addSource(modeBit(Mode::Default), "X11 Accessibility observer");
  std::lock_guard g(d_.observersMutex);
  o->source = std::move(source);
}

void X11Accessibility::unscheduleFromMain(const ObserverRef& observer) {
  if (observer.isNull()) return;
  auto* o = static_cast<X11Desktop::Observer*>(observer.get());
  std::shared_ptr<Source> dropped;
  std::lock_guard g(d_.observersMutex);
  dropped = std::move(o->source);
}

}  // namespace vemble::plat::x11
