#pragma once

// The Accessibility family over the desktop model: what each call costs the calling thread, which
// elements still stand for something, the attributes they read and the changes they ask for.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/sim/AXTree.h"
#include "platform/sim/AppTable.h"
#include "platform/sim/DesktopContext.h"
#include "platform/sim/WindowStack.h"

namespace vemble::plat::sim {

// Every call is journaled under "ax" with its answer and the time it cost.
//
// Rules:
// - A call into an application costs its latency. A call whose latency reaches its time-out
//   (equal counts) costs the time-out, applies nothing and fails with CannotComplete; so does
//   every call into a hung or stopped process, and one whose process stops or hangs during the
//   call's latency.
// - Destroyed elements keep their pid; every other call on them fails with InvalidUIElement. An
//   application element of a process that is not running answers CannotComplete at once.
// - Late trackability: a window's subrole reads "AXUnknown" until the window is trackable.
// - AXRaise raises the window (WindowStack's raise rule); when its application is frontmost the
//   window also becomes key and main. Pressing a disabled button does nothing.
// - The element at a point: the front window on screen there, as an element when Accessibility
//   lists it, else its application's element; the menu bar answers for the frontmost application;
//   on the Dock window, the tile there, else the tile list, else the Dock's element.
// - Items (a window's content, the Dock's list and tiles) are fresh elements on every read; one of
//   a window stops standing for anything when its window goes.
class SimAccessibility final : public Accessibility {
 public:
  SimAccessibility(DesktopContext& ctx, AXTree& tree, AppTable& apps, WindowStack& windows)
      : ctx_(ctx), tree_(tree), apps_(apps), windows_(windows) {}

  bool processTrusted() override;
  bool trustedWithPrompt() override;
  AXElement systemWide() override;
  AXElement application(Pid pid) override;
  void setMessagingTimeout(const AXElement& element, double seconds) override;
  AX<AXValue> copy(const AXElement& element, std::string_view attribute) override;
  AX<std::vector<AXValue>> copyMany(const AXElement& element,
                                    std::span<const std::string_view> attributes) override;
  AXError set(const AXElement& element, std::string_view attribute, const AXValue& value) override;
  AXError perform(const AXElement& element, std::string_view action) override;
  AX<Pid> pid(const AXElement& element) override;
  AX<WindowID> windowNumber(const AXElement& element) override;
  AX<std::optional<AXElement>> elementAt(float x, float y) override;
  AX<ObserverRef> createObserver(Pid pid, Callback callback) override;
  AXError addNotification(const ObserverRef& observer, const AXElement& element,
                          std::string_view notification) override;
  void removeNotification(const ObserverRef& observer, const AXElement& element,
                          std::string_view notification) override;
  void scheduleOnMain(const ObserverRef& observer) override;
  void unscheduleFromMain(const ObserverRef& observer) override;

 private:
  // Spends what a call into `pid` costs the calling thread; Success when the application answered.
  AXError roundTrip(Pid pid, double timeout, double* spent);
  // Before the round trip: an error that needs no answer from the application.
  std::optional<AXError> precheck(const AXElement& element) const;
  // After the round trip: the element still stands for something.
  std::optional<AXError> alive(const AXNode& n) const;
  AX<AXValue> read(AXNode& n, std::string_view attribute);
  // A fresh element for an item of a window (or of the Dock, window 0).
  std::shared_ptr<AXNode> itemNode(const AXItemSpec& spec, Pid pid, WindowID window) const;
  void apply(AXNode& n, std::string_view attribute, const AXValue& value);

  DesktopContext& ctx_;
  AXTree& tree_;
  AppTable& apps_;
  WindowStack& windows_;
};

}  // namespace vemble::plat::sim
