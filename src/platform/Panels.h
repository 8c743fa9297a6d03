#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim/Curves.h"
#include "platform/Canvas.h"
#include "platform/Layers.h"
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
  // Takes the pointer (its cursor rectangles) and the clicks but shows nothing: an input-only
  // window where the desktop has them, so that no compositing manager is needed for it to be
  // invisible.
  bool inputOnly = false;
};

// The pointer's shape over a part of a panel.
enum class Cursor {
  Arrow,
  PointingHand,
  IBeam,
  OpenHand,
  ClosedHand,
  Crosshair,
  ResizeLeftRight,
  ResizeUpDown,
  NotAllowed
};
const char* cursorName(Cursor cursor);

// A rectangle of a panel (its points, origin top left, y down) where the pointer takes a shape.
// Later rectangles win where they overlap.
struct CursorRect {
  Rect rect;
  Cursor cursor = Cursor::Arrow;
  friend bool operator==(const CursorRect&, const CursorRect&) = default;
};

// The shadow the window casts on what is behind it, from its content's alpha: Gaussian radius
// (σ) in points, offset in points (y down), opacity of black. A panel made with `hasShadow` casts
// the default one.
struct PanelShadow {
  double radius = 6;
  Point offset{0, 4};
  double opacity = 0.35;
  friend bool operator==(const PanelShadow&, const PanelShadow&) = default;
};

// The one-line text field of a panel that can become key, at a rectangle of the panel (its points,
// origin top left, y down). It draws only its text, caret and selection: no border, no background.
struct PanelFieldSpec {
  Rect frame;
  double fontSize = 15;
  bool medium = true;  // medium weight, else regular
  std::string placeholder;
};

// A key the field does not keep: Return or Escape.
enum class FieldKey { submit, cancel };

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
  // The frame's size changed with its top left corner kept where it is.
  virtual void setContentSize(Size size) = 0;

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
  // What it shows, drawn over a clear background in its frame's size: the root layer's contents
  // (under its sublayers); redrawn on display() and on every change of a layer.
  virtual void setContent(std::shared_ptr<const gfx::View> view) = 0;
  virtual std::shared_ptr<const gfx::View> content() const = 0;
  virtual void display() = 0;
  // The root of its layer tree; its frame follows the panel's bounds.
  virtual Layer& rootLayer() = 0;
  // The shadow it casts; none turns it off. Our windows cast it only where a compositing manager
  // shows translucent pixels.
  virtual void setShadow(std::optional<PanelShadow> shadow) = 0;
  virtual std::optional<PanelShadow> shadow() const = 0;
  // Replaces the panel's cursor rectangles (none: the cursor of whatever is below).
  virtual void setCursorRects(std::vector<CursorRect> rects) = 0;
  virtual const std::vector<CursorRect>& cursorRects() const = 0;
  // Runs on the main thread when it stops being key.
  virtual Token onResignKey(Task fn) = 0;

  // ---- Typing (a panel that can become key; the others ignore these) ----
  // Gives the panel its text field; `keys` hears Return and Escape typed in it.
  virtual void addTextField(const PanelFieldSpec& spec, std::function<void(FieldKey)> keys) {
    (void)spec;
    (void)keys;
  }
  virtual void setFieldText(const std::string& text) { (void)text; }
  virtual std::string fieldText() const { return {}; }
  virtual void setFieldColor(uint32_t argb) { (void)argb; }
  // The field takes the keys, its whole text selected or its caret at the end.
  virtual void focusField(bool selectAll) { (void)selectAll; }
  // The panel is key and its field has the keys.
  virtual bool fieldHasKeys() const { return false; }
  // A press of the primary button on the panel outside its field, at a point of the panel (its
  // points, y down). Runs on the main thread.
  virtual Token onClick(std::function<void(Point at)> fn) {
    (void)fn;
    return {};
  }
};

struct Panels {
  virtual ~Panels() = default;
  virtual std::unique_ptr<Panel> make(const PanelSpec& spec) = 0;
  // Text measured as panels draw it, at one pixel per point, for laying out a panel before it
  // draws; what is drawn on it shows nowhere.
  virtual gfx::Canvas& measuring() = 0;
  // Whether the panel's translucent pixels show blended with what is below it (a compositing
  // manager runs); where they do not, only its pixels of half opacity or more show.
  virtual bool blends(const Panel&) { return true; }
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

// One value of a layer animation: from `from` (the presented value when absent) to `to` under the
// animation's timing; or, when `values` is given, through those values (linear between the
// timing's key times, evenly spaced without them), ending on the last.
struct LayerChange {
  LayerProp prop = LayerProp::Opacity;
  std::optional<double> from;
  double to = 0;
  std::vector<double> values;
};

// A group of layer values animated together under one key. As for panels, the model values jump
// to the ends at the start and the presented values follow; the group fills forwards (its end
// values stay) and a new group of the same layer and key replaces it from the presented values.
struct LayerAnimation {
  std::string key;
  double seconds = 0.25;
  anim::Timing timing;
  std::vector<LayerChange> changes;
  Task done;
};

// Every animation runs through the animator, which asks `reduceMotion` (the system look, read at
// the start of each one): with less motion asked for, an animation jumps to its end and its
// completion runs on the next turn of the main loop.
struct Animator {
  virtual ~Animator() = default;
  virtual void run(Panel& panel, PanelAnimation animation) = 0;
  // Stops the panel's animation of that key where it is (its completion does not run).
  virtual void remove(Panel& panel, const std::string& key) = 0;
  // The frame and alpha shown now.
  virtual Presented presented(const Panel& panel) const = 0;
  virtual bool running(const Panel& panel, const std::string& key) const = 0;

  virtual void run(Layer& layer, LayerAnimation animation) = 0;
  virtual void remove(Layer& layer, const std::string& key) = 0;
  // The value shown now: the model value unless an animation of it runs.
  virtual double presented(const Layer& layer, LayerProp prop) const = 0;
  virtual bool running(const Layer& layer, const std::string& key) const = 0;
  // The layer's contents replaced by `next` over `seconds` (key "transition"): the old content
  // leaves as `how` says while the new one arrives.
  virtual void transition(Layer& layer, std::shared_ptr<const gfx::View> next,
                          const Transition& how, double seconds, anim::Timing timing,
                          Task done = {}) = 0;
};

}  // namespace vemble::plat
