/*
 * Turns a card model into placed pieces and a card size, using only the model and the caller's
 * text measure. layOut() picks one of three builders through kindOf(). The one-line and rich
 * builders push pieces into a Row from left to right and settle their heights at the end, while
 * the two-line builder places its pieces by hand. Names are shortened before they are measured for
 * placement, and the margins and type sizes are multiplied by the model's scale.
 */
#include "pie/core/CardLayout.h"

#include <algorithm>
#include <cmath>

namespace vemble::CardLayout {

namespace {

// Discs are 20 units across at their scale.
constexpr double kDisc = 20;

// In UTF-8 each byte after the first of a character has the form 10xxxxxx, so testing the top two
// bits tells where a character may not be cut.
bool continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

std::string noBreakSpaces(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ')
      out += "\u00A0";
    else
      out += c;
  }
  return out;
}

// A row being laid out left to right; pieces are centred vertically once its height is known.
struct Row {
  std::vector<Piece> pieces;
  std::vector<double> heights;  // each piece's footprint height
  double x = 0, height = 0;
  // Only the footprint advances x; the inset widens the drawn rectangle on both sides without
  // pushing its neighbours away. At scale 1 a regular icon has footprint 18.8 and inset 2:
  // starting from x = 12 it is drawn from 10, 22.8 wide, and x moves on to 30.8.
  void add(Piece p, double footprintW, double footprintH, double drawnInset) {
    p.rect = {x - drawnInset, 0, footprintW + 2 * drawnInset, footprintH + 2 * drawnInset};
    pieces.push_back(std::move(p));
    heights.push_back(footprintH);
    height = std::max(height, footprintH);
    x += footprintW;
  }
  // Moves every piece to its place in a card with this top margin.
  void settle(double top) {
    // Must follow the last add(), since the row's height is that of its tallest footprint. The
    // inset is recovered from the rectangle: (22.8 - 18.8) / 2 = 2, so an icon that is itself the
    // tallest piece, under a top margin of 11, is drawn from y = 9.
    for (size_t i = 0; i < pieces.size(); ++i) {
      const double inset = (pieces[i].rect.h - heights[i]) / 2;
      pieces[i].rect.y = top + (height - heights[i]) / 2 - inset;
    }
  }
};

Piece textPiece(std::string text, double size, Weight weight, double opacity) {
  Piece p;
  p.what = Piece::What::text;
  p.text = std::move(text);
  p.size = size;
  p.weight = weight;
  p.opacity = opacity;
  return p;
}

Piece disc(int number, PieColor color, double badgeScale) {
  Piece p;
  p.what = Piece::What::disc;
  p.number = number;
  p.color = color;
  p.badgeScale = badgeScale;
  return p;
}

Piece icon(PieImage image) {
  Piece p;
  p.what = Piece::What::icon;
  p.icon = std::move(image);
  return p;
}

// A name line: on one line, cut at its end, at most `maxWidth` wide.
void nameLine(Row& row, const std::string& text, double size, Weight weight, double opacity,
              double maxWidth, const Measure& measure) {
  const std::string cut = elide(text, maxWidth, size, weight, measure);
  const Size m = measure(cut, size, weight);
  // Rounding up can pass the limit, so it is capped again: a width of 99.2 under a limit of 99.5
  // becomes 99.5, not 100.
  row.add(textPiece(cut, size, weight, opacity), std::min(std::ceil(m.w), maxWidth), m.h, 0);
}

Card oneLine(const CardModel& m, const Measure& measure) {
  const double s = m.scale;
  Row row;
  // An icon wins over a number. Either one brings the leading margin in, from 20 to 12 or, when
  // compact, from 12 to 5.
  const bool mark = m.icon || m.number >= 1;
  const double lead = (mark ? (m.compact ? 5 : 12) : (m.compact ? 12 : 20)) * s;
  const double trail = (m.compact ? 12 : 20) * s, top = (m.compact ? 5 : 11) * s;
  row.x = lead;
  if (m.icon) {
    const double side = (m.compact ? 16 : 19) * s * 1.2;
    row.add(icon(m.icon), side - 4 * s, side - 4 * s, 2 * s);
  } else if (m.number >= 1) {
    const double bs = (m.compact ? 0.8 : 0.95) * s;
    row.add(disc(m.number, m.color, bs), kDisc * bs, kDisc * bs, 0);
  }
  if (mark) row.x += (m.compact ? 6 : 9) * s;
  nameLine(row, m.name, (m.compact ? 12 : 13) * s, Weight::medium, 0.92, m.maxTextWidth, measure);
  row.settle(top);
  return {Kind::oneLine, {row.x + trail, row.height + 2 * top}, row.pieces};
}

// Reads m.sub without a check, so it may run only for a model that has one, which kindOf()
// ensures.
Card twoLines(const CardModel& m, const Measure& measure) {
  const double s = m.scale;
  const double lead = 10 * s, trail = 18 * s, top = 5 * s;
  Card card{Kind::twoLines, {}, {}};
  double x = lead, iconH = 0;
  // Both are set together or not at all, which is why testing picture alone is enough further
  // down.
  std::optional<Piece> picture, small;
  if (m.icon) {
    const double side = 30 * s;
    picture = icon(m.icon);
    iconH = side - 4 * s;
    picture->rect = {x - 2 * s, 0, side, side};
    // At scale 1 the disc is 13 across and starts at x = 26, so it ends at 39, one past the
    // picture's right edge at 38.
    const double bs = 0.65 * s, d = kDisc * bs;
    small = disc(m.sub->number, m.sub->color, bs);
    // Over the icon's bottom-trailing corner, a point right and down.
    small->rect = {x - 2 * s + side - d + s, side - d + s, d, d};
    x += iconH + 7 * s;
  }
  const double size1 = 12 * s, size2 = 10.5 * s;
  const std::string l1 = elide(m.name, m.maxTextWidth, size1, Weight::medium, measure);
  const std::string l2 = elide(m.sub->name, m.maxTextWidth, size2, Weight::medium, measure);
  const Size a = measure(l1, size1, Weight::medium), b = measure(l2, size2, Weight::medium);
  const double w1 = std::min(std::ceil(a.w), m.maxTextWidth);
  const double w2 = std::min(std::ceil(b.w), m.maxTextWidth);
  // The row is as high as the taller of the text stack and the icon's footprint, and the shorter
  // one is centred in it.
  const double stackH = a.h + s + b.h, rowH = std::max(stackH, iconH);
  const double stackY = top + (rowH - stackH) / 2;
  if (picture) {
    // The picture's footprint begins 2 units inside its rectangle. Disc and picture get the same
    // shift, so the disc stays on its corner. With a row of 30, an icon footprint of 26 and a top
    // margin of 5, the shift is 5 and the footprint starts at 7.
    const double dy = top + (rowH - iconH) / 2 - (picture->rect.y + 2 * s);
    picture->rect.y += dy;
    small->rect.y += dy;
    card.pieces.push_back(*picture);
    // Listed after the icon, so drawing the pieces in order puts the disc on top.
    card.pieces.push_back(*small);
  }
  Piece p1 = textPiece(l1, size1, Weight::medium, 0.92);
  p1.rect = {x, stackY, w1, a.h};
  Piece p2 = textPiece(l2, size2, Weight::medium, 0.55);
  p2.rect = {x, stackY + a.h + s, w2, b.h};
  card.pieces.push_back(p1);
  card.pieces.push_back(p2);
  card.size = {x + std::max(w1, w2) + trail, rowH + 2 * top};
  return card;
}

// Runs are placed at their full measured width; maxTextWidth is not applied here, so the card
// grows with its text.
Card richLine(const CardModel& m, const Measure& measure) {
  const double s = m.scale;
  const double lead = 18 * s, trail = 20 * s, top = 11 * s;
  Row row;
  row.x = lead;
  for (const PieText::Run& run : m.rich->runs) {
    if (run.kind == PieText::Run::Kind::plain) {
      // The converted string is both measured and stored in the piece, so the reserved width
      // belongs to the text that is drawn.
      const std::string text = noBreakSpaces(run.text);
      const Size t = measure(text, 13 * s, Weight::regular);
      row.add(textPiece(text, 13 * s, Weight::regular, 0.92), std::ceil(t.w), t.h, 0);
      continue;
    }
    if (run.mark && run.mark->kind == PieText::Mark::Kind::icon) {
      row.add(icon(run.mark->icon), 17 * s, 17 * s, 1.5 * s);
      row.x += 5 * s;
    } else if (run.mark) {
      // The footprint of 16 is the disc's 20 units at 0.8; changing one number means changing the
      // other.
      row.add(disc(run.mark->number, run.mark->color, 0.8 * s), 16 * s, 16 * s, 0);
      row.x += 5 * s;
    }
    const Size t = measure(run.text, 13 * s, Weight::semibold);
    row.add(textPiece(run.text, 13 * s, Weight::semibold, 0.92), std::ceil(t.w), t.h, 0);
  }
  row.settle(top);
  return {Kind::rich, {row.x + trail, row.height + 2 * top}, row.pieces};
}

}  // namespace

