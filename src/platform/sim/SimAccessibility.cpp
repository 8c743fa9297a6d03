/*
 * Answers accessibility requests from the simulated applications and windows, with the delays and
 * errors a real process could cause. A request that needs an answer from an application runs in a
 * fixed order: precheck() rejects it at no cost, roundTrip() spends virtual time, alive() tests
 * the element against the state after that wait, and only then is anything read or changed. Other
 * threads can run during the wait, so pointers to applications and windows are looked up again
 * after it. Elements refer to nodes of the shared tree_, while their attributes mostly come from
 * windows_ and apps_ at the moment of reading. Observer registration and scheduling are handed to
 * tree_.
 */
#include "platform/sim/SimAccessibility.h"

#include <algorithm>

#include "platform/sim/DockTiles.h"
#include "platform/sim/JournalText.h"

namespace vemble::plat::sim {

namespace {
constexpr std::string_view kApplicationRole = "AXApplication", kButtonRole = "AXButton",
                           kCloseSubrole = "AXCloseButton", kMinimizeSubrole = "AXMinimizeButton",
                           kUnknownSubrole = "AXUnknown", kFocused = "AXFocused";
}  // namespace

// ---- Costs and validity ----

AXError SimAccessibility::roundTrip(Pid pid, double timeout, double* spent) {
  // Charges the calling thread for one request to `pid` and says whether an answer came. `spent`
  // receives the virtual seconds slept, for the journal. With a timeout of 1.0 and a latency of
  // 0.2, a responsive application costs 0.2, and one that is hung or stopped costs the full 1.0.
  Scheduler& s = ctx_.sched();
  *spent = 0;
  // Looks the application up anew on each call, because the second call comes after a sleep in
  // which it may have quit, hung or been stopped.
  auto unresponsive = [&] {
    const SimApp* a = apps_.find(pid);
    return a && (a->profile.hung || ctx_.isStopped(pid));
  };
  const SimApp* a = apps_.find(pid);
  // With no process behind the pid the failure is immediate: nothing is slept and `spent` stays 0.
  if (!a) return AXError::CannotComplete;
  if (unresponsive()) {
    s.sleepFor(timeout, "Accessibility call without answer");
    *spent = timeout;
    return AXError::CannotComplete;
  }
  // Copied before sleeping, since `a` may no longer be valid once other threads have run.
  double latency = a->profile.axLatency;
  // A latency equal to the timeout already counts as timing out. The caller waits for the timeout
  // and no longer, so a latency of 5 with a timeout of 1 costs 1.
  if (latency >= timeout) {
    s.sleepFor(timeout, "Accessibility call timing out");
    *spent = timeout;
    return AXError::CannotComplete;
  }
  if (latency > 0) {
    s.sleepFor(latency, "Accessibility call");
    *spent = latency;
  }
  // The application quit during the wait. The call fails at this point without using up the rest
  // of the timeout, so `spent` remains the latency.
  if (!apps_.find(pid)) return AXError::CannotComplete;
  if (unresponsive()) {
    // It stopped answering while the call was under way.
    s.sleepFor(timeout - latency, "Accessibility call without answer");
    *spent = timeout;
    return AXError::CannotComplete;
  }
  return AXError::Success;
}

// The checks that need no answer from the application, so a failure here costs no virtual time.
// Their order decides which error wins: an untrusted program gets APIDisabled even for a destroyed
// element. The null test must stay first because nodeOf() is dereferenced below. No value means
// the request may go on.
std::optional<AXError> SimAccessibility::precheck(const AXElement& element) const {
  ctx_.check();
  if (element.isNull()) return AXError::IllegalArgument;
  if (!tree_.trusted()) return AXError::APIDisabled;
  if (nodeOf(element)->destroyed) return AXError::InvalidUIElement;
  return std::nullopt;
}

// Tests whether the thing behind the node still exists. It has to run after roundTrip(), since a
// window can close during the wait, and with no sleep between it and the use of the node: read(),
// apply() and perform() dereference windows_.find() relying on this result.
std::optional<AXError> SimAccessibility::alive(const AXNode& n) const {
  if (n.destroyed) return AXError::InvalidUIElement;
  if (n.kind == AXNode::Application) {
    // An application that is gone gives CannotComplete, whereas a window, button or window item
    // that is gone gives InvalidUIElement.
    if (!apps_.find(n.pid)) return AXError::CannotComplete;
    return std::nullopt;
  }
  if (n.kind == AXNode::SystemWide) return std::nullopt;
  if (n.kind == AXNode::Item) {
    // Window 0 marks an item that hangs off the application itself, such as a menu bar or a Dock
    // tile, so there is no window to outlive.
    if (n.window && !windows_.find(n.window)) return AXError::InvalidUIElement;
    return std::nullopt;
  }
  const SimWindow* w = windows_.find(n.window);
  if (!w) return AXError::InvalidUIElement;
  // Finding the window by number is not enough: it must still own this very node. A node that the
  // window has since replaced is stale, even though its number resolves.
  const AXNode* own = n.kind == AXNode::Window        ? w->element.get()
                      : n.kind == AXNode::CloseButton ? w->closeButtonElement.get()
                                                      : w->minimizeButtonElement.get();
  if (own != &n) return AXError::InvalidUIElement;
  // A button element handed out earlier becomes invalid once its window no longer has that button.
  if (n.kind == AXNode::CloseButton && !w->hasCloseButton) return AXError::InvalidUIElement;
  if (n.kind == AXNode::MinimizeButton && !w->hasMinimizeButton) return AXError::InvalidUIElement;
  return std::nullopt;
}

// ---- Reads ----

AX<AXValue> SimAccessibility::read(AXNode& n, std::string_view attr) {
  // Reads one attribute without spending time or journaling; the callers do both. The node must
  // have passed alive() just before. NoValue means that the element knows the attribute but has
  // nothing to show, AttributeUnsupported that this kind of element does not have it.
  auto ok = [](AXValue v) { return AX<AXValue>{AXError::Success, std::move(v)}; };
  auto err = [](AXError e) { return AX<AXValue>{e, {}}; };
  auto hand = [&](const std::shared_ptr<AXNode>& child) { return tree_.handOut(child, n); };
  auto handItem = [&](const AXItemSpec& spec, WindowID window) {
    return hand(itemNode(spec, n.pid, window));
  };

  // Items answer from the spec stored in their node, not from the current state of the application
  // or window.
  if (n.kind == AXNode::Item) {
    const AXItemSpec& item = *n.item;
    if (attr == ax::kRole) return ok(item.role);
    if (attr == ax::kSubrole) return item.subrole ? ok(*item.subrole) : err(AXError::NoValue);
    if (attr == ax::kTitle) return item.title ? ok(*item.title) : err(AXError::NoValue);
    if (attr == ax::kValue) return item.value ? ok(*item.value) : err(AXError::NoValue);
    if (attr == ax::kURL) return item.url ? ok(Url{*item.url}) : err(AXError::NoValue);
    if (attr == ax::kEnabled) return item.enabled ? ok(*item.enabled) : err(AXError::NoValue);
    if (attr == ax::kPosition)
      return item.frame ? ok(Point{item.frame->x, item.frame->y}) : err(AXError::NoValue);
    if (attr == ax::kSize)
      return item.frame ? ok(Size{item.frame->w, item.frame->h}) : err(AXError::NoValue);
    if (attr == ax::kChildren) {
      std::vector<AXElement> out;
      // Children get nodes of their own on every read. They inherit the window number, so the
      // whole subtree becomes invalid together with its window.
      for (const AXItemSpec& child : item.children) out.push_back(handItem(child, n.window));
      return ok(out);
    }
    return err(AXError::AttributeUnsupported);
  }

  if (n.kind == AXNode::SystemWide) {
    if (attr == ax::kRole) return ok(std::string("AXSystemWide"));
    if (attr == "AXFocusedApplication") {
      if (!apps_.frontmost()) return err(AXError::NoValue);
      auto app = tree_.newNode(AXNode::Application, apps_.frontmost(), 0);
      return ok(hand(app));
    }
    return err(AXError::AttributeUnsupported);
  }

  // Can be used unchecked for an Application node, whose process alive() has found. The window
  // attributes further down test it for null, because alive() looks only at the window there.
  const SimApp* a = apps_.find(n.pid);
  if (n.kind == AXNode::Application) {
    auto windowList = [&] {
      std::vector<AXElement> out;
      for (WindowID id : windows_.axListed(a->pid)) out.push_back(hand(windows_.find(id)->element));
      return out;
    };
    // The key or main window is reported only if it is also among the listed windows; otherwise
    // the answer is NoValue, so a program cannot reach an unlisted window this way.
    auto windowElement = [&](WindowID id) -> AX<AXValue> {
      const SimWindow* w = windows_.find(id);
      auto listed = windows_.axListed(a->pid);
      if (!w || std::find(listed.begin(), listed.end(), id) == listed.end())
        return err(AXError::NoValue);
      return ok(hand(w->element));
    };
    if (attr == ax::kRole) return ok(std::string(kApplicationRole));
    if (attr == ax::kTitle) return a->name ? ok(*a->name) : err(AXError::NoValue);
    if (attr == ax::kWindows) {
      // Such an application succeeds with an empty list here, while its windows still appear under
      // the children attribute.
      if (a->profile.windowsOnlyAsChildren) return ok(std::vector<AXElement>{});
      return ok(windowList());
    }
    if (attr == ax::kChildren) {
      std::vector<AXElement> out;
      // Only the Dock gets this extra child, placed ahead of any windows; it is left out when
      // there is no tile list.
      if (a->pid == apps_.dockPid())
        if (auto list = dockTileList(windows_, apps_))
          out.push_back(handItem(dockListItem(*list), 0));
      for (const AXElement& e : windowList()) out.push_back(e);
      return ok(out);
    }
    if (attr == ax::kMenuBar) {
      if (a->profile.menuBar.empty()) return err(AXError::NoValue);
      // The profile stores just the entries of the menu bar, so a bar item is wrapped around them.
      // Deeper menus are reached by reading the children of each item.
      AXItemSpec bar{.role = "AXMenuBar", .children = a->profile.menuBar};
      return ok(handItem(bar, 0));
    }
    if (attr == ax::kFocusedWindow) return windowElement(a->key);
    if (attr == ax::kMainWindow) return windowElement(a->main);
    return err(AXError::AttributeUnsupported);
  }

  const SimWindow& w = *windows_.find(n.window);
  if (n.kind == AXNode::CloseButton || n.kind == AXNode::MinimizeButton) {
    bool close = n.kind == AXNode::CloseButton;
    if (attr == ax::kRole) return ok(std::string(kButtonRole));
    if (attr == ax::kSubrole) return ok(std::string(close ? kCloseSubrole : kMinimizeSubrole));
    if (attr == ax::kEnabled) return ok(close ? w.closeEnabled : w.minimizeEnabled);
    return err(AXError::AttributeUnsupported);
  }

  if (attr == ax::kRole) return ok(w.role);
  if (attr == ax::kSubrole) {
    // Until trackableAt the real subrole is withheld. With trackableAt at 1000.5, a read at 1000.2
    // gives AXUnknown and a read at 1000.5 gives the window's own subrole.
    if (ctx_.now() < w.trackableAt) return ok(std::string(kUnknownSubrole));
    return w.subrole.empty() ? err(AXError::NoValue) : ok(w.subrole);
  }
  if (attr == ax::kTitle) return ok(w.title);
  if (attr == ax::kIdentifier) return w.identifier ? ok(*w.identifier) : err(AXError::NoValue);
  if (attr == ax::kDocument) return w.document ? ok(*w.document) : err(AXError::NoValue);
  if (attr == ax::kPosition) return ok(Point{w.frame.x, w.frame.y});
  if (attr == ax::kSize) return ok(Size{w.frame.w, w.frame.h});
  if (attr == ax::kMinimized) return ok(w.minimized);
  if (attr == ax::kFullScreen) return ok(w.fullScreen);
  // Main and focused are facts about the application, compared by window number; with no
  // application found both read false.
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
    for (const AXItemSpec& item : w.content) out.push_back(handItem(item, w.number));
    return ok(out);
  }
  return err(AXError::AttributeUnsupported);
}

