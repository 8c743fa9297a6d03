#pragma once

// The layer tree of a panel: rectangles in the panel's points (origin top left, y down), each
// with its transform, opacity, corner radius, mask, shadow and what it draws, composited over
// its sublayers' parent in order. Backends draw the tree (painter::drawLayer) with the values the
// animator presents; a change of any layer asks its panel to redraw.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "platform/Canvas.h"
#include "platform/Image.h"

namespace vemble::plat {

// The animatable values of a layer. Scale, rotation and translation turn the layer about its
// anchor; SublayerScale scales its sublayers about the same point. Transition is the progress
// (0 … 1) of a running content transition.
enum class LayerProp {
  Opacity,
  Scale,
  Rotation,  // degrees, clockwise on screen
  TranslationX,
  TranslationY,
  SublayerScale,
  CornerRadius,
  Transition
};
inline constexpr int kLayerProps = 8;
const char* propName(LayerProp prop);

// A soft shadow of what the layer draws (its alpha), below it: colour with its opacity, Gaussian
// blur radius (σ) in points, offset in points (y down).
struct LayerShadow {
  gfx::Rgba color = gfx::kBlack;
  double opacity = 0;
  double radius = 3;
  Point offset{0, 3};
  friend bool operator==(const LayerShadow&, const LayerShadow&) = default;
};

// How a layer's new content replaces the old one over a transition.
struct Transition {
  enum class Kind { Fade, Push, Scale };
  Kind kind = Kind::Fade;
  // Push: the edge the new content comes in from (as a unit vector: {1, 0} from the right).
  Point from{1, 0};
  // Scale: the size the new content grows from (the old one shrinks towards it), both fading.
  double scale = 0.6;
};

class Layer {
 public:
  explicit Layer(std::string name = "root");
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  ~Layer();

  const std::string& name() const { return name_; }
  Layer* parent() const { return parent_; }

  // ---- The tree ----
  // A new sublayer on top of the others (a name already there is replaced).
  Layer& add(std::string name);
  // A new sublayer directly below the others.
  Layer& addBelow(std::string name);
  // The sublayer of that name, searched depth first; null when there is none.
  Layer* find(std::string_view name);
  const Layer* find(std::string_view name) const;
  void remove(std::string_view name);
  const std::vector<std::unique_ptr<Layer>>& sublayers() const { return sublayers_; }

  // ---- Geometry ----
  // In the parent's points; the root's frame is its panel's bounds.
  void setFrame(const Rect& frame);
  const Rect& frame() const { return frame_; }
  // The point transforms turn about, in units of the frame's size (the centre by default).
  void setAnchor(Point unit);
  Point anchor() const { return anchor_; }

  // ---- Values (the model: what the layer shows when nothing animates) ----
  void set(LayerProp prop, double value);
  double get(LayerProp prop) const { return values_[static_cast<int>(prop)]; }

  // ---- Look ----
  void setBackground(gfx::Rgba color);
  gfx::Rgba background() const { return background_; }
  // Continuous corners blend into the sides (see gfx::Path::continuousRoundedRect).
  void setContinuousCorners(bool on);
  bool continuousCorners() const { return continuous_; }
  // Clips what it draws and its sublayers to its rounded bounds.
  void setClips(bool on);
  bool clips() const { return clips_; }
  void setHidden(bool hidden);
  bool hidden() const { return hidden_; }
  void setShadow(const LayerShadow& shadow);
  const LayerShadow& shadow() const { return shadow_; }

  // ---- What it draws, in this order: background, image, contents, sublayers ----
  void setContents(std::shared_ptr<const gfx::View> view);
  const std::shared_ptr<const gfx::View>& contents() const { return contents_; }
  // An image stretched to the layer's bounds.
  void setImage(Image image);
  const Image& image() const { return image_; }
  // The alpha of this image, stretched to the bounds, masks the layer and its sublayers; a null
  // image masks nothing.
  void setMask(Image mask);
  const Image& mask() const { return mask_; }

  // ---- Transitions (run by the animator) ----
  // The content leaving during a transition and how it leaves; none when no transition runs.
  const std::shared_ptr<const gfx::View>& outgoing() const { return outgoing_; }
  const Transition& transition() const { return transition_; }
  void beginTransition(std::shared_ptr<const gfx::View> next, const Transition& how);
  void endTransition();

  // The root's listener hears every change below it (its panel redraws).
  void setOnChange(std::function<void()> fn) { onChange_ = std::move(fn); }
  // Asks the panel to redraw (the animator does so for every frame of a running animation).
  void changed() const;
  // A token the animator keeps to learn the layer is gone.
  std::weak_ptr<bool> lifetime() const { return alive_; }

 private:
  Layer& insert(std::string name, bool top);
  std::string name_;
  Layer* parent_ = nullptr;
  std::vector<std::unique_ptr<Layer>> sublayers_;
  Rect frame_;
  Point anchor_{0.5, 0.5};
  double values_[kLayerProps] = {1, 1, 0, 0, 0, 1, 0, 1};
  gfx::Rgba background_ = gfx::kClear;
  bool continuous_ = false, clips_ = false, hidden_ = false;
  LayerShadow shadow_;
  std::shared_ptr<const gfx::View> contents_, outgoing_;
  Image image_, mask_;
  Transition transition_;
  std::function<void()> onChange_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vemble::plat
