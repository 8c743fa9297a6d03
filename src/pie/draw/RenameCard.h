#pragma once

// The face of the rename card over its material: the workspace's icons with its number badge, a
// faint frame behind the name field and the row of colour dots.

#include "pie/core/RenameCard.h"
#include "platform/Canvas.h"

namespace vemble::piedraw {

// The eight palette dots of `layout`, drawn from the canvas's origin (the row's top left): each
// a disc of its colour with a faint inner edge, the selected one with a white centre.
void drawColorDots(gfx::Canvas& c, const ColorDotsLayout& layout, int selected);

class RenameCardView final : public gfx::View {
 public:
  explicit RenameCardView(RenameCardLook look) : look_(std::move(look)) {}
  void draw(gfx::Canvas& canvas, double now) const override;
  Size idealSize(double) const override { return renameCard::kSize; }
  const RenameCardLook& look() const { return look_; }

 private:
  RenameCardLook look_;
};

}  // namespace vemble::piedraw
