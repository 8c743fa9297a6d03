/*
 * Keeps the simulated desktop's accessibility nodes, messaging time-outs and observers, and turns
 * elements and values into journal text. An observer starts in createObserver, gains registrations
 * through addRegistration, and can receive once schedule has given it a source; notify matches
 * registrations by name and node identity and hands the callback to that source. The tree holds
 * observers weakly, so one lives as long as somebody else keeps it. Time-outs set on one node
 * travel to others through handOut and are resolved in timeoutOf. release cuts off a quit
 * process's observers even while they are still held.
 */
#include "platform/sim/AXTree.h"

#include <algorithm>

#include "platform/sim/JournalText.h"

namespace vemble::plat::sim {

std::string elementText(const AXElement& e) {
  if (e.isNull()) return "null";
  const AXNode* n = nodeOf(e);
  std::string pid = pidText(n->pid);
  switch (n->kind) {
    case AXNode::SystemWide:
      return "system";
    case AXNode::Application:
      return pid + " app";
    case AXNode::Window:
      return pid + " " + winText(n->window);
    case AXNode::CloseButton:
      return pid + " " + winText(n->window) + " close";
    case AXNode::MinimizeButton:
      return pid + " " + winText(n->window) + " minimize";
    case AXNode::Item: {
      // Window 0 means the item belongs to no window, so that part is left out of the text.
      std::string where = n->window ? " " + winText(n->window) : std::string();
      std::string name = n->item && n->item->title ? " \"" + *n->item->title + "\"" : "";
      return pid + where + " " + (n->item ? n->item->role : std::string("item")) + name;
    }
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
      // The string starts as "[" with size 1, so the separator is skipped for the first element
      // and two elements give "[a, b]".
      for (auto& e : l) s += (s.size() > 1 ? ", " : "") + elementText(e);
      return s + "]";
    }
    std::string operator()(AXError e) const { return "err=" + errText(e); }
  };
  return std::visit(V{}, v);
}

std::shared_ptr<AXNode> AXTree::newNode(AXNode::Kind kind, Pid pid, WindowID window) const {
  auto n = std::make_shared<AXNode>();
  n->kind = kind;
  n->pid = pid;
  n->window = window;
  return n;
}

AXElement AXTree::systemWide() {
  // Made once and kept, so the system-wide element has the same identity on every call.
  if (!systemWide_) systemWide_ = newNode(AXNode::SystemWide, 0, 0);
  return elementOf(systemWide_);
}

void AXTree::setTrusted(bool trusted) {
  ctx_.check();
  trusted_ = trusted;
  ctx_.record("desktop", "trust", trusted ? "on" : "off");
}

void AXTree::grantTrustAfter(double seconds) {
  ctx_.check();
  ctx_.after(
      seconds, [this] { setTrusted(true); }, "grant trust");
}

void AXTree::setTimeout(AXNode& node, std::optional<double> seconds) {
  if (node.kind == AXNode::SystemWide) {
    // Stored in the tree and not on the node, so timeoutOf reaches it through systemTimeout for
    // any node without a closer value.
    globalTimeout_ = seconds;
  } else {
    node.timeout = seconds;
  }
}

double AXTree::timeoutOf(const AXNode& n) const {
  if (n.timeout) return *n.timeout;
  if (n.inherited) return *n.inherited;
  return systemTimeout();
}

AXElement AXTree::handOut(const std::shared_ptr<AXNode>& child, const AXNode& through) const {
  // Overwritten on each read, also with nullopt: a window node with 2 s inherited that is next
  // read through a node with no time-out falls back to the global one.
  child->inherited = through.timeout ? through.timeout : through.inherited;
  return elementOf(child);
}

std::shared_ptr<ObserverImpl> AXTree::createObserver(Pid pid, Accessibility::Callback callback,
                                                     int notReadyAttempts, int* attempt) {
  auto o = std::make_shared<ObserverImpl>();
  o->pid = pid;
  o->callback = std::move(callback);
  *attempt = ++observerAttempts_[pid];
  // With notReadyAttempts 2, attempts 1 and 2 are not ready and attempt 3 is. The flag is fixed
  // here, so a later attempt needs a new observer.
  o->notReady = *attempt <= notReadyAttempts;
  observers_.push_back(o);
  return o;
}

AXError AXTree::addRegistration(ObserverImpl& o, const AXElement& element, std::string_view name) {
  if (o.released) return AXError::InvalidUIElement;
  if (o.notReady) return AXError::CannotComplete;
  // Application elements are made fresh per call and would not match by identity, so they are
  // keyed as null; notify relies on the same rule.
  std::shared_ptr<const void> key =
      nodeOf(element)->kind == AXNode::Application ? nullptr : element.node();
  for (auto& r : o.registrations)
    if (r.name == name && r.node == key) return AXError::NotificationAlreadyRegistered;
  o.registrations.push_back({key, std::string(name)});
  return AXError::Success;
}

void AXTree::removeRegistration(ObserverImpl& o, const AXElement& element, std::string_view name) {
  std::shared_ptr<const void> key =
      nodeOf(element)->kind == AXNode::Application ? nullptr : element.node();
  // The key is built as in addRegistration; a pair that was not registered is ignored.
  std::erase_if(o.registrations, [&](const ObserverImpl::Registration& r) {
    return r.name == name && r.node == key;
  });
}

void AXTree::schedule(ObserverImpl& o) {
  if (o.source) return;
  o.source =
      ctx_.main().addSource(modeBit(Mode::Default), "AXObserver pid " + std::to_string(o.pid));
}

void AXTree::notify(Pid pid, const std::shared_ptr<AXNode>& about, std::string_view name,
                    bool appLevel) {
  if (!about) return;
  std::erase_if(observers_, [](const std::weak_ptr<ObserverImpl>& w) { return w.expired(); });
  AXElement element = elementOf(about);
  bool delivered = false;
  for (auto& weak : observers_) {
    auto o = weak.lock();
    // An observer without a source misses the notification; nothing is kept for a later schedule.
    if (!o || o->pid != pid || o->released || !o->source) continue;
    for (auto& r : o->registrations) {
      if (r.name != name) continue;
      if (appLevel ? r.node != nullptr : r.node.get() != about.get()) continue;
      // The callback, element and name are captured by value, so the delivery does not depend on
      // the observer or the caller's string_view staying alive.
      o->source->deliver([cb = o->callback, element, n = std::string(name)] { cb(element, n); });
      delivered = true;
      break;
    }
  }
  if (delivered) ctx_.record("ax", "notify", elementText(element) + " " + std::string(name));
}

void AXTree::destroy(const std::shared_ptr<AXNode>& node, bool announce) {
  // Marked before the notice goes out, so a callback that looks at the node already finds it
  // destroyed.
  node->destroyed = true;
  if (announce) notify(node->pid, node, ax::kUIElementDestroyed, false);
}

void AXTree::release(Pid pid) {
  observerAttempts_.erase(pid);
  for (auto& weak : observers_)
    if (auto o = weak.lock(); o && o->pid == pid) {
      // Blocks notify and makes addRegistration answer InvalidUIElement, since the holder may keep
      // using this observer after the process is gone.
      o->released = true;
      o->registrations.clear();
    }
}

}  // namespace vemble::plat::sim
