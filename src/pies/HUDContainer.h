#pragma once

#include <array>
#include <memory>
#include <optional>

#include "anim/Curves.h"
#include "base/Geometry.h"
#include "base/Lifetime.h"
#include "pie/core/CardLayout.h"
#include "pies/core/HUDCore.h"
#include "platform/Layers.h"

namespace vemble {

// The switch display's card holder inside its panel's layer tree: the plate (material, tint,
// hairline) and, clipped to its capsule, two cards so that one can slide out while the other
// slides in. The plate and the clip follow the panel's size (relayout); the cards keep theirs,
// centred, each moved by its own offset.
//
// Main thread only.
class HUDContainer {
 public:
  // Where both cards stood when a followed swipe landed: the next sliding show starts there.
  struct Handoff {
    double inX = 0, inAlpha = 1, outX = 0, outAlpha = 1;
  };

  HUDContainer(plat::Layer& root, double scale, double maxTextWidth, bool compact);
  HUDContainer(const HUDContainer&) = delete;
  HUDContainer& operator=(const HUDContainer&) = delete;

  void setDark(bool dark);
  // Puts a card in front, sliding when `slide` is ±1 and the container has a size; returns its
  // size.
  Size show(const CardModel& content, int slide);
  // The panel's size changed: the plate and the clip fill it, the cards stay centred.
  void relayout(Size bounds);
  Size bounds() const { return bounds_; }

  // ---- Following a swipe ----
  Size prepareIncoming(const std::string& name, int number, PieColor color);
  void follow(double p, int step, bool toward);
  void springBack();
  void handOff();
  void resetFollow();

  // ---- What it shows ----
  int current() const { return current_; }
  const CardModel& model(int index) const { return models_[index]; }
  const CardModel& front() const { return models_[current_]; }
  double offset(int index) const { return offsets_[index]; }
  bool dark() const { return dark_; }
  plat::Layer& cardLayer(int index) { return *cards_[index]; }

  // A Bézier ease as the animator's timing.
  static anim::Timing timing(const HUDCore::Ease& ease);

  static constexpr const char* kTranslationKey = "transform.translation.x";
  static constexpr const char* kOpacityKey = "opacity";

 private:
  void place(int index, double x, double alpha);
  void setCard(int index, const CardModel& model);
  void corners(double height);

  plat::Layer& root_;
  plat::Layer* plate_ = nullptr;
  plat::Layer* clip_ = nullptr;
  std::array<plat::Layer*, 2> cards_{};
  std::array<CardModel, 2> models_;
  std::array<Size, 2> sizes_{};
  int current_ = 0;
  bool dark_ = true;
  Size bounds_;
  std::optional<Handoff> handoff_;
  double followTravel_ = 0;
  std::array<double, 2> offsets_{0, 0};
  int followGen_ = 0;
  std::optional<bool> snapNext_;
  Lifetime alive_;
};

}  // namespace vemble
