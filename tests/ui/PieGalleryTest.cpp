// The pie's pictures: every kind of pie in both looks and at both scales, hovered, dragged, paged,
// empty and moving a window, and its badges, rendered offscreen over a backdrop and compared with
// the references in tests/ui/gallery; a contact sheet of them all for people to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Gallery.h"
#include "PieDrawSupport.h"
#include "pie/draw/Badges.h"
#include "pie/draw/ItemViews.h"
#include "pie/draw/RingView.h"

namespace vemble::piedrawtest {
namespace {

using namespace piedraw;

const QColor kBackdrop(90, 120, 170);

// One picture to compare. The scene comes from content, and state then changes a default RingState
// with that scene at hand, so it can read real angles from it. The name is both the reference's
// name and the cache key in shoot, so it has to be unique.
struct Shot {
  std::string name;
  bool dark;
  double pixelScale;
  std::function<RingScene()> content;
  std::function<void(RingState&, const RingScene&)> state;
};

RingScene workspacePie() {
  return page(workspaces(9), {}, PieStyle::workspaces, 1);
}

// Seven apps go in the first list and two in the gap list. The first gap item carries an owner
// mark and the second has no icon, so one picture covers both special forms.
RingScene appPie() {
  std::vector<PieItem> gap = apps(2, false);
  gap[0].owner = OwnerMark{2, pieColor(paletteColor(1))};
  gap[1].icon.reset();  // the "new window" plus
  return page(apps(7, true), gap, PieStyle::icons, 1);
}

// Builds its scene by hand from PieGeometry::page instead of through page(), handing it fifteen
// items and keeping page 0. The layout is sized from the page's own angles and slots, so the
// counts can't drift apart.
RingScene windowPie() {
  std::vector<PieItem> all = apps(15, false);
  for (int i = 0; i < 15; ++i) all[static_cast<size_t>(i)].key = "win" + std::to_string(i);
  PiePage p = PieGeometry::page(0, all, {});
  RingScene c;
  c.style = PieStyle::icons;
  c.angles = p.angles;
  c.slots = p.slots;
  c.layout = RingLayout::of(1, p.wedges, static_cast<int>(p.angles.size()),
                            static_cast<int>(p.slots.size()), 400);
  return c;
}

// Slots count round the ring first and then on into the gap. With seven ring angles, slot 6 reads
// angles[6] and slot 7 becomes gapAngle(0). The glow is set to full at that same angle, so it lies
// under the hovered slot.
void hover(RingState& st, const RingScene& c, int slot) {
  st.hovered = slot;
  st.glow = 1;
  const int ring = static_cast<int>(c.angles.size());
  st.glowAngle = slot < ring ? c.angles[static_cast<size_t>(slot)] : c.layout.gapAngle(slot - ring);
}

// The order here is also the order of the cells on the contact sheet. The list is built on the
// first call and shared by both tests that walk it.
const std::vector<Shot>& shots() {
  static const std::vector<Shot> all = {
      {"pie-workspace", false, 1, workspacePie,
       [](RingState& st, const RingScene& c) { hover(st, c, 2); }},
      {"pie-workspace-dark", true, 1, workspacePie,
       [](RingState& st, const RingScene& c) { hover(st, c, 2); }},
      {"pie-workspace-dark@2", true, 2, workspacePie,
       [](RingState& st, const RingScene& c) {
         hover(st, c, 5);
         st.badgeHot = BadgeButton::delete_;
       }},
      {"pie-app", false, 1, appPie, [](RingState& st, const RingScene&) { st.nextKey = "app3"; }},
      {"pie-app-dark@2", true, 2, appPie,
       [](RingState& st, const RingScene& c) {
         hover(st, c, 7);
         st.nextKey = "app1";
       }},
      {"pie-app@2", false, 2, appPie, [](RingState& st, const RingScene& c) { hover(st, c, 1); }},
      {"pie-window-paged", false, 1, windowPie,
       [](RingState& st, const RingScene& c) { hover(st, c, 11); }},
      {"pie-window-paged-dark", true, 1, windowPie,
       [](RingState& st, const RingScene& c) { hover(st, c, 4); }},
      {"pie-workspace-drag", false, 1, workspacePie,
       [](RingState& st, const RingScene& c) {
         st.drag = 1;
         st.dragTo = 4;
         // The plain mean puts the drag halfway between slots 3 and 4, and the glow below takes
         // the same angle. A mean like this suits neighbours whose angles don't wrap round between
         // them.
         st.dragAngle = (c.angles[3] + c.angles[4]) / 2;
         st.glow = 1;
         st.glowAngle = st.dragAngle;
       }},
      {"pie-empty-dark", true, 1,
       [] {
         // The ring list is empty while the gap still holds one app, so the label is drawn in a
         // pie that has no ring items but isn't wholly bare.
         RingScene c = page({}, apps(1, false), PieStyle::icons, 1);
         c.emptyLabel = "No other windows";
         return c;
       },
       [](RingState&, const RingScene&) {}},
      {"pie-move-dark", true, 1,
       [] {
         RingScene c = workspacePie();
         // Marks every slot as accepting the move, so the hovered slot 1 is a valid target
         // whichever items workspacePie puts there.
         for (PieItem& s : c.slots) s.acceptsMove = true;
         c.movingIcon = tile(gfx::Rgba::rgb8(255, 149, 0));
         return c;
       },
       [](RingState& st, const RingScene& c) {
         hover(st, c, 1);
         st.action = PieAction::moveAndStay;
       }},
  };
  return all;
}

// The application is ensured before anything is drawn. The scene is built once and given to both
// the ring and the state callback, so the angles the callback reads are those of the ring being
// drawn.
QImage drawShot(const Shot& shot) {
  test::ensureGuiApp();
  RingLook look;
  look.dark = shot.dark;
  look.accent = defaultAccent(shot.dark);
  const RingScene content = shot.content();
  Ring ring(content, look);
  RingState st;
  shot.state(st, content);
  ring.setState(st);
  return renderRing(ring, shot.pixelScale, kBackdrop);
}

// Drawn once per program: the sheet to look at shows the same pictures the gallery compares.
QImage shoot(const Shot& shot) {
  // Keyed by name alone: a second shot with the same name would get the first one's picture.
  // Returning by value is cheap because QImage shares its pixels until one copy is written to.
  static std::map<std::string, QImage> drawn;
  auto it = drawn.find(shot.name);
  if (it == drawn.end()) it = drawn.emplace(shot.name, drawShot(shot)).first;
  return it->second;
}

// The badges on their own, three times enlarged.
QImage drawBadges(bool dark) {
  test::ensureGuiApp();
  // A local class can't use the variables of the function around it, so the look is a field of its
  // own, set before the render below.
  struct Sheet final : gfx::View {
    bool dark;
    void draw(gfx::Canvas& c, double) const override {
      c.fill(gfx::Path::ofRect({0, 0, 300, 120}),
             dark ? gfx::Rgba::rgb8(40, 40, 44) : gfx::Rgba::rgb8(236, 236, 236));
      // Draws each badge about its own origin. The save and restore pair keeps one badge's offset
      // from adding to the next.
      auto at = [&](double x, double y, const std::function<void()>& fn) {
        c.save();
        c.translate(x, y);
        fn();
        c.restore();
      };
      at(20, 20, [&] {
        NumberBadge{1, gfx::Rgba::rgb8(0, 122, 255), false, 1, true}.draw(c, dark);
      });
      at(50, 20, [&] {
        NumberBadge{10, gfx::Rgba::rgb8(255, 149, 0), true, 1, true}.draw(c, dark);
      });
      at(80, 20, [&] { NumberBadge{-3, systemGrey(), false, 1, false}.draw(c, dark); });
      at(110, 20, [&] { LetterBadge{0, false, 1}.draw(c, dark); });
      at(140, 20, [&] { LetterBadge{16, true, 1}.draw(c, dark); });
      at(170, 20, [&] { FrozenBadge{1, false}.draw(c); });
      at(195, 20, [&] { FrozenBadge{1, true}.draw(c); });
      // The four orbs step 18 to the right from 220, so they sit at x = 220, 238, 256 and 274.
      double x = 220;
      for (BadgeButton b :
           {BadgeButton::rename, BadgeButton::hide, BadgeButton::minimize, BadgeButton::delete_}) {
        at(x, 20, [&] { BadgeOrb{BadgePill::look(b, false).fill, 13}.draw(c); });
        x += 18;
      }
      at(60, 60, [&] {
        BadgePill{
            {BadgeButton::rename, BadgeButton::hide, BadgeButton::minimize, BadgeButton::delete_},
            std::nullopt,
            false,
            1,
            dark}
            .draw(c);
      });
      at(160, 60, [&] {
        BadgePill{{BadgeButton::hide, BadgeButton::delete_}, BadgeButton::hide, true, 1, dark}.draw(
            c);
      });
      const ItemLook look{dark, defaultAccent(dark)};
      // The icons list below holds bare pointers got from these images, so keep is declared first
      // and stays in scope until the last badge is drawn. The loop takes each image by reference
      // for the same reason.
      std::vector<PieImage> keep = {
          tile(gfx::Rgba::rgb8(52, 199, 89)), tile(gfx::Rgba::rgb8(255, 45, 85)),
          tile(gfx::Rgba::rgb8(88, 86, 214)), tile(gfx::Rgba::rgb8(255, 204, 0))};
      std::vector<const plat::Image*> icons;
      for (const PieImage& k : keep) icons.push_back(imageOf(k));
      at(40, 95, [&] { AppStack{icons, {true, false, true, true}, {}, 30, 0.75}.draw(c, look); });
      at(100, 95, [&] {
        AppStack{icons, {}, {false, true, false, false}, 30, 0.75}.draw(c, look);
      });
      at(160, 95, [&] { AppStack{{}, {}, {}, 30, 0.75}.draw(c, look); });
      at(220, 95, [&] {
        // The outline goes down first, so the three icons are painted over it.
        IconOutline{3, 30, 0.75, 0.75}.draw(c, look);
        AppStack{{icons[0], icons[1], icons[2]}, {}, {}, 30, 0.75}.draw(c, look);
      });
      at(270, 95, [&] { PieAppIcon{icons[0], 30, 0.625, true}.draw(c); });
    }
    // The same 300 by 120 as the background rectangle and the size passed to render; change all
    // three together.
    Size idealSize(double) const override { return {300, 120}; }
  } sheet;
  sheet.dark = dark;
  return plat::painter::render(sheet, {300, 120}, 3);
}

// Kept per look, so the comparison and the contact sheet share one drawing of each.
QImage badges(bool dark) {
  static std::map<bool, QImage> drawn;
  auto it = drawn.find(dark);
  if (it == drawn.end()) it = drawn.emplace(dark, drawBadges(dark)).first;
  return it->second;
}

TEST(PieGallery, EveryPieMatchesItsReference) {
  for (const Shot& shot : shots()) {
    // A mismatch deep inside the comparison then reports which shot it belongs to.
    SCOPED_TRACE(shot.name);
    test::expectMatchesGallery(shoot(shot), shot.name);
  }
}

TEST(PieGallery, TheBadgesMatchTheirReferences) {
  test::expectMatchesGallery(badges(false), "pie-badges");
  test::expectMatchesGallery(badges(true), "pie-badges-dark");
}

// Every pie picture on one sheet, half size, for people to look at (gallery/pie-sheet.png under
// the build folder); nothing is compared.
TEST(PieGallery, WritesASheetToLookAt) {
  const int cell = 240, columns = 4;
  // The two extra cells are for the light and dark badge sheets. Eleven shots make 13 cells, and
  // rounding up gives (13 + 3) / 4 = 4 rows of four.
  const int count = static_cast<int>(shots().size()) + 2;
  QImage sheet(cell * columns, cell * ((count + columns - 1) / columns), QImage::Format_ARGB32);
  sheet.fill(QColor(236, 236, 236));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  int i = 0;
  // Fills cells left to right, then down, with a margin of 4: the sixth picture (i = 5) starts at
  // (244, 244). Each is scaled to fit 232 by 232 with its shape kept, so a wide badge sheet fills
  // the width and leaves the cell's lower part empty.
  auto place = [&](const QImage& img) {
    const QRectF box((i % columns) * cell + 4, (i / columns) * cell + 4, cell - 8, cell - 8);
    const QSizeF fit = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(box.topLeft(), fit), img);
    ++i;
  };
  for (const Shot& shot : shots()) place(shoot(shot));
  place(badges(false));
  place(badges(true));
  // The painter has to let go of the image before it is saved.
  p.end();
  const QString out = QStringLiteral(VEMBLE_GALLERY_OUT);
  EXPECT_TRUE(sheet.save(out + "/pie-sheet.png"));
}

}  // namespace
}  // namespace vemble::piedrawtest
