// The name card's three layouts and their metrics, with a measure of known widths.
#include "pie/core/CardLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemble::card_layout_test {

using CardLayout::Card, CardLayout::Kind, CardLayout::Piece, CardLayout::Weight;
using CardLayout::elide, CardLayout::layOut, CardLayout::tintAlpha;

// Half the size per character, a line 1.25 sizes high.
Size fakeMeasure(const std::string& text, double size, Weight) {
  double chars = 0;
  // Counts UTF-8 characters, not bytes: a continuation byte has the form 10xxxxxx and is skipped,
  // so the three bytes of "…" add 1. "Work" at size 13 thus measures 4 * 13 * 0.5 = 26 wide and
  // 16.25 high.
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return {chars * size * 0.5, size * 1.25};
}

CardModel card(std::string name, int number) {
  CardModel m;
  m.name = std::move(name);
  m.number = number;
  m.color = PieColor{0xFF007AFF};
  return m;
}

// The reference points into the card's own pieces, so the card has to be a named variable that
// outlives it; a temporary would leave it dangling. A missing piece throws, which gtest reports as
// a failure of that test.
const Piece& first(const Card& c, Piece::What what) {
  for (const Piece& p : c.pieces)
    if (p.what == what) return p;
  throw std::runtime_error("no such piece");
}

TEST(CardLayoutTest, SizesOfTheThreeLayouts) {
  const PieImage icon = std::make_shared<int>(1);
  struct Case {
    std::string name;
    CardModel model;
    Kind kind;
    Size size;
  };
  CardModel compact = card("Work", 2);
  // Scale 1 gives 63 by 26; the copy at scale 2 below must come out exactly twice that, 126 by 52.
  compact.compact = true;
  CardModel compact2 = compact;
  compact2.scale = 2;
  // Number 0 means no disc, so the icon takes the leading place: 12 + 18.8 + 9 + 26 + 20 = 85.8
  // wide, and 18.8 with 11 above and below is 40.8 high.
  CardModel withIcon = card("Work", 0);
  withIcon.icon = icon;
  CardModel two = card("Safari", 0);
  two.icon = icon;
  two.sub = NameTag{3, PieColor{0xFF34C759}, "Work", {}, 0, {}, {}};
  // Laid out as a plain line, this name would be 12 + 19 + 9 + 130 + 20 = 190 wide. The expected
  // 211 therefore shows that the runs and their marks are measured in place of the name.
  CardModel rich = card("Moved Safari to Work", 2);
  rich.rich = PieText{};
  rich.rich->runs = {{PieText::Run::Kind::plain, "Moved ", std::nullopt},
                     {PieText::Run::Kind::name, "Safari", PieText::Mark::image(icon)},
                     {PieText::Run::Kind::plain, " to ", std::nullopt},
                     {PieText::Run::Kind::name, "Work", PieText::Mark::badge(2, PieColor{})}};
  // Has both a second line and rich text, to pin which of the two decides the layout.
  CardModel both = two;
  both.rich = rich.rich;
  const std::vector<Case> cases = {
      // 12 + disc 19 + 9 + text 26 + 20; the disc's 19 is the taller, 11 above and below.
      {"one line with its disc", card("Work", 2), Kind::oneLine, {86, 41}},
      {"one line without a disc: the wider margin", card("Work", 0), Kind::oneLine, {66, 38.25}},
      {"compact, as the pie's name tag", compact, Kind::oneLine, {63, 26}},
      {"compact at scale 2", compact2, Kind::oneLine, {126, 52}},
      {"an icon instead of the disc", withIcon, Kind::oneLine, {85.8, 40.8}},
      // 10 + icon 26 + 7 + the wider line 36 + 18; lines 15 + 1 + 13.125, 5 above and below.
      {"two lines", two, Kind::twoLines, {97, 39.125}},
      // 18 + 39 + (17 + 5 + 39) + 26 + (16 + 5 + 26) + 20; the icon's 17 is the tallest.
      {"rich line", rich, Kind::rich, {211, 39}},
      {"a second line wins over rich text", both, Kind::twoLines, {97, 39.125}},
  };
  for (const Case& c : cases) {
    const Card out = layOut(c.model, fakeMeasure);
    EXPECT_EQ(out.kind, c.kind) << c.name;
    EXPECT_NEAR(out.size.w, c.size.w, 1e-9) << c.name;
    EXPECT_NEAR(out.size.h, c.size.h, 1e-9) << c.name;
  }
}

