// The workspace and window pies as a user sees them on a working desktop: the workspace pie with
// its coloured, numbered workspaces, each showing the applications open there (one frozen, one
// hidden), an empty one and the "+" item in the gap; the window pie with the front application's
// windows (a web browser's) by recency, one minimised, with their letters; in both looks.
#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <string>
#include <vector>

#include "Gallery.h"
#include "PieDrawSupport.h"
#include "pie/draw/RingView.h"
#include "platform/Symbols.h"

namespace vemble::piedrawtest::desktop {
namespace {

using namespace piedraw;

// An application's icon: its tile with a white glyph, the same picture wherever it shows.
struct App {
  const char* name;
  gfx::Rgba color;
  const char* glyph;
};

const App kMail{"Mail", gfx::Rgba::rgb8(0, 122, 255), "envelope"};
const App kBrowser{"Browser", gfx::Rgba::rgb8(48, 176, 199), "safari"};
const App kNotes{"Notes", gfx::Rgba::rgb8(255, 204, 0), "pencil"};
const App kTerminal{"Terminal", gfx::Rgba::rgb8(60, 60, 67), "chevron.right"};
const App kPhotos{"Photos", gfx::Rgba::rgb8(255, 149, 0), "photo"};
const App kMusic{"Music", gfx::Rgba::rgb8(255, 45, 85), "music.note"};
const App kChat{"Chat", gfx::Rgba::rgb8(52, 199, 89), "bubble.left"};
const App kSketch{"Sketch", gfx::Rgba::rgb8(175, 82, 222), "scribble"};

// Draws each application once and hands out the kept picture afterwards. The name alone is the
// key, so two applications with the same name would share the first one's icon.
PieImage glyphIcon(const App& app) {
  static std::map<std::string, PieImage> made;
  // Looks up and reserves the entry in one step; at still points to it when the finished picture
  // is stored below.
  auto [at, fresh] = made.try_emplace(app.name);
  if (!fresh) return at->second;
  struct Glyph final : gfx::View {
    App app;
    void draw(gfx::Canvas& c, double) const override {
      // The tile's side comes to 51.5 of the 64 points, which leaves 6.25 on each side and gives a
      // corner radius of 13.375.
      const double side = 64 * 824.0 / 1024, inset = (64 - side) / 2;
      c.fill(gfx::Path::ofContinuous({inset, inset, side, side}, side * 214 / 824), app.color);
      gfx::SymbolStyle style;
      style.weight = gfx::Font::Weight::Semibold;
      style.glyph = gfx::Rgba{1, 1, 1, 1};
      // The glyph's box is centred: 18 + 28 + 18 = 64.
      gfx::drawSymbol(c, app.glyph, {18, 18, 28, 28}, style);
    }
    Size idealSize(double) const override { return {64, 64}; }
  };
  Glyph view;
  view.app = app;
  QImage q = plat::painter::render(view, {64, 64}, 2);
  at->second = piedraw::pieImage(plat::painter::toImage(q));
  return at->second;
}

struct Space {
  const char* name;
  int color;  // palette index
  std::vector<App> apps;
  // These index apps from 0, so -1 matches no card.
  int frozen = -1, hidden = -1;  // which card, if any
};

RingScene workspacePie() {
  // "Design" has its second card, Photos, frozen. "Research" must spell out -1 for frozen to reach
  // hidden, which marks Notes.
  const std::vector<Space> spaces = {
      {"Main", 0, {kMail, kBrowser, kNotes}},
      {"Design", 1, {kSketch, kPhotos, kBrowser}, 1},
      {"Code", 2, {kTerminal, kBrowser, kNotes, kChat}},
      {"Music", 4, {kMusic}},
      {"Research", 3, {kBrowser, kNotes}, -1, 1},
      {"Planning", 5, {}},
  };
  std::vector<PieItem> ring;
  for (size_t i = 0; i < spaces.size(); ++i) {
    const Space& s = spaces[i];
    const PieColor color = pieColor(paletteColor(s.color));
    PieItem w;
    w.key = s.name;
    w.number = static_cast<int>(i) + 1;
    // Reads the number back for the badge, so the number has to be set first.
    w.label = PieText::name(s.name, PieText::Mark::badge(*w.number, color));
    w.color = color;
    // At most four cards are taken, and "Code" uses all four. The three lists grow together so
    // that one index means the same card in each.
    for (size_t k = 0; k < s.apps.size() && k < 4; ++k) {
      w.miniIcons.push_back(glyphIcon(s.apps[k]));
      w.frozenCards.push_back(static_cast<int>(k) == s.frozen);
      w.dimmedCards.push_back(static_cast<int>(k) == s.hidden);
    }
    w.isCurrent = i == 2;
    // Only "Planning", which has no applications, goes without the confirmation.
    w.confirmDelete = !s.apps.empty();
    // The first workspace stays in place and gets neither a rename nor a delete handler. The
    // others get empty handlers, as the test only draws the pie.
    w.reorderable = i != 0;
    if (i != 0) {
      w.onRename = [](ScreenPoint) {};
      w.onDelete = [](bool) {};
    }
    ring.push_back(std::move(w));
  }
  // page puts the gap items after the ring items, so "+" is slot 6 here.
  std::vector<PieItem> gap(1);
  gap[0].key = "+";
  gap[0].label = PieText("New blank workspace");
  return page(ring, gap, PieStyle::workspaces, 1);
}

RingScene windowPie() {
  const char* titles[] = {"Flights to Lisbon", "Quarterly report", "Weather",
                          "Pasta recipes",     "City map",         "Morning news"};
  std::vector<PieItem> ring;
  for (int i = 0; i < 6; ++i) {
    PieItem w;
    // Keys run from "w100" to "w105"; the tests name the next window by such a key.
    w.key = "w" + std::to_string(100 + i);
    w.label = PieText(titles[i]);
    w.icon = glyphIcon(kBrowser);
    // Counted from 0 for "A", so the six windows show A to F.
    w.letter = i;
    w.isCurrent = i == 0;
    w.dimmed = i == 4;  // minimised
    w.badgeKeys = {PieKey::minimize, PieKey::close};
    w.reorderable = true;
    ring.push_back(std::move(w));
  }
  return page(ring, {}, PieStyle::icons, 1);
}

// hovered counts through the ring items first and then the gap items. It must be a valid slot,
// because it is used as an index without a check.
QImage shot(const RingScene& content, bool dark, int hovered, std::optional<std::string> next) {
  test::ensureGuiApp();
  RingLook look;
  look.dark = dark;
  look.accent = defaultAccent(dark);
  // The ring takes its own copy of the scene, so content can still be read for the angles below.
  Ring ring(content, look);
  RingState st;
  st.hovered = hovered;
  st.glow = 1;
  const int slots = static_cast<int>(content.angles.size());
  // Points the light sweep at the hovered item. In the workspace pie, slot 1 uses angles[1], while
  // slot 6 would use gapAngle(0).
  st.glowAngle = hovered < slots ? content.angles[static_cast<size_t>(hovered)]
                                 : content.layout.gapAngle(hovered - slots);
  st.nextKey = std::move(next);
  // Replaces the whole state at once, so every field has to be filled in before this.
  ring.setState(st);
  return renderRing(ring, 1, QColor(90, 120, 170));
}

TEST(PieContentsGallery, TheWorkspacePieOfAWorkingDesktopMatchesItsReference) {
  const RingScene content = workspacePie();
  // The hovered items are chosen among the special ones: 1 is "Design" with its frozen card, and 4
  // below is "Research" with its hidden one.
  test::expectMatchesGallery(shot(content, false, 1, std::nullopt), "pie-workspace-desktop");
  test::expectMatchesGallery(shot(content, true, 4, std::nullopt), "pie-workspace-desktop-dark");
}

TEST(PieContentsGallery, TheWindowPieOfTheFrontApplicationMatchesItsReference) {
  const RingScene content = windowPie();
  // "w101" is "Quarterly report", while the hover is on "Weather", so the next and the hovered
  // window differ. The dark picture hovers the minimised "City map" instead.
  test::expectMatchesGallery(shot(content, false, 2, std::string("w101")), "pie-window-front-app");
  test::expectMatchesGallery(shot(content, true, 4, std::string("w101")),
                             "pie-window-front-app-dark");
}

}  // namespace
}  // namespace vemble::piedrawtest::desktop
