// The pie's centre caption (rich text fitted to the dead zone) and its tip bubble with the close
// box the event tap hit-tests.
#include "pie/PieWindowLabels.h"

#include <algorithm>
#include <cmath>

#include "input/HotkeyManager.h"
#include "pie/OverlayLook.h"
#include "platform/InputDevices.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"

namespace vemble {

namespace {

// Halves away from zero, as the panels' points are rounded.
double roundPt(double v) {
  return std::round(v);
}

constexpr uint32_t kOverlayCollection =
    plat::collection::kAllSpaces | plat::collection::kStationary | plat::collection::kIgnoresCycle |
    plat::collection::kFullScreenAuxiliary;

std::unique_ptr<plat::Panel> overlayPanel(bool dark) {
  plat::PanelSpec spec;
  spec.level = plat::panelLevel::kOverlay;
  // Clicks pass through these panels, so the tip's close box can't receive them and is found by
  // comparing screen points with closeFrame().
  spec.ignoresMouse = true;
  spec.collection = kOverlayCollection;
  spec.dark = dark;
  return plat::panels().make(spec);
}

gfx::Font font(double size, gfx::Font::Weight weight) {
  gfx::Font f;
  f.size = size;
  f.weight = weight;
  return f;
}

const char* const kNoBreakSpace = "\u00a0";

}  // namespace

// ---- Centre caption ----

CenterLabel::CenterLabel(bool dark, double pieScale)
    : panel_(overlayPanel(dark)), dark_(dark), scale_(pieScale / 1.1) {}

CenterLabel::~CenterLabel() {
  if (panel_->visible()) panel_->orderOut();
}

// Turns a text into measured pieces in drawing order: the letter badge first, then for each run
// its mark, if a name has one, followed by its words. fit() relies on these widths and does the
// line breaking.
std::vector<CaptionLayout::Piece> CenterLabel::attributed(const PieText& t, double k, bool dark,
                                                          gfx::Canvas& measure) {
  using W = gfx::Font::Weight;
  const double size = 12.5 * k;
  const gfx::Font labelFont = font(size, W::Medium), actionFont = font(size, W::Regular),
                  nameFont = font(size, W::Semibold);
  // A single name anywhere moves the plain runs from medium to regular, so that the semibold name
  // stands out against them.
  const bool hasName = std::any_of(t.runs.begin(), t.runs.end(), [](const PieText::Run& r) {
    return r.kind == PieText::Run::Kind::name;
  });
  const gfx::Font base = hasName ? actionFont : labelFont;
  // Pictures are centred on the height of a capital. With a cap height of 9 and a side of 16, the
  // rise is (9 - 16) / 2 = -3.5, rounded to -4, so the picture reaches below the baseline.
  const double capHeight = measure.measure("H", labelFont).capHeight;
  // The gap after a picture is part of the picture's own width. A real space character would let
  // words() separate the picture from the word it belongs to.
  const double nbsp = measure.measure(kNoBreakSpace, base).advance;
  std::vector<CaptionLayout::Piece> out;
  auto picture = [&](plat::Image image, double side) {
    CaptionLayout::Piece p;
    p.image = std::move(image);
    p.imageSide = side;
    p.imageRise = roundPt((capHeight - side) / 2);
    p.width = side + nbsp;
    p.font = base;
    out.push_back(std::move(p));
  };
  auto text = [&](const std::string& s, const gfx::Font& f) {
    CaptionLayout::Piece p;
    p.text = s;
    p.font = f;
    p.width = measure.measure(s, f).advance;
    out.push_back(std::move(p));
  };
  // Letters count from 0, so 2 gives "letter c". A value outside 0 to 25 draws no badge, because
  // 'a' plus the value would leave the alphabet.
  if (t.letter && *t.letter >= 0 && *t.letter <= 25) {
    const double o = roundPt(16 * k);
    picture(piedraw::squarePicture(std::make_shared<piedraw::LetterTile>(*t.letter, dark, o), o,
                                   "letter " + std::string(1, static_cast<char>('a' + *t.letter))),
            o);
  }
  for (const PieText::Run& run : t.runs) {
    if (run.kind == PieText::Run::Kind::plain) {
      text(run.text, base);
      continue;
    }
    if (run.mark) {
      if (run.mark->kind == PieText::Mark::Kind::icon) {
        const double side = roundPt(16 * k);
        plat::Image icon;
        // The cast is unchecked: whoever fills `icon` has to store a plat::Image behind the
        // pointer.
        if (run.mark->icon) icon = *std::static_pointer_cast<const plat::Image>(run.mark->icon);
        if (icon.isNull()) icon.tag = "icon";
        picture(icon, side);
      } else {
        const double side = roundPt(15 * k);
        picture(badgeImage(run.mark->number, run.mark->color, side), side);
      }
    }
    text(run.text, nameFont);
  }
  return out;
}

namespace {

// Words: runs of pieces between spaces; a picture sticks to the word after it.
struct Word {
  std::vector<CaptionLayout::Piece> pieces;
  double width = 0;
  // The font of the run that holds the space after this word; wrap() measures and draws that space
  // with it.
  gfx::Font spaceFont;
};

// Only spaces end a word, not the borders between pieces. "to (" followed by the name "Foo" and
// ")" gives two words, "to" and "(Foo)", the second made of three pieces in two fonts.
std::vector<Word> words(const std::vector<CaptionLayout::Piece>& pieces, gfx::Canvas& m) {
  std::vector<Word> out;
  Word cur;
  auto flush = [&] {
    if (!cur.pieces.empty()) out.push_back(std::move(cur));
    // Moving from `cur` leaves its old width behind, so the next word would start too wide without
    // this reset.
    cur = Word{};
  };
  for (const CaptionLayout::Piece& p : pieces) {
    if (!p.image.isNull()) {
      cur.pieces.push_back(p);
      cur.width += p.width;
      continue;
    }
    size_t at = 0;
    // `<=` also admits the position just past the text. A run ending in a space, or an empty one,
    // then makes one round with an empty part and leaves through the break below. Repeated spaces
    // yield empty parts too, which add no word.
    while (at <= p.text.size()) {
      size_t space = p.text.find(' ', at);
      std::string part =
          p.text.substr(at, space == std::string::npos ? std::string::npos : space - at);
      if (!part.empty()) {
        CaptionLayout::Piece q = p;
        q.text = part;
        q.width = m.measure(part, p.font).advance;
        cur.width += q.width;
        cur.pieces.push_back(std::move(q));
        cur.spaceFont = p.font;
      }
      if (space == std::string::npos) break;
      cur.spaceFont = p.font;
      flush();
      cur.spaceFont = p.font;
      at = space + 1;
    }
  }
  flush();
  return out;
}

// Greedy lines at `width`; at most three, the last cut with an ellipsis when text is left over.
void wrap(const std::vector<Word>& ws, double width, gfx::Canvas& m, CaptionLayout& out) {
  out.lines.clear();
  out.truncated = false;
  CaptionLayout::Line line;
  auto spaceWidth = [&](const Word& w) { return m.measure(" ", w.spaceFont).advance; };
  for (size_t i = 0; i < ws.size(); ++i) {
    const Word& w = ws[i];
    // `ws[i - 1]` exists here, since a line holds pieces only after an earlier word was placed.
    const double gap = line.pieces.empty() ? 0 : spaceWidth(ws[i - 1]);
    // With a width of 100 and gaps of 4, words of 40 and 50 share a line (94), while a further 30
    // would make 128 and starts the next one. The first word of a line is placed without this
    // test; fit() makes sure it is not too wide.
    if (!line.pieces.empty() && line.width + gap + w.width > width + 1e-9) {
      // Two finished lines mean the current one is the third. It is kept in `line` for the
      // ellipsis step instead of being pushed here.
      if (out.lines.size() == 2) {
        out.truncated = true;
        break;
      }
      out.lines.push_back(std::move(line));
      line = {};
    }
    if (!line.pieces.empty()) {
      CaptionLayout::Piece space;
      space.text = " ";
      space.font = ws[i - 1].spaceFont;
      space.width = gap;
      line.pieces.push_back(space);
      line.width += gap;
    }
    for (const CaptionLayout::Piece& p : w.pieces) line.pieces.push_back(p);
    line.width += w.width;
  }
  if (out.truncated && !line.pieces.empty()) {
    CaptionLayout::Piece dots;
    dots.text = "…";
    dots.font = line.pieces.back().font;
    dots.width = m.measure(dots.text, dots.font).advance;
    // Whole pieces are dropped from the end until the dots fit. At a width of 100 with dots of 10,
    // a line of 40 + 4 + 50 loses the 50 and ends at 54; the space before the dropped word stays.
    while (!line.pieces.empty() && line.width + dots.width > width) {
      line.width -= line.pieces.back().width;
      line.pieces.pop_back();
    }
    line.pieces.push_back(dots);
    line.width += dots.width;
  }
  if (!line.pieces.empty()) out.lines.push_back(std::move(line));
}

}  // namespace

CaptionLayout CenterLabel::fit(const std::vector<CaptionLayout::Piece>& pieces, double maxWidth,
                               double k, gfx::Canvas& m) {
  CaptionLayout out;
  const std::vector<Word> ws = words(pieces, m);
  double longest = 0;
  // The small subtraction keeps a rounding residue such as 40.0000000001 from being raised to 41.
  for (const Word& w : ws) longest = std::max(longest, std::ceil(w.width - 1e-9));
  const double padX = roundPt(11 * k), padY = roundPt(5.5 * k);
  // The longest word can push the box past `maxWidth`. At k = 1 the side padding is 11, so a word
  // of 95 under a maximum of 110 gives 95 + 22 + 1 = 118 and leaves 96 for the text.
  const double limit = std::max(maxWidth, longest + 2 * padX + 1);
  wrap(ws, limit - 2 * padX, m, out);
  // The first piece's font sets the line height for the whole caption, which works because
  // attributed() uses one size for its three weights.
  gfx::Font f = pieces.empty() ? font(12.5 * k, gfx::Font::Weight::Medium) : pieces.front().font;
  gfx::TextMetrics metrics = m.measure("Hg", f);
  out.lineHeight = metrics.height;
  out.ascent = metrics.ascent;
  double fittedW = 0;
  for (const CaptionLayout::Line& l : out.lines) fittedW = std::max(fittedW, l.width);
  // The box shrinks to its widest line: a line of 60.2 at k = 1 gives 61 + 22 = 83.
  const double width = std::min(limit, std::ceil(fittedW - 1e-9) + 2 * padX);
  const double textHeight = std::ceil(out.lineHeight * static_cast<double>(out.lines.size()));
  out.size = {width, textHeight + 2 * padY};
  out.textFrame = {padX, padY, width - 2 * padX, textHeight};
  return out;
}

plat::Image CenterLabel::badgeImage(int number, PieColor color, double side) {
  return piedraw::squarePicture(std::make_shared<piedraw::NumberDisc>(number, color, side), side,
                                "badge " + std::to_string(number));
}

void CenterLabel::setText(const std::optional<PieText>& t, ScreenPoint c, double maxWidth) {
  // Hiding leaves `shown_` and the layout in place, so showing the same text again costs no new
  // layout. Changing `visible_` has no effect on the screen until the next call.
  if (!t || !visible_ || t->string().empty()) {
    if (panel_->visible()) panel_->orderOut();
    return;
  }
  // Only the text is compared. A different `maxWidth` with an equal text keeps the earlier line
  // breaks.
  if (t != shown_) {
    shown_ = t;
    ++renders_;
    gfx::Canvas& m = plat::panels().measuring();
    std::vector<CaptionLayout::Piece> pieces = attributed(*t, scale_, dark_, m);
    layout_ = fit(pieces, maxWidth, scale_, m);
    // A caption that wraps keeps the corners of its one-line form.
    const double wanted = fit(pieces, 1e9, scale_, m).size.h / 2;
    if (wanted != radius_) radius_ = wanted;
    panel_->setContent(std::make_shared<piedraw::CaptionView>(
        layout_, makeMaterial(layout_.size, radius_, dark_), dark_));
  }
  const Size size = layout_.size;
  panel_->setFrame({roundPt(c.x - size.w / 2), roundPt(c.y - size.h / 2), size.w, size.h});
  if (!panel_->visible()) panel_->orderFront();
}

// ---- Tip bubble ----

TipLabel::TipLabel(bool dark, double pieScale)
    : panel_(overlayPanel(dark)),
      dark_(dark),
      scale_(pieScale / 1.1),
      closeSide_(roundPt(18 * pieScale / 1.1)) {}

TipLabel::~TipLabel() {
  if (panel_->visible()) panel_->orderOut();
}

void TipLabel::show(const std::string& s, ScreenPoint c) {
  const double k = scale_;
  gfx::Canvas& m = plat::panels().measuring();
  const gfx::Font f = font(11 * k, gfx::Font::Weight::Medium);
  gfx::TextBox box;
  box.width = 400 * k;
  box.maxLines = 1;
  gfx::TextMetrics one = m.measure(s, f);
  text_ = s;
  if (one.advance > 400 * k) {
    // Cut at the tail with an ellipsis: the longest head (whole characters) that fits with it.
    std::vector<size_t> ends{0};
    // An end is recorded where the next byte does not continue a UTF-8 character. "aéb" takes four
    // bytes and gives the ends 0, 1, 3 and 4, so no cut falls inside the "é".
    for (size_t i = 1; i <= s.size(); ++i)
      if (i == s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ends.push_back(i);
    // `lo` stays at a head that fitted, or at the empty one. The midpoint rounds up: with lo = 3
    // and hi = 4 it is 4, whereas 3 would repeat forever whenever it fits.
    size_t lo = 0, hi = ends.size() - 1;
    while (lo < hi) {
      const size_t mid = (lo + hi + 1) / 2;
      if (m.measure(s.substr(0, ends[mid]) + "…", f).advance <= 400 * k)
        lo = mid;
      else
        hi = mid - 1;
    }
    const std::string cut = s.substr(0, ends[lo]);
    text_ = cut + "…";
  }
  textWidth_ = std::min(400 * k, std::ceil(m.measure(text_, f).advance - 1e-9));
  textHeight_ = std::ceil(std::min(40 * k, one.height));
  // Set directly, as setHot() would draw the bubble once more just before refresh() does.
  hot_ = false;
  refresh();
  // An earlier hide() may still be fading this panel, so its animation has to go before the alpha
  // is restored.
  plat::animator().remove(*panel_, "tipFade");
  panel_->setAlpha(1);
  if (!panel_->visible()) panel_->orderFront();
  // refresh() has just given the panel its new content size, which the centring needs.
  const Size size = panel_->frame().size();
  panel_->setFrame({roundPt(c.x - size.w / 2), roundPt(c.y - size.h / 2), size.w, size.h});
  // Comes last because closeFrame() returns nothing for a hidden or transparent panel and
  // otherwise reads the final frame.
  HotkeyManager::shared().setTipClose(closeFrame());
}

void TipLabel::refresh() {
  const double k = scale_;
  const double left = roundPt(11 * k), gap = roundPt(6 * k), right = roundPt(4 * k);
  const double width = left + textWidth_ + gap + closeSide_ + right;
  const double height = roundPt(26 * k);
  // At k = 1 with a text of 100 and a close side of 18, the width is 11 + 100 + 6 + 18 + 4 = 139
  // and the box starts at x = 117, y = 4.
  closeBox_ = {width - right - closeSide_, (height - closeSide_) / 2, closeSide_, closeSide_};
  const Rect textBox{left, (height - textHeight_) / 2, textWidth_ + 1, textHeight_};
  panel_->setContentSize({width, height});
  piedraw::TipView::Spec tip{{width, height}, text_,     font(11 * k, gfx::Font::Weight::Medium),
                             textBox,         closeBox_, hot_,
                             dark_,           k};
  // Reading `tip.size` beside std::move(tip) works because std::move is only a cast; the members
  // move inside make_shared, after both arguments have been evaluated.
  panel_->setContent(std::make_shared<piedraw::TipView>(std::move(tip),
                                                        makeMaterial(tip.size, height / 2, dark_)));
}

void TipLabel::setHot(bool hot) {
  if (hot_ == hot) return;
  hot_ = hot;
  if (!text_.empty()) refresh();
}

void TipLabel::hide(bool animated) {
  // The event tap loses the close box at once, even though the bubble may go on fading.
  HotkeyManager::shared().setTipClose(std::nullopt);
  setHot(false);
  if (!panel_->visible()) return;
  if (!animated) {
    panel_->orderOut();
    return;
  }
  const bool quick =
      plat::systemLook().reduceMotion() || !SettingsManager::shared().pieMenuAnimations();
  plat::PanelAnimation fade;
  fade.key = "tipFade";
  fade.seconds = quick ? 0.05 : 0.15;
  fade.timing = anim::Timing::standard();
  fade.alpha = 0;
  plat::Panel* panel = panel_.get();
  std::weak_ptr<bool> alive = alive_;
  // The fade can end after this label is destroyed, so the raw panel pointer is used only while
  // `alive` still locks. The alpha test spares a tip that show() brought back in the meantime.
  fade.done = [panel, alive] {
    if (alive.lock() && panel->alpha() <= 0) panel->orderOut();
  };
  plat::animator().run(*panel_, std::move(fade));
}

std::optional<ScreenRect> TipLabel::closeFrame() const {
  if (!panel_->visible() || !(plat::animator().presented(*panel_).alpha > 0) ||
      !(panel_->alpha() > 0))
    return std::nullopt;
  // A panel from y = 100 to 126 with the box at 4 to 22 from its top gives 126 - 22 - 3 = 101 as
  // the lower edge and 18 + 6 = 24 as the height.
  const ScreenRect f = panel_->frame();
  // The close box in the panel (y down) into screen space (y up), grown by 3 points.
  return ScreenRect{f.x + closeBox_.x - 3, f.maxY() - closeBox_.maxY() - 3, closeBox_.w + 6,
                    closeBox_.h + 6};
}

bool TipLabel::closeContains(ScreenPoint p) const {
  auto r = closeFrame();
  return r && r->contains(p);
}

}  // namespace vemble