TEST(CardLayoutTest, PiecesSitWhereTheMarginsSay) {
  const Card one = layOut(card("Work", 2), fakeMeasure);
  EXPECT_EQ(first(one, Piece::What::disc).rect, (Rect{12, 11, 19, 19}));
  const Piece& text = first(one, Piece::What::text);
  // The left margin 12, the disc 19 and the gap 9 add up to 40.
  EXPECT_EQ(text.rect.x, 40);
  // The text's line is 16.25 high, less than the disc's 19, so it is centred on the disc: 11 +
  // 1.375 = 12.375.
  EXPECT_NEAR(text.rect.y, 11 + (19 - 16.25) / 2, 1e-9);
  EXPECT_EQ(text.size, 13);
  EXPECT_EQ(text.weight, Weight::medium);
  EXPECT_EQ(text.opacity, 0.92);

  // An icon is drawn 2 points larger than its place on every side.
  CardModel withIcon = card("Work", 0);
  withIcon.icon = std::make_shared<int>(1);
  const Card iconCard = layOut(withIcon, fakeMeasure);
  const Piece& icon = first(iconCard, Piece::What::icon);
  // The icon's place is 18.8 wide at (12, 11). Two points out on every side make the drawn rect
  // start at (10, 9) and measure 18.8 + 4 = 22.8.
  EXPECT_NEAR(icon.rect.x, 10, 1e-9);
  EXPECT_NEAR(icon.rect.w, 22.8, 1e-9);
  EXPECT_NEAR(icon.rect.y, 9, 1e-9);

  // Two lines: the small disc over the icon's bottom-trailing corner, a point out.
  CardModel two = card("Safari", 0);
  two.icon = withIcon.icon;
  two.sub = NameTag{3, PieColor{0xFF34C759}, "Work", {}, 0, {}, {}};
  const Card t = layOut(two, fakeMeasure);
  const Piece& big = first(t, Piece::What::icon);
  const Piece& small = first(t, Piece::What::disc);
  // The small disc carries the number of the second line's tag, not the card's own, which is 0
  // here.
  EXPECT_EQ(small.number, 3);
  EXPECT_NEAR(small.rect.maxX(), big.rect.maxX() + 1, 1e-9);
  EXPECT_NEAR(small.rect.maxY(), big.rect.maxY() + 1, 1e-9);
  EXPECT_NEAR(small.rect.w, 13, 1e-9);
  // The order matters as well as the texts: the name's piece comes before the second line's.
  std::vector<std::string> lines;
  for (const Piece& p : t.pieces)
    if (p.what == Piece::What::text) lines.push_back(p.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"Safari", "Work"}));
}

TEST(CardLayoutTest, LongNamesAreCutButRichTextIsNot) {
  CardModel m = card("Abcdefghij", 0);
  // Ten characters at 6.5 each are 65 wide, over the limit of 40. Five and the ellipsis make 39,
  // which fits; a sixth would make 45.5. The ellipsis therefore counts against the limit.
  m.maxTextWidth = 40;
  const Card c = layOut(m, fakeMeasure);
  EXPECT_EQ(first(c, Piece::What::text).text, "Abcde…");
  EXPECT_EQ(c.size.w, 20 + 39 + 20);
  // Characters are never split.
  EXPECT_EQ(elide("ÄÖÜäöüß", 20, 13, Weight::medium, fakeMeasure), "ÄÖ…");
  // 26 wide against a limit of 100, so the text comes back whole and without an ellipsis.
  EXPECT_EQ(elide("fits", 100, 13, Weight::medium, fakeMeasure), "fits");

  // The limit of 40 is still set on the model, while these 34 characters are 221 wide, so an uncut
  // line shows that rich text ignores the limit.
  m.rich = PieText{"a  much longer line than the limit"};
  const Card r = layOut(m, fakeMeasure);
  const Piece& line = first(r, Piece::What::text);
  // The five bytes compared below are one for the "a" and two for each no-break space in UTF-8.
  EXPECT_EQ(line.text.find("…"), std::string::npos);
  // Every space kept, as a no-break space.
  EXPECT_EQ(line.text.substr(0, 5), "a\u00A0\u00A0");
}

TEST(CardLayoutTest, TintOverTheGlassValue) {
  struct Case {
    bool dark;
    double g, alpha;
  };
  // The value at 0.25 lies midway between its neighbours: (0.38 + 0.18) / 2 = 0.28 dark and (0.35
  // + 0.12) / 2 = 0.235 light. The slope changes at 0.5: light loses 0.23 in the first half and
  // 0.12 in the second. Both reach 0 at a glass value of 1.
  const std::vector<Case> cases = {{true, 0, 0.38},    {true, 0.25, 0.28}, {true, 0.5, 0.18},
                                   {true, 1, 0},       {false, 0, 0.35},   {false, 0.25, 0.235},
                                   {false, 0.5, 0.12}, {false, 1, 0}};
  for (const Case& c : cases)
    EXPECT_NEAR(tintAlpha(c.dark, c.g, 0.35), c.alpha, 1e-9) << c.dark << " " << c.g;
}

}  // namespace vemble::card_layout_test