std::shared_ptr<AXNode> SimAccessibility::itemNode(const AXItemSpec& spec, Pid pid,
                                                   WindowID window) const {
  auto node = tree_.newNode(AXNode::Item, pid, window);
  // The node owns a copy of the spec. Callers pass temporaries and lists that may change later, so
  // a reference would dangle; the copy also means that an element keeps showing the values it was
  // made with.
  node->item = std::make_shared<const AXItemSpec>(spec);
  return node;
}

// ---- The interface ----

bool SimAccessibility::processTrusted() {
  ctx_.check();
  return tree_.trusted();
}

bool SimAccessibility::trustedWithPrompt() {
  ctx_.check();
  // The prompt is only journaled and changes nothing about the trust: the answer is the state as
  // it stands.
  ctx_.record("ax", "trustPrompt", tree_.trusted() ? "trusted" : "untrusted");
  return tree_.trusted();
}

AXElement SimAccessibility::systemWide() {
  return tree_.systemWide();
}

// Makes an element for any pid without asking whether it runs or whether the program is trusted. A
// pid without a process shows up when a request reaches roundTrip().
AXElement SimAccessibility::application(Pid pid) {
  return elementOf(tree_.newNode(AXNode::Application, pid, 0));
}

void SimAccessibility::setMessagingTimeout(const AXElement& element, double seconds) {
  ctx_.check();
  if (element.isNull()) return;
  // Zero and negative seconds are passed on as no value rather than as a timeout of zero.
  tree_.setTimeout(*nodeOf(element), seconds > 0 ? std::optional<double>(seconds) : std::nullopt);
  ctx_.record("ax", "timeout", elementText(element) + " " + num(seconds));
}

