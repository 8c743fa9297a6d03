#pragma once

// The pie's centre caption and tip bubble as drawn: the caption's laid-out lines of text and
// inline pictures on the overlay material, the letter tile and numbered disc those pictures show,
// and the tip's one line with its close box.

#include <memory>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "pie/core/PieModel.h"
#include "pie/draw/Overlays.h"
#include "platform/Canvas.h"
#include "platform/Image.h"

namespace vemble::piedraw {

// A caption laid out: its lines of pieces (text in a font, or an inline picture), the panel's
// size and where the text sits in it.
struct CaptionLayout {
  struct Piece {
    std::string text;  // empty for a picture
    gfx::Font font;
    plat::Image image;
    double width = 0;  // the advance, or the picture's side with its no-break space
    double imageSide = 0, imageRise = 0;
  };
  struct Line {
    std::vector<Piece> pieces;
    double width = 0;
  };
  Size size;
  Rect textFrame;
  std::vector<Line> lines;
  double lineHeight = 0, ascent = 0;
  bool truncated = false;
};

// The caption's and tip's text colours.
gfx::Rgba labelColor(bool dark);
gfx::Rgba secondaryColor(bool dark);
gfx::Rgba tertiaryColor(bool dark);

// A letter on a small rounded tile, the caption's stand-in for the ring's letter badge.
class LetterTile final : public gfx::View {
 public:
  LetterTile(int letter, bool dark, double side) : letter_(letter), dark_(dark), side_(side) {}
  void draw(gfx::Canvas& c, double now) const override;
  Size idealSize(double) const override { return {side_, side_}; }

 private:
  int letter_;
  bool dark_;
  double side_;
};

// The numbered disc of a caption's name mark.
class NumberDisc final : public gfx::View {
 public:
  NumberDisc(int number, PieColor color, double side)
      : number_(number), color_(gfx::Rgba::argb(color.argb)), side_(side) {}
  void draw(gfx::Canvas& c, double now) const override;
  Size idealSize(double) const override { return {side_, side_}; }

 private:
  int number_;
  gfx::Rgba color_;
  double side_;
};

// A square view as a picture `side` points wide at three pixels per point, named by `tag`.
plat::Image squarePicture(std::shared_ptr<const gfx::View> view, double side, std::string tag);

// The caption drawn: the material, then its lines centred in the text frame.
class CaptionView final : public gfx::View {
 public:
  CaptionView(CaptionLayout layout, std::shared_ptr<const MaterialView> material, bool dark)
      : layout_(std::move(layout)), material_(std::move(material)), dark_(dark) {}
  void draw(gfx::Canvas& c, double now) const override;
  Size idealSize(double) const override { return layout_.size; }
  const CaptionLayout& layout() const { return layout_; }

 private:
  CaptionLayout layout_;
  std::shared_ptr<const MaterialView> material_;
  bool dark_;
};

// The tip bubble: its text in `textBox` on the material, and the close box, lit while `hot`.
class TipView final : public gfx::View {
 public:
  struct Spec {
    Size size;
    std::string text;
    gfx::Font font;
    Rect textBox, close;
    bool hot = false, dark = false;
    double scale = 1;
  };
  TipView(Spec spec, std::shared_ptr<const MaterialView> material)
      : spec_(std::move(spec)), material_(std::move(material)) {}
  void draw(gfx::Canvas& c, double now) const override;
  Size idealSize(double) const override { return spec_.size; }

 private:
  Spec spec_;
  std::shared_ptr<const MaterialView> material_;
};

}  // namespace vemble::piedraw