// The order matters: a model with both a second line and rich text becomes a two-line card.
Kind kindOf(const CardModel& model) {
  if (model.sub) return Kind::twoLines;
  if (model.rich) return Kind::rich;
  return Kind::oneLine;
}

std::string elide(const std::string& text, double maxWidth, double size, Weight weight,
                  const Measure& measure) {
  if (measure(text, size, weight).w <= maxWidth) return text;
  // The longest prefix, cut between characters, that fits with the ellipsis.
  std::vector<size_t> cuts{0};
  for (size_t i = 1; i < text.size(); ++i)
    if (!continuation(static_cast<unsigned char>(text[i]))) cuts.push_back(i);
  // The full length is not among the cuts, as the whole text is already known to be too wide. Cut
  // 0 is accepted without a test, so a very small maxWidth still gives the bare ellipsis, even if
  // that is wider.
  size_t lo = 0, hi = cuts.size() - 1;
  while (lo < hi) {
    // Rounding up keeps the search moving: with lo = 3 and hi = 4 it tries 4, while rounding down
    // would try 3 again and never end.
    const size_t mid = (lo + hi + 1) / 2;
    if (measure(text.substr(0, cuts[mid]) + "…", size, weight).w <= maxWidth)
      lo = mid;
    else
      hi = mid - 1;
  }
  return text.substr(0, cuts[lo]) + "…";
}

Card layOut(const CardModel& model, const Measure& measure) {
  switch (kindOf(model)) {
    case Kind::twoLines:
      return twoLines(model, measure);
    case Kind::rich:
      return richLine(model, measure);
    case Kind::oneLine:
      break;
  }
  return oneLine(model, measure);
}

// Two straight slopes that meet at g = 0.5. Dark runs 0.38, 0.18, 0 at g = 0, 0.5, 1; light runs
// lightFill, 0.12, 0.
double tintAlpha(bool dark, double g, double lightFill) {
  g = std::clamp(g, 0.0, 1.0);
  if (dark) return g <= 0.5 ? 0.38 - 0.4 * g : 0.18 - (2 * g - 1) * 0.18;
  return g <= 0.5 ? lightFill + (0.12 - lightFill) * 2 * g : 0.12 - (2 * g - 1) * 0.12;
}

}  // namespace vemble::CardLayout