// Ends in a single journal entry whether it succeeds or fails, including the time spent. The
// system-wide element skips roundTrip() because no one process stands behind it.
AX<AXValue> SimAccessibility::copy(const AXElement& element, std::string_view attribute) {
  double spent = 0;
  AX<AXValue> r;
  if (auto e = precheck(element)) {
    r.err = *e;
  } else {
    AXNode& n = *nodeOf(element);
    AXError rt = n.kind == AXNode::SystemWide ? AXError::Success
                                              : roundTrip(n.pid, tree_.timeoutOf(n), &spent);
    if (rt != AXError::Success) {
      r.err = rt;
    } else if (auto gone = alive(n)) {
      r.err = *gone;
    } else {
      r = read(n, attribute);
    }
  }
  ctx_.record("ax", "copy",
              elementText(element) + " " + std::string(attribute) + " -> " +
                  (r.ok() ? axValueText(r.value) : "err=" + errText(r.err)) + " t=" + num(spent));
  return r;
}

// Pays for a single roundTrip() however many attributes are asked for, which makes it cheaper than
// a copy() for each: three attributes at a latency of 0.1 cost 0.1 instead of 0.3.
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
    AXError rt = n.kind == AXNode::SystemWide ? AXError::Success
                                              : roundTrip(n.pid, tree_.timeoutOf(n), &spent);
    if (rt != AXError::Success) {
      r.err = rt;
    } else if (auto gone = alive(n)) {
      r.err = *gone;
    } else {
      r.err = AXError::Success;
      for (auto a : attributes) {
        AX<AXValue> one = read(n, a);
        // A failed attribute puts its error into its own slot, so values stay in step with the
        // names asked for. Asking for title and document of a window without a document gives two
        // entries, the second holding NoValue, and the call as a whole succeeds.
        r.value.push_back(one.ok() ? std::move(one.value) : AXValue(one.err));
      }
    }
  }
  std::string values;
  for (auto& v : r.value) values += (values.empty() ? "" : "; ") + axValueText(v);
  ctx_.record("ax", "copyMany",
              elementText(element) + " " + names + " -> " +
                  (r.ok() ? values : "err=" + errText(r.err)) + " t=" + num(spent));
  return r;
}

