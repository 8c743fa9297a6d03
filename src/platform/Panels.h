#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "anim/Curves.h"
#include "platform/Canvas.h"
#include "platform/Types.h"

namespace vemble::plat {

// Collection bits of a panel: how it behaves across Spaces and the window cycle.
namespace collection {
inline constexpr uint32_t kAllSpaces = 1, kMoveToActiveSpace = 2, kTransient = 8, kStationary = 16,
                          kIgnoresCycle = 64, kFullScreenAuxiliary = 256;
}

// Levels our panels use (higher stacks in front).
namespace panelLevel {
inline constexpr int kNormal = 0, kFloating = 3, kMoveRing = 25, kHud = 26, kPopUpMenu = 101,
                     kOverlay = 102, kCallout = 103;
}

struct PanelSpec {
  int level = 0;
  bool ignoresMouse = true;
  bool canBecomeKey = false;
  bool hasShadow = false;
  uint32_t collection = 0;
  bool dark = false;
};

// One of our own borderless windows: non-activating, clear where its content draws nothing, in
// screen space (origin at the primary screen's bottom left, y up). Made ordered out. [main]
class Panel {
 public:
  virtual ~Panel() = default;
  // Its window number; window lists show it while it is ordered in.
  virtual WindowID number() const = 0;
  virtual const PanelSpec& spec() const = 0;

  // The model frame and alpha: where an animation ends (presented values move towards them).
  virtual ScreenRect frame() const = 0;
  virtual void setFrame(const ScreenRect& frame) = 0;
  virtual double alpha() const = 0;
  virtual void setAlpha(double alpha) = 0;
  virtual bool visible() const = 0;

  // Ordered in at the top of its level, regardless of which application is active.
  virtual void orderFront() = 0;
  virtual void orderOut() = 0;
  // Ordered in directly above that window (covers above a client's frame).
  virtual void orderAbove(WindowID window) = 0;
  // Children move with their parent's ordering, directly above it (or below it).
  virtual void addChild(Panel& child, bool above) = 0;
  virtual void removeChild(Panel& child) = 0;
  // Only a panel that can become key takes it; it is ordered front as well.
  virtual void makeKey() = 0;
  virtual bool isKey() const = 0;
  virtual void setDark(bool dark) = 0;
  // What it shows, drawn over a clear background in its frame's size; redrawn on display().
  virtual void setContent(std::shared_ptr<const gfx::View> view) = 0;
  virtual std::shared_ptr<const gfx::View> content() const = 0;
  virtual void display() = 0;
  // Runs on the main thread when it stops being key.
  virtual Token onResignKey(Task fn) = 0;
};

struct Panels {
  virtual ~Panels() = default;
  virtual std::unique_ptr<Panel> make(const PanelSpec& spec) = 0;
};

// Animations of panels' frames and alpha. A key names a running animation: a new one of the same
// panel and key replaces it (its completion does not run) and starts from the presented values.
// The model values jump to the targets at the start; the presented values follow the timing on
// the media clock. The completion is a main-queue entry at the exact end time. [main]
struct PanelAnimation {
  std::string key = "frame";
  double seconds = 0.25;
  anim::Timing timing;
  std::optional<ScreenRect> frame;
  std::optional<double> alpha;
  Task done;
};

struct Presented {
  ScreenRect frame;
  double alpha = 1;
};

struct Animator {
  virtual ~Animator() = default;
  virtual void run(Panel& panel, PanelAnimation animation) = 0;
  // Stops the panel's animation of that key where it is (its completion does not run).
  virtual void remove(Panel& panel, const std::string& key) = 0;
  // The frame and alpha shown now.
  virtual Presented presented(const Panel& panel) const = 0;
  virtual bool running(const Panel& panel, const std::string& key) const = 0;
};

}  // namespace vemble::plat
