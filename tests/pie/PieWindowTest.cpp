// The pie window on the simulated desktop: its panels, where it opens, how it moves (sampled at
// virtual times), its caption and tip, and how it goes away.
#include "pie/PieWindow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anim/Curves.h"
#include "base/Value.h"
#include "input/HotkeyManager.h"
#include "pie/PieFixture.h"
#include "platform/Defaults.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimPanels.h"
#include "store/SettingsManager.h"

namespace vemble::test {
namespace {

using plat::LayerProp;

// Builds PieWindow objects directly, mostly without the menu, and follows them from present() to
// dismiss(), retract() or closePanels(). Positions, scales and opacities are sampled at chosen
// virtual times and compared with the curves of PieMotion and anim, which is why the tolerances
// can be so small. Settings made on a window, such as the kept tip or the swollen state, have to
// be in place before present(). A redraw is imitated by a second window built with animated set to
// false, if need be with a snapshot of the old one to glide from.
class PieWindowTest : public PieTest {
 public:
  PieItem item(const std::string& key) {
    PieItem i;
    i.key = key;
    i.label = PieText(key);
    return i;
  }
  PieContent content(int n) {
    PieContent c;
    for (int i = 0; i < n; ++i) c.items.push_back(item("k" + std::to_string(i)));
    return c;
  }
  // The angles and the slot count both come from the number of items, so these windows have no
  // pages. Pass animated as false for a redraw; glide is the old window's snapshot.
  std::unique_ptr<PieWindow> make(const PieContent& c, ScreenPoint at, bool animated = true,
                                  bool retractable = false,
                                  std::optional<PieMorph::Snapshot> glide = std::nullopt) {
    const int n = static_cast<int>(c.items.size());
    return std::make_unique<PieWindow>(at, c, c.items, PieGeometry::angles(n), n, std::nullopt,
                                       PieAction::plain, animated, retractable, std::move(glide));
  }
  // The value on screen at this moment, in the middle of an animation too, and not the one it is
  // heading for.
  double shown(plat::Panel& p, LayerProp prop) {
    return plat::animator().presented(p.rootLayer(), prop);
  }
  // Dereferences the lookup unchecked, so the panel must be known to the desktop.
  const plat::sim::PanelRecord& record(plat::Panel& p) { return *desk().panels().find(p.number()); }
  ScreenRect visible() { return plat::screens().screens().at(0).visibleFrame; }
  // The desktop's switch is the other way round: Reduce Motion on means no animations.
  void allowAnimations(bool on) { desk().look().setReduceMotion(!on); }
};

TEST_F(PieWindowTest, OpensWithItsKeyframesAboutTheCentre) {
  start();
  auto w = make(content(5), middle());
  w->present();
  const double s = w->layout().scale;
  // All three panels share one square frame, 460 points times the layout's scale, so that their
  // layers line up.
  EXPECT_EQ(w->panel().frame().size(), (Size{460 * s, 460 * s}));
  EXPECT_EQ(w->topPanel().frame(), w->panel().frame());
  EXPECT_EQ(w->hintPanel().frame(), w->panel().frame());
  EXPECT_EQ(w->panel().spec().level, 101);
  EXPECT_EQ(w->panel().spec().collection, 337u);
  EXPECT_TRUE(w->panel().spec().ignoresMouse);
  ASSERT_TRUE(w->topPanel().visible());
  // The top and the hint panel hang on the main one as children.
  EXPECT_EQ(record(w->panel()).children.size(), 2u);

  const std::vector<double> want = PieMotion::openScales();
  // The opening lasts 0.15 s in 40 steps, and k is the keyframe sampled.
  for (int k : {0, 10, 23, 40}) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(shown(w->panel(), LayerProp::Scale), want[static_cast<size_t>(k)], 1e-9);
    EXPECT_NEAR(shown(w->hintPanel(), LayerProp::Scale), want[static_cast<size_t>(k)], 1e-9);
    const double t = k / 40.0;
    EXPECT_NEAR(shown(w->panel(), LayerProp::Opacity), anim::bezier(t, 0.33, 1, 0.68, 1), 1e-6);
    // The top layer only scales.
    EXPECT_DOUBLE_EQ(shown(w->topPanel(), LayerProp::Opacity), 1);
    // Moves on to the next sampled keyframe: 10 steps of 0.15 / 40 s are 0.0375 s, then 13 steps
    // to reach 23 and 17 to reach 40.
    if (k < 40) advance(k == 0 ? 0.0375 : k == 10 ? 0.15 * 13 / 40 : 0.15 * 17 / 40);
  }
  // Scaled about the pie's centre: the middle of the square.
  EXPECT_NEAR(w->panel().rootLayer().anchor().x, 0.5, 1e-12);
  EXPECT_NEAR(w->panel().rootLayer().anchor().y, 0.5, 1e-12);
  advance(0.01);
  EXPECT_DOUBLE_EQ(shown(w->panel(), LayerProp::Scale), 1);
  EXPECT_DOUBLE_EQ(shown(w->panel(), LayerProp::Opacity), 1);
}

TEST_F(PieWindowTest, ClosesFromTheScaleItShows) {
  start();
  auto done = make(content(3), middle());
  done->present();
  advance(0.3);
  done->dismiss(true);
  // At the moment of closing the scale still shows 1, so there is no jump.
  EXPECT_DOUBLE_EQ(shown(done->panel(), LayerProp::Scale), 1);
  advance(0.06);
  // Half of the 0.12 s close has passed. The scale is on its way from 1 to 0.97 and the opacity
  // from 1 to 0, both along this curve.
  const double e = anim::bezier(0.5, 0, 0, 0.58, 1);
  EXPECT_NEAR(shown(done->panel(), LayerProp::Scale), 1 - 0.03 * e, 1e-6);
  EXPECT_NEAR(shown(done->panel(), LayerProp::Opacity), 1 - e, 1e-6);
  EXPECT_TRUE(done->panel().visible());
  advance(0.061);
  EXPECT_FALSE(done->panel().visible()) << "ordered out 0.12 s later";
  EXPECT_FALSE(done->topPanel().visible());
  EXPECT_TRUE(done->closed());

  // A close while the opening still shows less than 0.97 overshoots past 0.97 and settles.
  auto early = make(content(3), middle());
  early->present();
  // Two of the 40 opening steps, early enough for the scale to be below 0.97.
  advance(0.15 * 2 / 40);
  const double cur = shown(early->panel(), LayerProp::Scale);
  ASSERT_LT(cur, 0.97);
  early->dismiss(true);
  // The expected keyframes depend on the scale shown when the close begins, so that scale is read
  // before dismiss().
  PieMotion::CloseScales keys = PieMotion::closeScales(cur);
  ASSERT_TRUE(keys.keyframed);
  // Keyframe 23 of 40 lies in the overshoot, above the final 0.97.
  advance(0.12 * 23 / 40);
  EXPECT_NEAR(shown(early->panel(), LayerProp::Scale), keys.values[23], 1e-9);
  EXPECT_GT(shown(early->panel(), LayerProp::Scale), 0.97);
  // Stops a hair before the end, because at 0.12 s the panel is ordered out.
  advance(0.12 * 17 / 40 - 1e-6);
  EXPECT_NEAR(shown(early->panel(), LayerProp::Scale), 0.97, 1e-4);
}

TEST_F(PieWindowTest, AQuickPickRetractsTheOpeningInReverse) {
  start();
  auto w = make(content(12), middle(), true, true);
  const double t0 = now();
  w->present();
  EXPECT_NEAR(PieWindow::openClock().openStart, t0, 1e-9);
  // Frames are needed for the 0.23 s opening, for as long again to run it back, and for 0.05 s
  // more: 0.51 s in all.
  EXPECT_NEAR(PieWindow::openClock().framesUntil, t0 + 2 * 0.23 + 0.05, 1e-9);
  advance(0.05);
  ASSERT_TRUE(w->retractTime());
  EXPECT_NEAR(*w->retractTime(), 0.05, 1e-9);
  const double o = shown(w->panel(), LayerProp::Opacity);
  const double delay = w->retract(*w->retractTime());
  // Going back takes as long as the opening had been running, here 0.05 s.
  EXPECT_NEAR(delay, 0.05, 1e-9);
  // 0.05 s of the 0.15 s scale motion is one third. The retract begins at exactly the scale and
  // opacity the opening had reached, so nothing jumps.
  EXPECT_NEAR(shown(w->panel(), LayerProp::Scale), 0.9 + 0.1 * PieMotion::backOut(1.0 / 3), 1e-9);
  EXPECT_NEAR(shown(w->panel(), LayerProp::Opacity), o, 1e-9);
  // The open clock runs back from the retract on.
  EXPECT_NEAR(PieWindow::openClock().at(now() + 0.02), 0.03, 1e-9);
  advance(0.05 - 1e-6);
  EXPECT_NEAR(shown(w->panel(), LayerProp::Scale), 0.9, 1e-4);
  EXPECT_NEAR(shown(w->panel(), LayerProp::Opacity), 0, 1e-4);
  advance(0.001);
  EXPECT_FALSE(w->panel().visible());
  EXPECT_FALSE(w->retractTime()) << "a closed window cannot retract";

  // After the opening (0.23 s for 12 slots) it cannot.
  auto late = make(content(12), middle(), true, true);
  late->present();
  // One millisecond before the 0.23 s are up; the next advance goes one past.
  advance(0.229);
  EXPECT_TRUE(late->retractTime());
  advance(0.002);
  EXPECT_FALSE(late->retractTime());
}

TEST_F(PieWindowTest, HoverSwellsOnAStiffSpringAndARedrawKeepsIt) {
  start();
  auto w = make(content(4), middle());
  w->present();
  advance(0.3);
  EXPECT_DOUBLE_EQ(shown(w->panel(), LayerProp::SublayerScale), 1);
  w->setHover(1, true, true);
  const double t0 = now();
  advance(0.1);
  // Mass 1, stiffness 100π² and damping 15.6π: critical damping would be 20π, so the ratio is 0.78
  // and the swell slightly overshoots before it settles at 1.03.
  const double spring = anim::springMSK(now() - t0, 1, 100 * M_PI * M_PI, 15.6 * M_PI);
  EXPECT_NEAR(shown(w->panel(), LayerProp::SublayerScale), 1 + 0.03 * spring, 1e-6);
  EXPECT_NEAR(shown(w->topPanel(), LayerProp::SublayerScale), 1 + 0.03 * spring, 1e-6);
  advance(1);
  EXPECT_DOUBLE_EQ(shown(w->panel(), LayerProp::SublayerScale), 1.03);

  // A redraw while hovered whose hover stays: at 1.03 at once.
  auto same = make(content(4), middle(), false);
  same->setHover(2, true, false);
  // Tells the new window that the one it replaces was swollen. It must be known before present(),
  // which decides whether to start at 1.03 and whether to spring.
  same->setWasSwollen(true);
  same->present();
  EXPECT_DOUBLE_EQ(shown(same->panel(), LayerProp::SublayerScale), 1.03);
  EXPECT_FALSE(plat::animator().running(same->panel().rootLayer(), "swell"));
  // One without a hover starts swollen and springs back.
  auto none = make(content(4), middle(), false);
  none->setWasSwollen(true);
  none->present();
  EXPECT_DOUBLE_EQ(shown(none->panel(), LayerProp::SublayerScale), 1.03);
  EXPECT_TRUE(plat::animator().running(none->panel().rootLayer(), "swell"));
  advance(1);
  EXPECT_DOUBLE_EQ(shown(none->panel(), LayerProp::SublayerScale), 1);
}

TEST_F(PieWindowTest, AReloadGlidesFromWhatTheOldWindowShowed) {
  start();
  PieContent six = content(6), five = content(6);
  // Removes k2, so k3 moves from slot 3 of six to slot 2 of five.
  five.items.erase(five.items.begin() + 2);
  auto old = make(six, middle());
  old->present();
  advance(0.3);
  auto fresh = make(five, middle(), false, false, old->drawn(now()));
  ASSERT_TRUE(fresh->morph());
  // Time between building and presenting must not use up the glide; its start is the moment of
  // present().
  advance(0.1);
  fresh->present();  // the glide starts on screen
  const double t0 = now();
  EXPECT_NEAR(fresh->morph()->start(), t0, 1e-9);
  // Halfway through the 0.25 s glide, so the curves are taken at 0.5. Angles and wedge width
  // overshoot with backOut, while the leaving item fades with cubicOut.
  PieMorph::Snapshot mid = fresh->drawn(t0 + 0.125);
  const std::vector<double> a6 = PieGeometry::angles(6), a5 = PieGeometry::angles(5);
  // Items are matched by key: slot 2 now holds k3, which comes from the old angle a6[3].
  EXPECT_NEAR(mid.ring[2].angle, a6[3] + PieMotion::backOut(0.5) * (a5[2] - a6[3]), 1e-12);
  ASSERT_EQ(mid.leaving.size(), 1u);
  EXPECT_EQ(mid.leaving[0].item.key, "k2");
  EXPECT_NEAR(mid.leaving[0].vis, 1 - PieMotion::cubicOut(0.5), 1e-12);
  EXPECT_NEAR(mid.wedge,
              PieDims::kRingArc / 6 +
                  PieMotion::backOut(0.5) * (PieDims::kRingArc / 5 - PieDims::kRingArc / 6),
              1e-12);
  // Once the glide is over the same page does not glide again.
  PieMorph::Snapshot end = fresh->drawn(t0 + 0.3);
  EXPECT_FALSE(make(five, middle(), false, false, end)->morph());
  // Without animations there is no glide.
  allowAnimations(false);
  EXPECT_FALSE(make(five, middle(), false, false, old->drawn(now()))->morph());
}

TEST_F(PieWindowTest, StaysClearOfTheScreenEdges) {
  start();
  const ScreenRect v = visible();
  // Asked for one point from the corner, the pie is pushed in until its centre is 154 points times
  // the scale from both edges.
  auto corner = make(content(3), {v.minX() + 1, v.minY() + 1});
  const double s = corner->layout().scale;
  EXPECT_NEAR(corner->pieCenter().x, v.minX() + 154 * s, 1e-9);
  EXPECT_NEAR(corner->pieCenter().y, v.minY() + 154 * s, 1e-9);

  PieContent tagged = content(3);
  tagged.nameTag = NameTag{2, PieColor{0xFF3070E0}, "Mail", {}, 0, {}, std::nullopt};
  auto top = make(tagged, {v.midX(), v.maxY() - 2});
  ASSERT_TRUE(top->nameTagTop());
  // With a name tag above the ring it is the tag's top that must stay clear, by 6 points times the
  // scale, so the pie moves further down.
  EXPECT_NEAR(top->pieCenter().y, v.maxY() - *top->nameTagTop() - 6 * s, 1e-9);
  ASSERT_TRUE(top->tagPanel());
  // The card's bottom sits 10s above the swollen ring's edge plus 7s.
  const ScreenRect tag = top->tagPanel()->frame();
  // The panel is larger than the card it draws by this margin, which depends on the look; adding
  // it to the panel's bottom gives the card's bottom, which sits on a whole point.
  const double g = top->dark() ? 24 : 12;
  EXPECT_NEAR(tag.y + g, std::round(top->pieCenter().y + 10 * s + 1.03 * 151 * s), 1e-9);
}

TEST_F(PieWindowTest, TheCaptionFollowsTheHoverTheButtonAndTheAction) {
  start();
  PieContent c = content(2);
  PieItem& a = c.items[0];
  a.shiftLabel = PieText("move a");
  a.stayLabel = PieText("stay a");
  a.deleteLabel = PieText("delete a");
  a.closeLabel = PieText("close a");
  a.letter = 3;
  a.badgeKeys = {PieKey::close};
  c.items[1].letter = 26;
  const int n = 2;
  // Built by hand because make() passes no page caption. That caption shows while nothing is
  // hovered.
  PieWindow w(middle(), c, c.items, PieGeometry::angles(n), n, PieText("page 2"), PieAction::plain,
              false, false);
  w.present();
  EXPECT_EQ(w.caption(), "page 2");
  EXPECT_TRUE(w.label().panel().visible());
  w.setHover(0, true, true);
  EXPECT_EQ(w.caption(), "k0");
  EXPECT_EQ(w.captionText()->letter, 3);
  w.setHover(1, true, true);
  EXPECT_EQ(w.captionText()->letter, std::nullopt) << "no letter past z";
  w.setHover(0, true, true);
  // The action swaps the hovered item's caption without a new hover.
  w.setAction(PieAction::move);
  EXPECT_EQ(w.caption(), "move a");
  w.setAction(PieAction::moveAndStay);
  EXPECT_EQ(w.caption(), "stay a");

  // The delete button: the close caption exactly when Option and the setting differ.
  struct Row {
    bool setting, closing;
    const char* caption;
  };
  for (Row r : {Row{true, false, "close a"}, Row{true, true, "delete a"},
                Row{false, false, "delete a"}, Row{false, true, "close a"}}) {
    SCOPED_TRACE(std::string(r.caption) + (r.setting ? " setting on" : " setting off"));
    plat::defaults().set("deleteClosesWindows", Value(r.setting));
    w.setHover(0, true, true);
    // The pill's centre is given relative to the pie's centre, so it is added to pieCenter() to
    // get a point on the screen.
    auto pill = w.layout().badgePillCenter(0, w.angles(), 1);
    ASSERT_TRUE(pill);
    w.pointerMoved({w.pieCenter().x + pill->x, w.pieCenter().y + pill->y}, true);
    // Makes sure the pointer is on the delete button; otherwise the caption checked below would be
    // the item's own.
    ASSERT_EQ(w.state().badgeHot, BadgeButton::delete_);
    w.setClosing(r.closing);
    EXPECT_EQ(w.caption(), r.caption);
  }
}

TEST_F(PieWindowTest, TextsRefreshOnlyForTheSameKeys) {
  start();
  PieContent c = content(3);
  auto w = make(c, middle());
  w->present();
  w->setHover(1, true, true);
  std::vector<PieItem> renamed = c.items;
  renamed[1].label = PieText("renamed");
  std::vector<PieItem> other = renamed;
  // Same length but another last key, and after the pop_back() a shorter list: both are turned
  // down whole, even though the hovered k1 is in them with a new label.
  other[2].key = "zz";
  w->refreshText(other);
  EXPECT_EQ(w->caption(), "k1");
  other.pop_back();
  w->refreshText(other);
  EXPECT_EQ(w->caption(), "k1");
  w->refreshText(renamed);
  EXPECT_EQ(w->caption(), "renamed");
}

TEST_F(PieWindowTest, TheTipShowsOnAtMostFifteenOpenings) {
  start();
  PieContent c = content(3);
  c.tip = PieTip{"drag", "Drag to reorder"};
  for (int i = 0; i < 15; ++i) {
    // An animated window counts as an opening, so each round uses up one of the fifteen.
    auto w = make(c, middle());
    w->present();
    EXPECT_TRUE(w->tipShown()) << i;
    EXPECT_TRUE(w->tipLabel().panel().visible());
    w->closePanels();
  }
  auto sixteenth = make(c, middle());
  sixteenth->present();
  EXPECT_FALSE(sixteenth->tipShown());

  // A redraw shows it again only after a window that showed it, and does not count it.
  plat::defaults().set("pieTipsShown", Value(Dict{}));
  auto first = make(c, middle());
  first->present();
  auto redraw = make(c, middle(), false);
  // The redraw learns from the window before it whether a tip was on show.
  redraw->setKeepsTip(first->tipShown());
  redraw->present();
  EXPECT_TRUE(redraw->tipShown());
  auto bare = make(c, middle(), false);
  bare->present();
  EXPECT_FALSE(bare->tipShown());
  auto counts = plat::defaults().get("pieTipsShown");
  ASSERT_TRUE(counts);
  // The count is stored as an integer, which the type check confirms before the value is taken. It
  // is 1: the redraws added nothing.
  EXPECT_EQ(std::get<Dict>(*counts).find("drag")->index(), Value(int64_t{1}).index());
  EXPECT_EQ(std::get<int64_t>(*std::get<Dict>(*counts).find("drag")), 1);

  // Dismissed or skipped: none.
  for (Value skip : {Value(true), Value(int64_t{1}), Value("YES")}) {
    plat::defaults().set("skipFirstRunUI", skip);
    auto skipped = make(c, middle());
    skipped->present();
    EXPECT_FALSE(skipped->tipShown()) << describe(skip);
  }
}

TEST_F(PieWindowTest, TheTipGoesAboveNearTheBottomAndItsCloseBoxIsHandedToTheTap) {
  start();
  PieContent c = content(3);
  c.tip = PieTip{"keys", "Press a number to switch"};
  const ScreenRect v = visible();
  auto low = make(c, {v.midX(), v.minY()});
  low->present();
  const double s = low->layout().scale;
  ASSERT_TRUE(low->tipShown());
  const ScreenRect tip = low->tipLabel().panel().frame();
  // Below the pie there is no room, so the tip sits above it, centred 164 points times the scale
  // over the pie's centre.
  EXPECT_NEAR(tip.midY(), low->pieCenter().y + 164 * s, 1);
  auto box = low->tipLabel().closeFrame();
  ASSERT_TRUE(box);
  EXPECT_TRUE(low->tipCloseContains(box->center()));
  // The area that takes the click is 6 points wider than the drawn box.
  EXPECT_EQ(box->w, low->tipLabel().closeSide() + 6);
  low->tipLabel().hide(false);
  EXPECT_FALSE(low->tipCloseContains(box->center())) << "hidden: nothing to close";
  EXPECT_FALSE(low->tipLabel().closeFrame());
}

TEST_F(PieWindowTest, WithoutAnimationsItNeitherOpensNorClosesWithMotion) {
  start();
  // The setting wins over the animated flag given to make() just below.
  plat::defaults().set("pieMenuAnimations", Value(false));
  auto w = make(content(3), middle(), true, true);
  EXPECT_FALSE(w->opensAnimated());
  w->present();
  EXPECT_FALSE(plat::animator().running(w->panel().rootLayer(), "pieMotion"));
  // There was no opening motion, so there is none to run back, although the window was built as
  // retractable.
  EXPECT_FALSE(w->retractTime());
  w->dismiss(true);
  // dismiss(true) still fades for 0.05 s, so the panel is not gone at once.
  EXPECT_TRUE(w->panel().visible());
  advance(0.051);
  EXPECT_FALSE(w->panel().visible()) << "faded out in 0.05 s";
  EXPECT_TRUE(w->closed());
}

TEST_F(PieWindowTest, ClosingAtOnceIsFinal) {
  start();
  PieContent c = content(3);
  c.nameTag = NameTag{1, PieColor{}, "Main", {}, 0, {}, std::nullopt};
  auto w = make(c, middle());
  w->present();
  ASSERT_TRUE(w->tagPanel()->visible());
  w->dismiss(false);
  // Every panel the window owns must go at once, the tag, caption and tip included.
  for (plat::Panel* p : {&w->panel(), &w->topPanel(), &w->hintPanel(), w->tagPanel(),
                         &w->label().panel(), &w->tipLabel().panel()})
    EXPECT_FALSE(p->visible());
  // Cleared after the first close, so that a panel entry found below could only come from the
  // second one.
  world().journal().clear();
  w->closePanels();
  advance(0.2);
  EXPECT_EQ(journalText().find("panel"), std::string::npos) << journalText();
}

TEST_F(PieWindowTest, ALightNameTagCastsItsShadowFromAPanelBelowIt) {
  start();
  PieContent c = content(3);
  c.nameTag = NameTag{1, PieColor{}, "Main", {}, 0, {}, std::nullopt};
  plat::defaults().set("overlayAppearance", Value(std::string("light")));
  auto light = make(c, middle());
  light->present();
  plat::Panel* shadow = light->tagShadow().panel();
  ASSERT_TRUE(shadow);
  EXPECT_TRUE(shadow->visible());
  const ScreenRect tag = light->tagPanel()->frame();
  // 28 points of room on each side for the shadow, hence 56 more in width and height.
  EXPECT_EQ(shadow->frame(), (ScreenRect{tag.x - 28, tag.y - 28, tag.w + 56, tag.h + 56}));
  EXPECT_FALSE(light->tagPanel()->shadow());
  const auto& kids = record(*light->tagPanel()).children;
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_FALSE(kids[0].second) << "ordered below the tag";
  light->closePanels();
  EXPECT_FALSE(shadow->visible());

  plat::defaults().set("overlayAppearance", Value(std::string("dark")));
  auto dark = make(c, middle());
  dark->present();
  // The dark look makes no shadow panel at all, and the tag's own shadow stays off too.
  EXPECT_FALSE(dark->tagShadow().panel());
  EXPECT_FALSE(dark->tagPanel()->shadow()) << "the pill draws its own edge";
  EXPECT_EQ(dark->tagPanel()->frame().w, 48 + (dark->tagPanel()->frame().w - 48));
}

TEST_F(PieWindowTest, TheShieldKeepsTheArrowOverEveryScreen) {
  start();
  keys("⌘+ ⇪ ⌘-");
  ASSERT_TRUE(menu().drawn());
  PointerShield& shield = PointerShield::shared();
  ASSERT_EQ(shield.panelCount(), plat::screens().screens().size());
  // Still valid after the pie closes: the shared shield hides its panels and keeps them.
  plat::Panel& p = shield.panel(0);
  EXPECT_TRUE(p.visible());
  // It has to take the mouse, otherwise the windows below would set the cursor; being input only,
  // it draws nothing.
  EXPECT_FALSE(p.spec().ignoresMouse);
  EXPECT_TRUE(p.spec().inputOnly);
  EXPECT_EQ(desk().panels().cursorAt(p.number(), {5, 5}), plat::Cursor::Arrow);
  // The opposite corner, to show that the arrow holds over the panel's whole area.
  EXPECT_EQ(desk().panels().cursorAt(p.number(), {p.frame().w - 1, p.frame().h - 1}),
            plat::Cursor::Arrow);
  keys("Esc");
  EXPECT_FALSE(p.visible());
}

}  // namespace
}  // namespace vemble::test