// Only windows can be changed. The kind, the attribute and the type of the value are examined
// after the round trip, so even a request refused for one of these costs the application's
// latency.
AXError SimAccessibility::set(const AXElement& element, std::string_view attribute,
                              const AXValue& value) {
  std::string what = elementText(element) + " " + std::string(attribute) + "=" + axValueText(value);
  double spent = 0;
  auto done = [&](AXError e) {
    ctx_.record("ax", "set", what + " err=" + errText(e) + " t=" + num(spent));
    return e;
  };
  if (auto e = precheck(element)) return done(*e);
  AXNode& n = *nodeOf(element);
  if (n.kind == AXNode::SystemWide) return done(AXError::AttributeUnsupported);
  if (AXError rt = roundTrip(n.pid, tree_.timeoutOf(n), &spent); rt != AXError::Success)
    return done(rt);
  if (auto gone = alive(n)) return done(*gone);
  if (n.kind != AXNode::Window) return done(AXError::AttributeUnsupported);
  bool isPoint = std::holds_alternative<Point>(value), isSize = std::holds_alternative<Size>(value),
       isBool = std::holds_alternative<bool>(value);
  if (attribute == ax::kPosition || attribute == ax::kSize || attribute == ax::kMain ||
      attribute == ax::kMinimized || attribute == ax::kFullScreen) {
    // Position needs a Point, size a Size and the other three a bool. apply() relies on this, as
    // its std::get would throw on another type.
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

// Carries out a change that set() has already checked and journaled. It must follow alive()
// without a sleep, since the window is dereferenced below.
void SimAccessibility::apply(AXNode& n, std::string_view attribute, const AXValue& value) {
  WindowID id = n.window;
  if (attribute == ax::kPosition) {
    windows_.moveByApp(id, std::get<Point>(value));
    ctx_.programMoved(id);
  } else if (attribute == ax::kSize) {
    windows_.resizeByApp(id, std::get<Size>(value));
  } else if (attribute == ax::kMain) {
    // Only true has an effect, and only on a window that is not minimized. In the other cases
    // set() still reports Success and the key window stays as it was.
    if (apps_.find(n.pid) && std::get<bool>(value) && !windows_.find(id)->minimized)
      apps_.setKey(n.pid, id, true);
  } else if (attribute == ax::kMinimized) {
    windows_.setMinimised(id, std::get<bool>(value));
  } else if (attribute == ax::kFullScreen) {
    windows_.applyFullScreen(id, std::get<bool>(value));
  }
}

// Performs an action after the same sequence of checks as set(). Raise and the button presses are
// journaled before they take effect, so that entries caused by the effect come after the action.
AXError SimAccessibility::perform(const AXElement& element, std::string_view action) {
  std::string what = elementText(element) + " " + std::string(action);
  double spent = 0;
  auto done = [&](AXError e) {
    ctx_.record("ax", "perform", what + " err=" + errText(e) + " t=" + num(spent));
    return e;
  };
  if (auto e = precheck(element)) return done(*e);
  AXNode& n = *nodeOf(element);
  if (n.kind == AXNode::SystemWide) return done(AXError::ActionUnsupported);
  if (AXError rt = roundTrip(n.pid, tree_.timeoutOf(n), &spent); rt != AXError::Success)
    return done(rt);
  if (auto gone = alive(n)) return done(*gone);
  if (n.kind == AXNode::Window && action == ax::kRaise) {
    done(AXError::Success);
    windows_.raise(n.window);
    // Raising changes the stacking order in any case, but the window becomes key only if its
    // application is already frontmost and it is not minimized. A raise therefore does not
    // activate a background application.
    if (apps_.find(n.pid) && apps_.frontmost() == n.pid && !windows_.find(n.window)->minimized)
      apps_.setKey(n.pid, n.window, true);
    return AXError::Success;
  }
  if ((n.kind == AXNode::CloseButton || n.kind == AXNode::MinimizeButton) && action == ax::kPress) {
    const SimWindow& w = *windows_.find(n.window);
    bool close = n.kind == AXNode::CloseButton;
    done(AXError::Success);
    if (!(close ? w.closeEnabled : w.minimizeEnabled))
      return AXError::Success;  // a disabled control
    if (close) {
      windows_.closeNow(w.number);
    } else {
      windows_.setMinimised(w.number, true);
    }
    return AXError::Success;
  }
  // A menu item: the press is journaled; what it does is the test's to script.
  if (n.kind == AXNode::Item && action == ax::kPress && n.item->enabled)
    return done(*n.item->enabled ? AXError::Success : AXError::CannotComplete);
  // Also reached by pressing an item whose spec gives no enabled state: the press counts as
  // supported only where that state is given, and yields CannotComplete where it is false.
  return done(AXError::ActionUnsupported);
}

// Needs neither trust nor an answer from the application, so it costs no time even when that
// application hangs, and it is not journaled.
AX<Pid> SimAccessibility::pid(const AXElement& element) {
  ctx_.check();
  if (element.isNull()) return {AXError::IllegalArgument, 0};
  if (element.isSystemWide()) return {AXError::Failure, 0};
  // The pid travels with the element: it reads even after the element was destroyed.
  return {AXError::Success, element.pid()};
}

AX<WindowID> SimAccessibility::windowNumber(const AXElement& element) {
  double spent = 0;
  auto done = [&](AXError e, WindowID id) {
    ctx_.record("ax", "windowNumber",
                elementText(element) + " -> " +
                    (e == AXError::Success ? std::to_string(id) : "err=" + errText(e)) +
                    " t=" + num(spent));
    // The number is forced to 0 with every error, so callers never see a number next to a failure.
    return AX<WindowID>{e, e == AXError::Success ? id : 0};
  };
  if (auto e = precheck(element)) return done(*e, 0);
  AXNode& n = *nodeOf(element);
  if (n.kind == AXNode::SystemWide) return done(AXError::Failure, 0);
  if (AXError rt = roundTrip(n.pid, tree_.timeoutOf(n), &spent); rt != AXError::Success)
    return done(rt, 0);
  if (auto gone = alive(n)) return done(*gone, 0);
  if (n.kind != AXNode::Window) return done(AXError::Failure, 0);
  const SimWindow& w = *windows_.find(n.window);
  const SimApp* a = apps_.find(n.pid);
  // The number can be withheld for one window or for the whole application. Both look like the
  // same Failure to the caller, after the normal round trip has been paid.
  if (!w.numberReadable || (a && a->profile.windowNumbersUnreadable) || w.number == 0)
    return done(AXError::Failure, 0);
  return done(AXError::Success, w.number);
}

// Finds what lies under a point in two steps: the hit window settles which application is asked,
// then, after the wait, the element is chosen from the state at that time.
AX<std::optional<AXElement>> SimAccessibility::elementAt(float x, float y) {
  ctx_.check();
  Point p{x, y};
  double spent = 0;
  AX<std::optional<AXElement>> r;
  auto done = [&]() {
    ctx_.record("ax", "elementAt",
                pointText(p) + " -> " +
                    (r.ok() && r.value ? elementText(*r.value) : "err=" + errText(r.err)) +
                    " t=" + num(spent));
    return r;
  };
  if (!tree_.trusted()) {
    r.err = AXError::APIDisabled;
    return done();
  }
  const SimWindow* hit = windows_.windowAt(p);
  if (!hit) {
    r.err = AXError::NoValue;
    return done();
  }
  // The menu bar answers for the frontmost application.
  Pid pid = hit->system == SimWindow::System::MenuBar ? apps_.frontmost() : hit->owner;
  // Number and listing are copied because roundTrip() may sleep, after which `hit` may no longer
  // be valid. The window is found again by number below.
  WindowID number = hit->number;
  bool asWindow = hit->axListed && hit->system == SimWindow::System::None;
  // Without this test a window with no application behind it would give CannotComplete from
  // roundTrip() instead of NoValue.
  if (!apps_.find(pid)) {
    r.err = AXError::NoValue;
    return done();
  }
  // No element is involved yet, so the system-wide timeout applies.
  if (AXError rt = roundTrip(pid, tree_.systemTimeout(), &spent); rt != AXError::Success) {
    r.err = rt;
    return done();
  }
  // Not null: roundTrip() looked the application up at its end and nothing has slept since. The
  // window has no such guarantee, so `w` is tested.
  const SimApp* a = apps_.find(pid);
  const SimWindow* w = windows_.find(number);
  r.err = AXError::Success;
  if (w && w->system == SimWindow::System::Dock) {
    // A tile, else the list, else the Dock itself.
    r.value = application(pid);
    // Later assignments override earlier ones, so the most specific match wins: a point on a tile
    // ends with the tile, a point between tiles with the list, and a point outside the list with
    // the Dock's application element.
    if (auto list = dockTileList(windows_, apps_)) {
      AXItemSpec whole = dockListItem(*list);
      if (list->frame.contains(p)) r.value = elementOf(itemNode(whole, pid, 0));
      for (const AXItemSpec& tile : whole.children)
        if (tile.frame && tile.frame->contains(p)) r.value = elementOf(itemNode(tile, pid, 0));
    }
  } else if (asWindow && w && !a->profile.axBlind) {
    r.value = elementOf(w->element);
  } else {
    // The fallback for the menu bar, for an unlisted window, for one that closed during the wait
    // and for an application whose profile is axBlind.
    r.value = application(pid);
  }
  return done();
}

// ---- Observers ----

AX<ObserverRef> SimAccessibility::createObserver(Pid pid, Callback callback) {
  ctx_.check();
  if (!tree_.trusted()) return {AXError::APIDisabled, {}};
  const SimApp* a = apps_.find(pid);
  if (!a || !callback) {
    ctx_.record("ax", "createObserver", "pid=" + std::to_string(pid) + " err=-25200");
    return {AXError::Failure, {}};
  }
  // Filled in by tree_ for the journal. An observer that is not ready is still returned with
  // Success, so the caller cannot tell from this result.
  int attempt = 0;
  auto o =
      tree_.createObserver(pid, std::move(callback), a->profile.observerNotReadyAttempts, &attempt);
  ctx_.record("ax", "createObserver",
              "pid=" + std::to_string(pid) + " attempt=" + std::to_string(attempt) +
                  (o->notReady ? " not-ready" : ""));
  return {AXError::Success, ObserverRef(o)};
}

AXError SimAccessibility::addNotification(const ObserverRef& observer, const AXElement& element,
                                          std::string_view notification) {
  double spent = 0;
  std::string what = elementText(element) + " " + std::string(notification);
  auto done = [&](AXError e) {
    ctx_.record("ax", "addNotification", what + " err=" + errText(e) + " t=" + num(spent));
    return e;
  };
  ctx_.check();
  // The cast relies on the reference having come from createObserver(), which wraps an
  // ObserverImpl.
  auto* o = static_cast<ObserverImpl*>(observer.get());
  if (!o) return done(AXError::IllegalArgument);
  if (auto e = precheck(element)) return done(*e);
  AXNode& n = *nodeOf(element);
  if (n.kind == AXNode::SystemWide) return done(AXError::NotificationUnsupported);
  // An observer serves one process, so an element of another one is refused before any time is
  // spent.
  if (n.pid != o->pid) return done(AXError::IllegalArgument);
  if (AXError rt = roundTrip(n.pid, tree_.timeoutOf(n), &spent); rt != AXError::Success)
    return done(rt);
  if (auto gone = alive(n)) return done(*gone);
  return done(tree_.addRegistration(*o, element, notification));
}

void SimAccessibility::removeNotification(const ObserverRef& observer, const AXElement& element,
                                          std::string_view notification) {
  ctx_.check();
  auto* o = static_cast<ObserverImpl*>(observer.get());
  if (!o || element.isNull()) return;
  AXNode& n = *nodeOf(element);
  double spent = 0;
  // The result is ignored on purpose: the registration goes away even if the application does not
  // answer. The wait is still paid, up to the whole timeout for a hung application, except for a
  // destroyed element.
  if (n.kind != AXNode::SystemWide && !n.destroyed) roundTrip(n.pid, tree_.timeoutOf(n), &spent);
  tree_.removeRegistration(*o, element, notification);
  ctx_.record("ax", "removeNotification",
              elementText(element) + " " + std::string(notification) + " t=" + num(spent));
}

// Neither this nor unscheduleFromMain() contacts the application, so they cost no virtual time; a
// null observer is ignored.
void SimAccessibility::scheduleOnMain(const ObserverRef& observer) {
  ctx_.check();
  if (auto* o = static_cast<ObserverImpl*>(observer.get())) tree_.schedule(*o);
}

void SimAccessibility::unscheduleFromMain(const ObserverRef& observer) {
  ctx_.check();
  if (auto* o = static_cast<ObserverImpl*>(observer.get())) tree_.unschedule(*o);
}

}  // namespace vemble::plat::sim
