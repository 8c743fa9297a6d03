#include <algorithm>

#include "platform/sim/SimDesktopFamilies.h"

namespace vemble::plat::sim {

std::string elementText(const AXElement& e) {
  if (e.isNull()) return "null";
  const AXNode* n = nodeOf(e);
  std::string pid = "pid=" + std::to_string(n->pid);
  switch (n->kind) {
    case AXNode::SystemWide:
      return "system";
    case AXNode::Application:
      return pid + " app";
    case AXNode::Window:
      return pid + " win=" + std::to_string(n->window);
    case AXNode::CloseButton:
      return pid + " win=" + std::to_string(n->window) + " close";
    case AXNode::MinimizeButton:
      return pid + " win=" + std::to_string(n->window) + " minimize";
  }
  return pid;
}

std::string axValueText(const AXValue& v) {
  struct V {
    std::string operator()(std::monostate) const { return "none"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return num(d); }
    std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    std::string operator()(Point p) const { return pointText(p); }
    std::string operator()(Size s) const { return sizeText(s); }
    std::string operator()(const Url& u) const { return "<" + u.text + ">"; }
    std::string operator()(const AXElement& e) const { return "{" + elementText(e) + "}"; }
    std::string operator()(const std::vector<AXElement>& l) const {
      std::string s = "[";
      for (auto& e : l) s += (s.size() > 1 ? ", " : "") + elementText(e);
      return s + "]";
    }
    std::string operator()(AXError e) const { return "err=" + errText(e); }
  };
  return std::visit(V{}, v);
}

namespace {
constexpr std::string_view kApplicationRole = "AXApplication", kButtonRole = "AXButton",
                           kCloseSubrole = "AXCloseButton", kMinimizeSubrole = "AXMinimizeButton",
                           kUnknownSubrole = "AXUnknown", kFocused = "AXFocused";
}  // namespace

// ---- Costs and validity ----

double SimAccessibility::timeoutOf(const AXNode& n) const {
  if (n.timeout) return *n.timeout;
  if (n.inherited) return *n.inherited;
  if (d_.globalTimeout_) return *d_.globalTimeout_;
  return d_.defaultTimeout_;
}

AXError SimAccessibility::roundTrip(Pid pid, double timeout, double* spent) {
  Scheduler& s = d_.parts_.sched;
  *spent = 0;
  auto unresponsive = [&] {
    const SimApp* a = d_.findApp(pid);
    return a && (a->profile.hung || d_.isStopped(pid));
  };
  const SimApp* a = d_.findApp(pid);
  if (!a) return AXError::CannotComplete;
  if (unresponsive()) {
    s.sleepFor(timeout, "Accessibility call without answer");
    *spent = timeout;
    return AXError::CannotComplete;
  }
  double latency = a->profile.axLatency;
  if (latency >= timeout) {
    s.sleepFor(timeout, "Accessibility call timing out");
    *spent = timeout;
    return AXError::CannotComplete;
  }
  if (latency > 0) {
    s.sleepFor(latency, "Accessibility call");
    *spent = latency;
  }
  if (!d_.findApp(pid)) return AXError::CannotComplete;
  if (unresponsive()) {
    // It stopped answering while the call was under way.
    s.sleepFor(timeout - latency, "Accessibility call without answer");
    *spent = timeout;
    return AXError::CannotComplete;
  }
  return AXError::Success;
}

std::optional<AXError> SimAccessibility::precheck(const AXElement& element) const {
  d_.check();
  if (element.isNull()) return AXError::IllegalArgument;
  if (!d_.trusted_) return AXError::APIDisabled;
  if (nodeOf(element)->destroyed) return AXError::InvalidUIElement;
  return std::nullopt;
}

std::optional<AXError> SimAccessibility::alive(const AXNode& n) const {
  if (n.destroyed) return AXError::InvalidUIElement;
  if (n.kind == AXNode::Application) {
    if (!d_.findApp(n.pid)) return AXError::CannotComplete;
    return std::nullopt;
  }
  if (n.kind == AXNode::SystemWide) return std::nullopt;
  const SimWindow* w = d_.findWindow(n.window);
  if (!w) return AXError::InvalidUIElement;
  const AXNode* own = n.kind == AXNode::Window        ? w->element.get()
                      : n.kind == AXNode::CloseButton ? w->closeButtonElement.get()
                                                      : w->minimizeButtonElement.get();
  if (own != &n) return AXError::InvalidUIElement;
  if (n.kind == AXNode::CloseButton && !w->hasCloseButton) return AXError::InvalidUIElement;
  if (n.kind == AXNode::MinimizeButton && !w->hasMinimizeButton) return AXError::InvalidUIElement;
  return std::nullopt;
}

// ---- Reads ----

AX<AXValue> SimAccessibility::read(AXNode& n, std::string_view attr) {
  auto ok = [](AXValue v) { return AX<AXValue>{AXError::Success, std::move(v)}; };
  auto err = [](AXError e) { return AX<AXValue>{e, {}}; };
  // Elements handed out carry the time-out of the element they were copied through.
  std::optional<double> carried = n.timeout ? n.timeout : n.inherited;
  auto hand = [&](const std::shared_ptr<AXNode>& child) {
    child->inherited = carried;
    return elementOf(child);
  };

  if (n.kind == AXNode::SystemWide) {
    if (attr == ax::kRole) return ok(std::string("AXSystemWide"));
    if (attr == "AXFocusedApplication") {
      if (!d_.frontmost_) return err(AXError::NoValue);
      auto app = d_.newNode(AXNode::Application, d_.frontmost_, 0);
      return ok(hand(app));
    }
    return err(AXError::AttributeUnsupported);
  }

  SimApp* a = d_.findApp(n.pid);
  if (n.kind == AXNode::Application) {
    auto windowList = [&] {
      std::vector<AXElement> out;
      for (WindowID id : d_.axWindows(*a)) out.push_back(hand(d_.findWindow(id)->element));
      return out;
    };
    auto windowElement = [&](WindowID id) -> AX<AXValue> {
      const SimWindow* w = d_.findWindow(id);
      auto listed = d_.axWindows(*a);
      if (!w || std::find(listed.begin(), listed.end(), id) == listed.end())
        return err(AXError::NoValue);
      return ok(hand(w->element));
    };
    if (attr == ax::kRole) return ok(std::string(kApplicationRole));
    if (attr == ax::kTitle) return a->name ? ok(*a->name) : err(AXError::NoValue);
    if (attr == ax::kWindows) {
      if (a->profile.windowsOnlyAsChildren) return ok(std::vector<AXElement>{});
      return ok(windowList());
    }
    if (attr == ax::kChildren) return ok(windowList());
    if (attr == ax::kFocusedWindow) return windowElement(a->key);
    if (attr == ax::kMainWindow) return windowElement(a->main);
    return err(AXError::AttributeUnsupported);
  }

  SimWindow& w = *d_.findWindow(n.window);
  if (n.kind == AXNode::CloseButton || n.kind == AXNode::MinimizeButton) {
    bool close = n.kind == AXNode::CloseButton;
    if (attr == ax::kRole) return ok(std::string(kButtonRole));
    if (attr == ax::kSubrole) return ok(std::string(close ? kCloseSubrole : kMinimizeSubrole));
    if (attr == ax::kEnabled) return ok(close ? w.closeEnabled : w.minimizeEnabled);
    return err(AXError::AttributeUnsupported);
  }

  if (attr == ax::kRole) return ok(w.role);
  if (attr == ax::kSubrole) {
    if (d_.now() < w.trackableAt) return ok(std::string(kUnknownSubrole));
    return w.subrole.empty() ? err(AXError::NoValue) : ok(w.subrole);
  }
  if (attr == ax::kTitle) return ok(w.title);
  if (attr == ax::kIdentifier) return w.identifier ? ok(*w.identifier) : err(AXError::NoValue);
  if (attr == ax::kDocument) return w.document ? ok(*w.document) : err(AXError::NoValue);
  if (attr == ax::kPosition) return ok(Point{w.frame.x, w.frame.y});
  if (attr == ax::kSize) return ok(Size{w.frame.w, w.frame.h});
  if (attr == ax::kMinimized) return ok(w.minimized);
  if (attr == ax::kFullScreen) return ok(w.fullScreen);
  if (attr == ax::kMain) return ok(a && a->main == w.number);
  if (attr == kFocused) return ok(a && a->key == w.number);
  if (attr == ax::kCloseButton)
    return w.hasCloseButton ? ok(hand(w.closeButtonElement)) : err(AXError::NoValue);
  if (attr == ax::kMinimizeButton)
    return w.hasMinimizeButton ? ok(hand(w.minimizeButtonElement)) : err(AXError::NoValue);
  if (attr == ax::kChildren) {
    std::vector<AXElement> out;
    if (w.hasCloseButton) out.push_back(hand(w.closeButtonElement));
    if (w.hasMinimizeButton) out.push_back(hand(w.minimizeButtonElement));
    return ok(out);
  }
  return err(AXError::AttributeUnsupported);
}

// ---- The interface ----

bool SimAccessibility::processTrusted() {
  d_.check();
  return d_.trusted_;
}

bool SimAccessibility::trustedWithPrompt() {
  d_.check();
  d_.parts_.journal.record("ax", "trustPrompt", d_.trusted_ ? "trusted" : "untrusted");
  return d_.trusted_;
}

AXElement SimAccessibility::systemWide() {
  if (!d_.systemWide_) d_.systemWide_ = d_.newNode(AXNode::SystemWide, 0, 0);
  return elementOf(d_.systemWide_);
}

AXElement SimAccessibility::application(Pid pid) {
  return elementOf(d_.newNode(AXNode::Application, pid, 0));
}

void SimAccessibility::setMessagingTimeout(const AXElement& element, double seconds) {
  d_.check();
  if (element.isNull()) return;
  std::optional<double> value = seconds > 0 ? std::optional<double>(seconds) : std::nullopt;
  AXNode* n = nodeOf(element);
  if (n->kind == AXNode::SystemWide) {
    d_.globalTimeout_ = value;
  } else {
    n->timeout = value;
  }
  d_.parts_.journal.record("ax", "timeout", elementText(element) + " " + num(seconds));
}

AX<AXValue> SimAccessibility::copy(const AXElement& element, std::string_view attribute) {
  double spent = 0;
  AX<AXValue> r;
  if (auto e = precheck(element)) {
    r.err = *e;
  } else {
    AXNode& n = *nodeOf(element);
    AXError rt =
        n.kind == AXNode::SystemWide ? AXError::Success : roundTrip(n.pid, timeoutOf(n), &spent);
    if (rt != AXError::Success) {
      r.err = rt;
    } else if (auto gone = alive(n)) {
      r.err = *gone;
    } else {
      r = read(n, attribute);
    }
  }
  d_.parts_.journal.record("ax", "copy",
                           elementText(element) + " " + std::string(attribute) + " -> " +
                               (r.ok() ? axValueText(r.value) : "err=" + errText(r.err)) +
                               " t=" + num(spent));
  return r;
}

AX<std::vector<AXValue>> SimAccessibility::copyMany(const AXElement& element,
                                                    std::span<const std::string_view> attributes) {
  double spent = 0;
  AX<std::vector<AXValue>> r;
  std::string names;
  for (auto a : attributes) names += (names.empty() ? "" : ",") + std::string(a);
  if (auto e = precheck(element)) {
    r.err = *e;
  } else {
    AXNode& n = *nodeOf(element);
    AXError rt =
        n.kind == AXNode::SystemWide ? AXError::Success : roundTrip(n.pid, timeoutOf(n), &spent);
    if (rt != AXError::Success) {
      r.err = rt;
    } else if (auto gone = alive(n)) {
      r.err = *gone;
    } else {
      r.err = AXError::Success;
      for (auto a : attributes) {
        AX<AXValue> one = read(n, a);
        r.value.push_back(one.ok() ? std::move(one.value) : AXValue(one.err));
      }
    }
  }
  std::string values;
  for (auto& v : r.value) values += (values.empty() ? "" : "; ") + axValueText(v);
  d_.parts_.journal.record("ax", "copyMany",
                           elementText(element) + " " + names + " -> " +
                               (r.ok() ? values : "err=" + errText(r.err)) + " t=" + num(spent));
  return r;
}

AXError SimAccessibility::set(const AXElement& element, std::string_view attribute,
                              const AXValue& value) {
  std::string what = elementText(element) + " " + std::string(attribute) + "=" + axValueText(value);
  double spent = 0;
  auto done = [&](AXError e) {
    d_.parts_.journal.record("ax", "set", what + " err=" + errText(e) + " t=" + num(spent));
    return e;
  };
  if (auto e = precheck(element)) return done(*e);
  AXNode& n = *nodeOf(element);
  if (n.kind == AXNode::SystemWide) return done(AXError::AttributeUnsupported);
  if (AXError rt = roundTrip(n.pid, timeoutOf(n), &spent); rt != AXError::Success) return done(rt);
  if (auto gone = alive(n)) return done(*gone);
  if (n.kind != AXNode::Window) return done(AXError::AttributeUnsupported);
  bool isPoint = std::holds_alternative<Point>(value), isSize = std::holds_alternative<Size>(value),
       isBool = std::holds_alternative<bool>(value);
  if (attribute == ax::kPosition || attribute == ax::kSize || attribute == ax::kMain ||
      attribute == ax::kMinimized || attribute == ax::kFullScreen) {
    bool typed = attribute == ax::kPosition ? isPoint : attribute == ax::kSize ? isSize : isBool;
    if (!typed) return done(AXError::IllegalArgument);
  } else {
    return done(AXError::AttributeUnsupported);
  }
  // Journaled before it takes effect: checkers look at the instant of the change.
  done(AXError::Success);
  apply(n, attribute, value);
  return AXError::Success;
}

AXError SimAccessibility::apply(AXNode& n, std::string_view attribute, const AXValue& value) {
  SimWindow& w = *d_.findWindow(n.window);
  SimApp* a = d_.findApp(n.pid);
  if (attribute == ax::kPosition) {
    if (!a || a->profile.refusesMoves || w.fullScreen) return AXError::Success;
    Point p = std::get<Point>(value);
    Rect f{p.x, p.y, w.frame.w + a->profile.resizeOnMove.w, w.frame.h + a->profile.resizeOnMove.h};
    if (!a->profile.noClamp) f = d_.clampToDisplays(f);
    d_.setFrame(w, f);
    d_.schedulePullBack(w);
  } else if (attribute == ax::kSize) {
    if (w.fullScreen) return AXError::Success;
    Size s = std::get<Size>(value);
    d_.setFrame(w, {w.frame.x, w.frame.y, s.w, s.h});
  } else if (attribute == ax::kMain) {
    if (a && std::get<bool>(value) && !w.minimized) d_.setKey(*a, w.number, true);
  } else if (attribute == ax::kMinimized) {
    d_.setMinimised(w, std::get<bool>(value));
  } else if (attribute == ax::kFullScreen) {
    d_.applyFullScreen(w, std::get<bool>(value));
  }
  return AXError::Success;
}

AXError SimAccessibility::perform(const AXElement& element, std::string_view action) {
  std::string what = elementText(element) + " " + std::string(action);
  double spent = 0;
  auto done = [&](AXError e) {
    d_.parts_.journal.record("ax", "perform", what + " err=" + errText(e) + " t=" + num(spent));
    return e;
  };
  if (auto e = precheck(element)) return done(*e);
  AXNode& n = *nodeOf(element);
  if (n.kind == AXNode::SystemWide) return done(AXError::ActionUnsupported);
  if (AXError rt = roundTrip(n.pid, timeoutOf(n), &spent); rt != AXError::Success) return done(rt);
  if (auto gone = alive(n)) return done(*gone);
  if (n.kind == AXNode::Window && action == ax::kRaise) {
    done(AXError::Success);
    d_.raise(n.window);
    SimApp* a = d_.findApp(n.pid);
    if (a && d_.frontmost_ == n.pid && !d_.findWindow(n.window)->minimized)
      d_.setKey(*a, n.window, true);
    return AXError::Success;
  }
  if ((n.kind == AXNode::CloseButton || n.kind == AXNode::MinimizeButton) && action == ax::kPress) {
    SimWindow& w = *d_.findWindow(n.window);
    bool close = n.kind == AXNode::CloseButton;
    done(AXError::Success);
    if (!(close ? w.closeEnabled : w.minimizeEnabled))
      return AXError::Success;  // a disabled control
    if (close) {
      if (w.owner == d_.selfPid()) d_.postAppEvent(AppEvent::AnyWindowWillClose);
      d_.destroyWindow(w.number, true, true);
    } else {
      d_.setMinimised(w, true);
    }
    return AXError::Success;
  }
  return done(AXError::ActionUnsupported);
}

AX<Pid> SimAccessibility::pid(const AXElement& element) {
  d_.check();
  if (element.isNull()) return {AXError::IllegalArgument, 0};
  if (element.isSystemWide()) return {AXError::Failure, 0};
  // The pid travels with the element: it reads even after the element was destroyed.
  return {AXError::Success, element.pid()};
}

AX<WindowID> SimAccessibility::windowNumber(const AXElement& element) {
  double spent = 0;
  auto done = [&](AXError e, WindowID id) {
    d_.parts_.journal.record(
        "ax", "windowNumber",
        elementText(element) + " -> " +
            (e == AXError::Success ? std::to_string(id) : "err=" + errText(e)) +
            " t=" + num(spent));
    return AX<WindowID>{e, e == AXError::Success ? id : 0};
  };
  if (auto e = precheck(element)) return done(*e, 0);
  AXNode& n = *nodeOf(element);
  if (n.kind == AXNode::SystemWide) return done(AXError::Failure, 0);
  if (AXError rt = roundTrip(n.pid, timeoutOf(n), &spent); rt != AXError::Success)
    return done(rt, 0);
  if (auto gone = alive(n)) return done(*gone, 0);
  if (n.kind != AXNode::Window) return done(AXError::Failure, 0);
  const SimWindow& w = *d_.findWindow(n.window);
  const SimApp* a = d_.findApp(n.pid);
  if (!w.numberReadable || (a && a->profile.windowNumbersUnreadable) || w.number == 0)
    return done(AXError::Failure, 0);
  return done(AXError::Success, w.number);
}

AX<std::optional<AXElement>> SimAccessibility::elementAt(float x, float y) {
  d_.check();
  Point p{x, y};
  double spent = 0;
  AX<std::optional<AXElement>> r;
  auto done = [&]() {
    d_.parts_.journal.record(
        "ax", "elementAt",
        pointText(p) + " -> " +
            (r.ok() && r.value ? elementText(*r.value) : "err=" + errText(r.err)) +
            " t=" + num(spent));
    return r;
  };
  if (!d_.trusted_) {
    r.err = AXError::APIDisabled;
    return done();
  }
  const SimWindow* hit = nullptr;
  for (WindowID id : d_.z_) {
    const SimWindow* w = d_.findWindow(id);
    if (d_.onScreen(*w) && w->frame.contains(p)) {
      hit = w;
      break;
    }
  }
  if (!hit) {
    r.err = AXError::NoValue;
    return done();
  }
  // The menu bar answers for the frontmost application.
  Pid pid = hit->system == SimWindow::System::MenuBar ? d_.frontmost_ : hit->owner;
  WindowID number = hit->number;
  bool asWindow = hit->axListed && hit->system == SimWindow::System::None;
  if (!d_.findApp(pid)) {
    r.err = AXError::NoValue;
    return done();
  }
  auto timeout = d_.globalTimeout_.value_or(d_.defaultTimeout_);
  if (AXError rt = roundTrip(pid, timeout, &spent); rt != AXError::Success) {
    r.err = rt;
    return done();
  }
  const SimApp* a = d_.findApp(pid);
  const SimWindow* w = d_.findWindow(number);
  r.err = AXError::Success;
  if (asWindow && w && !a->profile.axBlind) {
    r.value = elementOf(w->element);
  } else {
    r.value = application(pid);
  }
  return done();
}

// ---- Observers ----

AX<ObserverRef> SimAccessibility::createObserver(Pid pid, Callback callback) {
  d_.check();
  if (!d_.trusted_) return {AXError::APIDisabled, {}};
  SimApp* a = d_.findApp(pid);
  if (!a || !callback) {
    d_.parts_.journal.record("ax", "createObserver", "pid=" + std::to_string(pid) + " err=-25200");
    return {AXError::Failure, {}};
  }
  auto o = std::make_shared<ObserverImpl>();
  o->pid = pid;
  o->callback = std::move(callback);
  ++a->observerAttempts;
  o->notReady = a->observerAttempts <= a->profile.observerNotReadyAttempts;
  d_.observers_.push_back(o);
  d_.parts_.journal.record("ax", "createObserver",
                           "pid=" + std::to_string(pid) +
                               " attempt=" + std::to_string(a->observerAttempts) +
                               (o->notReady ? " not-ready" : ""));
  return {AXError::Success, ObserverRef(o)};
}

AXError SimAccessibility::addNotification(const ObserverRef& observer, const AXElement& element,
                                          std::string_view notification) {
  double spent = 0;
  std::string what = elementText(element) + " " + std::string(notification);
  auto done = [&](AXError e) {
    d_.parts_.journal.record("ax", "addNotification",
                             what + " err=" + errText(e) + " t=" + num(spent));
    return e;
  };
  d_.check();
  auto* o = static_cast<ObserverImpl*>(observer.get());
  if (!o) return done(AXError::IllegalArgument);
  if (auto e = precheck(element)) return done(*e);
  AXNode& n = *nodeOf(element);
  if (n.kind == AXNode::SystemWide) return done(AXError::NotificationUnsupported);
  if (n.pid != o->pid) return done(AXError::IllegalArgument);
  if (AXError rt = roundTrip(n.pid, timeoutOf(n), &spent); rt != AXError::Success) return done(rt);
  if (auto gone = alive(n)) return done(*gone);
  if (o->released) return done(AXError::InvalidUIElement);
  if (o->notReady) return done(AXError::CannotComplete);
  std::shared_ptr<const void> key = n.kind == AXNode::Application ? nullptr : element.node();
  for (auto& r : o->registrations)
    if (r.name == notification && r.node == key)
      return done(AXError::NotificationAlreadyRegistered);
  o->registrations.push_back({key, std::string(notification)});
  return done(AXError::Success);
}

void SimAccessibility::removeNotification(const ObserverRef& observer, const AXElement& element,
                                          std::string_view notification) {
  d_.check();
  auto* o = static_cast<ObserverImpl*>(observer.get());
  if (!o || element.isNull()) return;
  AXNode& n = *nodeOf(element);
  double spent = 0;
  if (n.kind != AXNode::SystemWide && !n.destroyed) roundTrip(n.pid, timeoutOf(n), &spent);
  std::shared_ptr<const void> key = n.kind == AXNode::Application ? nullptr : element.node();
  std::erase_if(o->registrations, [&](const ObserverImpl::Registration& r) {
    return r.name == notification && r.node == key;
  });
  d_.parts_.journal.record(
      "ax", "removeNotification",
      elementText(element) + " " + std::string(notification) + " t=" + num(spent));
}

void SimAccessibility::scheduleOnMain(const ObserverRef& observer) {
  d_.check();
  auto* o = static_cast<ObserverImpl*>(observer.get());
  if (!o || o->source) return;
  o->source =
      d_.parts_.main.addSource(modeBit(Mode::Default), "AXObserver pid " + std::to_string(o->pid));
}

void SimAccessibility::unscheduleFromMain(const ObserverRef& observer) {
  d_.check();
  if (auto* o = static_cast<ObserverImpl*>(observer.get())) o->source.reset();
}

}  // namespace vemble::plat::sim
