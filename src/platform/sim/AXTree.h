#pragma once

// The Accessibility side of the desktop: element nodes and their identity, the program's trust,
// the messaging time-outs, and the observers with the notifications they registered.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "platform/Accessibility.h"
#include "platform/RunLoop.h"
#include "platform/sim/DesktopContext.h"

namespace vemble::plat::sim {

inline constexpr double kDefaultMessagingTimeout = 6.0;

// An element inside a window (a static text, a group) or in the Dock (its list of tiles, a tile).
struct AXItemSpec {
  std::string role = "AXStaticText";
  std::optional<std::string> subrole, title, value;
  std::optional<std::string> url;  // "AXURL", a file URL as text
  std::optional<Rect> frame;       // "AXPosition" and "AXSize"
  std::optional<bool> enabled;     // "AXEnabled"; a menu item with it answers "AXPress"
  std::vector<AXItemSpec> children;
};

// One Accessibility element. Window and button elements live as long as anything holds them and
// keep their identity after their window is gone; application and item elements are made fresh
// per call.
struct AXNode {
  enum Kind { SystemWide, Application, Window, CloseButton, MinimizeButton, Item };
  Kind kind = Application;
  Pid pid = 0;
  WindowID window = 0;  // windows and buttons: their window's current number; items: 0 or theirs
  std::shared_ptr<const AXItemSpec> item;  // items: what they are
  bool destroyed = false;
  std::optional<double> timeout;    // set on this element
  std::optional<double> inherited;  // from the element it was last copied through
};

struct ObserverImpl {
  Pid pid = 0;
  Accessibility::Callback callback;
  bool notReady = false;  // created while its application was not ready: adds fail
  bool released = false;  // its application quit
  std::shared_ptr<Source> source;
  struct Registration {
    std::shared_ptr<const void> node;  // null for application-level notifications
    std::string name;
  };
  std::vector<Registration> registrations;
};

inline AXElement elementOf(const std::shared_ptr<AXNode>& n) {
  return AXElement(std::static_pointer_cast<const void>(n), n->pid, n->kind == AXNode::SystemWide);
}
inline AXNode* nodeOf(const AXElement& e) {
  // Nodes are created mutable; the handle only carries them as const.
  return const_cast<AXNode*>(static_cast<const AXNode*>(e.identity()));
}

// Renderings for journal arguments.
inline std::string errText(AXError e) {
  return std::to_string(static_cast<int32_t>(e));
}
std::string axValueText(const AXValue& v);
std::string elementText(const AXElement& e);

// Rules:
// - An element's time-out is its own, else the one it carried from the element it was read
//   through, else the global one set on the system-wide element, else the platform default.
// - A notification reaches the observers of the element's process that registered it on that
//   element (application-level ones: on the application), each through its main-loop source, and
//   is journaled as "ax notify" once delivered.
// - The first `observerNotReadyAttempts` observers created for a process are not ready; the count
//   starts again when the process quits.
class AXTree {
 public:
  explicit AXTree(DesktopContext& ctx) : ctx_(ctx) {}

  std::shared_ptr<AXNode> newNode(AXNode::Kind kind, Pid pid, WindowID window) const;
  AXElement systemWide();

  bool trusted() const { return trusted_; }
  void setTrusted(bool trusted);
  void grantTrustAfter(double seconds);

  void setDefaultTimeout(double seconds) { defaultTimeout_ = seconds; }
  std::optional<double> globalTimeout() const { return globalTimeout_; }
  // The time-out of calls that go through no element (the element at a point).
  double systemTimeout() const { return globalTimeout_.value_or(defaultTimeout_); }
  // Set on the system-wide element, it is the global one; nullopt: back to what applies above.
  void setTimeout(AXNode& node, std::optional<double> seconds);
  double timeoutOf(const AXNode& node) const;
  // The element of `child` as read through `through`, carrying its time-out.
  AXElement handOut(const std::shared_ptr<AXNode>& child, const AXNode& through) const;

  // A new observer of the process; `attempt` counts the observers made for it so far.
  std::shared_ptr<ObserverImpl> createObserver(Pid pid, Accessibility::Callback callback,
                                               int notReadyAttempts, int* attempt);
  // The observer's side of adding and removing a notification, after the application answered.
  AXError addRegistration(ObserverImpl& o, const AXElement& element, std::string_view name);
  void removeRegistration(ObserverImpl& o, const AXElement& element, std::string_view name);
  // The observer's source in the main loop (Default mode only), or none.
  void schedule(ObserverImpl& o);
  void unschedule(ObserverImpl& o) { o.source.reset(); }
  void notify(Pid pid, const std::shared_ptr<AXNode>& about, std::string_view name, bool appLevel);
  // The element stops standing for anything; with `announce` it reports AXUIElementDestroyed.
  void destroy(const std::shared_ptr<AXNode>& node, bool announce);
  // The process quit: its observers stop receiving.
  void release(Pid pid);

 private:
  DesktopContext& ctx_;
  bool trusted_ = true;
  double defaultTimeout_ = kDefaultMessagingTimeout;
  std::optional<double> globalTimeout_;
  std::shared_ptr<AXNode> systemWide_;
  std::vector<std::weak_ptr<ObserverImpl>> observers_;
  std::map<Pid, int> observerAttempts_;
};

}  // namespace vemble::plat::sim
