#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Lifetime.h"
#include "pie/core/PieModel.h"
#include "pie/draw/Captions.h"
#include "platform/Canvas.h"
#include "platform/Image.h"
#include "platform/Panels.h"

namespace vemble {

// The caption's layout, as its view draws it.
using CaptionLayout = piedraw::CaptionLayout;

// The caption in the middle of the pie: the hovered item's (or the page's) rich text on the
// overlay material. A panel above the pie's own ones, made fresh with every pie window.
//
// Main thread only.
class CenterLabel {
 public:
  // `pieScale`: the pie's scale; the caption's is that over 1.1.
  CenterLabel(bool dark, double pieScale);
  ~CenterLabel();
  CenterLabel(const CenterLabel&) = delete;
  CenterLabel& operator=(const CenterLabel&) = delete;

  // Shows a text centred on a screen point, wrapped to a maximum width; none, an empty text, or
  // a caption not yet allowed (`visible` false) hides it. An equal text only moves.
  void setText(const std::optional<PieText>& text, ScreenPoint center, double maxWidth);
  bool visible() const { return visible_; }
  void setVisible(bool visible) { visible_ = visible; }
  const std::optional<PieText>& shown() const { return shown_; }
  double scale() const { return scale_; }
  double radius() const { return radius_; }
  // How many times a text was laid out and drawn anew.
  int renders() const { return renders_; }
  plat::Panel& panel() { return *panel_; }
  const CaptionLayout& layout() const { return layout_; }

  // The pieces of a text: the letter badge, name marks, plain runs in the label font (medium),
  // or the action font (regular) around names in semibold when it holds a name.
  static std::vector<CaptionLayout::Piece> attributed(const PieText& text, double scale, bool dark,
                                                      gfx::Canvas& measure);
  // The caption's size and text frame for a maximum width: never narrower than its longest word
  // (no word is broken), at most three lines.
  static CaptionLayout fit(const std::vector<CaptionLayout::Piece>& pieces, double maxWidth,
                           double scale, gfx::Canvas& measure);
  // A numbered disc in a colour, `side` points square.
  static plat::Image badgeImage(int number, PieColor color, double side);

 private:
  std::unique_ptr<plat::Panel> panel_;
  bool dark_;
  double radius_ = 0;
  bool visible_ = false;
  std::optional<PieText> shown_;
  double scale_;
  CaptionLayout layout_;
  int renders_ = 0;
};

// The one-line tip bubble next to the ring, with a close box the event tap hit-tests.
//
// Main thread only.
class TipLabel {
 public:
  TipLabel(bool dark, double pieScale);
  ~TipLabel();
  TipLabel(const TipLabel&) = delete;
  TipLabel& operator=(const TipLabel&) = delete;

  void show(const std::string& text, ScreenPoint center);
  void hide(bool animated);
  // Whether a screen point is on the close box (grown by 3 points), only while the tip shows.
  bool closeContains(ScreenPoint p) const;
  std::optional<ScreenRect> closeFrame() const;
  bool hot() const { return hot_; }
  void setHot(bool hot);
  double closeSide() const { return closeSide_; }
  plat::Panel& panel() { return *panel_; }
  // The text as laid out (truncated at the tail past its width).
  const std::string& text() const { return text_; }
  double textWidth() const { return textWidth_; }

 private:
  void refresh();
  std::unique_ptr<plat::Panel> panel_;
  bool dark_;
  double scale_;
  double closeSide_;
  bool hot_ = false;
  std::string text_;
  double textWidth_ = 0, textHeight_ = 0;
  Rect closeBox_;  // in the panel, y down
  Lifetime alive_;
};

}  // namespace vemble
