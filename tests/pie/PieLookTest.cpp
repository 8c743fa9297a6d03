// The overlays' look, the pie's centre caption and tip, and the window-button orbs, on the
// simulated desktop.
#include <gtest/gtest.h>

#include <cmath>

#include "base/Value.h"
#include "pie/OverlayLook.h"
#include "pie/PieWindowLabels.h"
#include "pie/TrafficLights.h"
#include "platform/Defaults.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimBasics.h"
#include "platform/sim/SimPanels.h"
#include "platform/sim/World.h"
#include "support/SimTest.h"

namespace vemble::test {
namespace {

// Exercises the drawing side of the overlays without opening a pie. Most tests write a user
// default or a desktop property, then ask OverlayLook, a material, a label or a panel what it
// makes of it; since nothing is reloaded in between, the settings have to be read at the time of
// the call. The helpers cover the glass share and the tint derived from it, which shows up both as
// a value in the app's own defaults and as a distributed notice. Anything delayed or fading moves
// on only when a test calls advance().
class PieLookTest : public SimTest {
 public:
  // Also switches the Glass capability on and never off again, so checks of the look without glass
  // must come before the first call. Passing nullopt removes the key, which is how the default
  // share gets tested.
  void setGlass(std::optional<double> v) {
    world().system().setCapability(plat::SystemInfo::Cap::Glass, true);
    if (v)
      plat::defaults().set("overlayGlass", Value(*v));
    else
      plat::defaults().remove("overlayGlass");
  }
  // The first call registers the observer and so returns 0; make it before the first tint is
  // applied, or that notice goes uncounted. watch_ doubles as the flag that keeps later calls from
  // registering twice and counting each notice double.
  int tintNotices() {
    if (!watch_)
      watch_ = world().distributed().observe("NSGlassTintAmountDidChangeNotification",
                                             [this](const auto&, const Dict&) { ++notices_; });
    return notices_;
  }
  // Nullopt means either no key or a value of another type, so an integer 0 would not pass for the
  // tint 0.0.
  std::optional<double> ownTint() {
    const Dict own = plat::defaults().persistentDomain();
    const Value* v = own.find("NSGlassTintAmount");
    if (!v || !std::holds_alternative<double>(*v)) return std::nullopt;
    return std::get<double>(*v);
  }

 private:
  plat::Token watch_;
  int notices_ = 0;
};

TEST_F(PieLookTest, DarkFollowsTheSettingElseTheDesktop) {
  struct Row {
    std::optional<std::string> setting;
    bool desktopDark, dark;
  };
  // Both explicit settings are paired with the opposite desktop, so neither row could pass by
  // merely following it; "auto" and an absent key have to agree with the desktop.
  for (Row r : {Row{"dark", false, true}, Row{"light", true, false}, Row{"auto", true, true},
                Row{"auto", false, false}, Row{std::nullopt, true, true}}) {
    SCOPED_TRACE(r.setting.value_or("absent"));
    if (r.setting)
      plat::defaults().set("overlayAppearance", Value(*r.setting));
    else
      plat::defaults().remove("overlayAppearance");
    desk().look().setPrefersDark(r.desktopDark);
    EXPECT_EQ(OverlayLook::isDark(), r.dark);
  }
}

TEST_F(PieLookTest, GlassSharesAndTheFrostOverIt) {
  // Without glass every glass value is inert.
  EXPECT_EQ(OverlayLook::glass(), 0);
  EXPECT_FALSE(OverlayLook::glassShown());
  EXPECT_EQ(OverlayLook::frostAlpha(), 1);
  EXPECT_FALSE(makeMaterial({100, 30}, 15, false)->glass());

  // The rows fit frost = max(0, 1 - 2 * glass): a share of 0.25 leaves 0.5, and from 0.5 upwards
  // nothing is left. An absent setting counts as 0.5, and 3.0 is clamped to 1.
  struct Row {
    std::optional<double> setting;
    double glass, frost;
    bool shown;
  };
  for (Row r : {Row{std::nullopt, 0.5, 0, true}, Row{0.25, 0.25, 0.5, true}, Row{0.0, 0, 1, false},
                Row{1.0, 1, 0, true}, Row{3.0, 1, 0, true}}) {
    SCOPED_TRACE(r.setting ? std::to_string(*r.setting) : "absent");
    setGlass(r.setting);
    EXPECT_DOUBLE_EQ(OverlayLook::glass(), r.glass);
    EXPECT_DOUBLE_EQ(OverlayLook::frostAlpha(), r.frost);
    EXPECT_EQ(OverlayLook::glassShown(), r.shown);
    // A share of 0 yields a plain material with full frost even though the capability is on.
    auto m = makeMaterial({100, 30}, 15, true);
    EXPECT_EQ(m->glass(), r.glass > 0);
    EXPECT_DOUBLE_EQ(m->frostAlpha(), r.glass > 0 ? r.frost : 1);
  }
}

TEST_F(PieLookTest, TheGlassTintIsWrittenOnceAndRemovedWhenGlassIsLow) {
  EXPECT_EQ(tintNotices(), 0);
  setGlass(1.0);
  // A share of 1.0 is above the 0.5 threshold, so the tint 0.0 is stored and announced.
  OverlayLook::applyGlassTint();
  advance(0.01);
  EXPECT_EQ(ownTint(), 0.0);
  EXPECT_EQ(tintNotices(), 1);
  OverlayLook::applyGlassTint();
  advance(0.01);
  EXPECT_EQ(tintNotices(), 1) << "the same value is not announced again";
  // Back to the default share of 0.5: the key is removed, and the removal is announced as well,
  // which takes the count from 1 to 2.
  setGlass(std::nullopt);
  OverlayLook::applyGlassTint();
  advance(0.01);
  EXPECT_FALSE(ownTint()) << "0.5 is not above 0.5";
  EXPECT_EQ(tintNotices(), 2);

  // A moving slider updates the tint once, 0.12 s after its last change.
  setGlass(0.75);
  OverlayLook::applyGlassTintSoon();
  advance(0.1);
  setGlass(1.0);
  // Restarts the wait. At 0.2 s after the first change only 0.1 s have passed since this one, so
  // nothing is written yet; 0.03 s later the 0.12 s are over, and both changes together cost a
  // single notice.
  OverlayLook::applyGlassTintSoon();
  advance(0.1);
  EXPECT_FALSE(ownTint());
  advance(0.03);
  EXPECT_EQ(ownTint(), 0.0);
  EXPECT_EQ(tintNotices(), 3);
}

TEST_F(PieLookTest, AnEdgedPillIsLargerByItsEdgeRoom) {
  piedraw::EdgedPill pill(makeFrost({100, 30}, 15, true), {100, 30});
  // The edge needs 24 points on each side: 100 + 48 by 30 + 48. The corner radius remains that of
  // the pill inside.
  EXPECT_EQ(pill.idealSize(0), (Size{148, 78}));
  EXPECT_DOUBLE_EQ(pill.cornerRadius(), 15);
}

TEST_F(PieLookTest, AShadowPanelFollowsTheLookOfItsWindow) {
  plat::PanelSpec spec;
  spec.level = 26;
  auto card = plat::panels().make(spec);
  card->setFrame({100, 100, 200, 60});
  card->orderFront();
  ShadowPanel shadow;
  shadow.update(*card, 30, true, 0);
  ASSERT_TRUE(shadow.panel());
  EXPECT_TRUE(shadow.panel()->visible());
  // The shadow panel reaches 40 points past the card on each side: 100 - 40 = 60 for the origin,
  // 200 + 80 and 60 + 80 for the size.
  EXPECT_EQ(shadow.panel()->frame(), (ScreenRect{60, 60, 280, 140}));
  EXPECT_EQ(shadow.panel()->spec().level, 26);
  // The card's own shadow is off while the panel supplies one, otherwise the two would add up.
  EXPECT_FALSE(card->shadow());
  const auto* rec = desk().panels().find(card->number());
  ASSERT_EQ(rec->children.size(), 1u);
  EXPECT_FALSE(rec->children[0].second) << "below the card";
  // Its picture is clear over the card and dark just outside it.
  plat::Image img = desk().panels().render(shadow.panel()->number(), 1);
  ASSERT_FALSE(img.isNull());
  // Pixels lie row by row, with alpha in the top byte. At scale 1 the card covers x 40 to 240 and
  // y 40 to 100 of the picture, so (140, 70) is its centre and (140, 104) lies 4 pixels outside
  // its edge.
  auto alphaAt = [&](int x, int y) {
    return (*img.pixels)[static_cast<size_t>(y * img.pixelWidth + x)] >> 24;
  };
  EXPECT_EQ(alphaAt(140, 70), 0u);
  EXPECT_GT(alphaAt(140, 104), 0u);

  // The same object switches over in place: its panel is hidden and detached from the card, and
  // the card gets its own shadow back.
  shadow.update(*card, 30, false, 0);
  EXPECT_FALSE(shadow.panel()->visible());
  EXPECT_TRUE(card->shadow()) << "a dark card casts its own";
  EXPECT_TRUE(desk().panels().find(card->number())->children.empty());
}

TEST_F(PieLookTest, TheCaptionFitsItsLongestWordAndRendersOnlyWhenItChanges) {
  CenterLabel label(false, 1.1);
  label.setText(PieText("Mail"), {500, 400}, 110);
  EXPECT_FALSE(label.panel().visible()) << "not before the pie is presented";
  label.setVisible(true);
  // An empty text hides the panel even while the label is allowed to show.
  label.setText(PieText(""), {500, 400}, 110);
  EXPECT_FALSE(label.panel().visible());
  label.setText(PieText("Mail"), {500, 400}, 110);
  EXPECT_TRUE(label.panel().visible());
  // Three setText calls so far, one of them before showing and one empty, have cost a single
  // render.
  EXPECT_EQ(label.renders(), 1);
  const ScreenRect f = label.panel().frame();
  EXPECT_NEAR(f.midX(), 500, 0.5);
  EXPECT_NEAR(f.midY(), 400, 0.5);
  EXPECT_EQ(label.panel().spec().level, 102);
  label.setText(PieText("Mail"), {600, 400}, 110);
  EXPECT_EQ(label.renders(), 1) << "an equal text only moves";
  EXPECT_NEAR(label.panel().frame().midX(), 600, 0.5);
  PieText lettered("Mail");
  lettered.letter = 2;
  label.setText(lettered, {600, 400}, 110);
  EXPECT_EQ(label.renders(), 2) << "another letter renders again";

  // Default scale: 11-point sides, 6-point top and bottom.
  gfx::Canvas& m = plat::panels().measuring();
  const std::string word = "Supercalifragilisticexpialidocious";
  auto pieces = CenterLabel::attributed(PieText(word), 1, false, m);
  CaptionLayout wide = CenterLabel::fit(pieces, 110, 1, m);
  // The width follows the word and not the limit of 110: the word's advance rounded up, plus 11 on
  // both sides, with at most one point to spare.
  const double longest = std::ceil(m.measure(word, pieces[0].font).advance);
  EXPECT_GE(wide.size.w, longest + 2 * 11) << "the word is never broken";
  EXPECT_LE(wide.size.w, longest + 2 * 11 + 1);
  EXPECT_EQ(wide.lines.size(), 1u);
  EXPECT_EQ(wide.textFrame.x, 11);
  EXPECT_EQ(wide.textFrame.y, 6);
  EXPECT_EQ(wide.size.h, wide.textFrame.h + 12);

  // Name runs: the name semibold among regular text; without one, medium throughout.
  PieText named = PieText::of("Move to ");
  named.runs.push_back(PieText::name("Mail").runs[0]);
  auto np = CenterLabel::attributed(named, 1, false, m);
  // One piece per run, in run order, each with its own weight.
  ASSERT_EQ(np.size(), 2u);
  EXPECT_EQ(np[0].font.weight, gfx::Font::Weight::Regular);
  EXPECT_EQ(np[1].font.weight, gfx::Font::Weight::Semibold);
  EXPECT_EQ(pieces[0].font.weight, gfx::Font::Weight::Medium);
  EXPECT_EQ(pieces[0].font.size, 12.5);
  // A letter past z draws no badge; a number mark draws a 15-point disc.
  PieText late("x");
  // Letters count from 0, so 25 is z and 26 is the first without a badge; only the text piece
  // remains.
  late.letter = 26;
  EXPECT_EQ(CenterLabel::attributed(late, 1, false, m).size(), 1u);
  PieText marked;
  PieText::Mark mark;
  mark.number = 3;
  marked.runs.push_back({PieText::Run::Kind::name, "Mail", mark});
  auto mp = CenterLabel::attributed(marked, 1, false, m);
  // The mark becomes an image piece of its own ahead of the name.
  ASSERT_EQ(mp.size(), 2u);
  EXPECT_EQ(mp[0].imageSide, 15);
}

TEST_F(PieLookTest, AWrappedCaptionKeepsItsOneLineCorners) {
  CenterLabel label(true, 1.1);
  label.setVisible(true);
  label.setText(PieText("Move the front window to the workspace named Projects"), {500, 400}, 110);
  EXPECT_GT(label.layout().lines.size(), 1u);
  EXPECT_LE(label.layout().lines.size(), 3u);
  CenterLabel one(true, 1.1);
  one.setVisible(true);
  one.setText(PieText("Move"), {500, 400}, 110);
  // The radius is half the height of a one-line caption, here taken from a second label. Half the
  // height of the wrapped box would round it far more.
  EXPECT_DOUBLE_EQ(label.radius(), one.layout().size.h / 2);
  EXPECT_LE(label.layout().size.w, 110);
}

TEST_F(PieLookTest, ALongTipIsCutAtTheTail) {
  TipLabel tip(false, 1.1);
  std::string text;
  // 440 characters, enough to run past the 400-point limit on the text's width.
  for (int i = 0; i < 40; ++i) text += "more words ";
  tip.show(text, {500, 300});
  EXPECT_LE(tip.textWidth(), 400);
  EXPECT_NE(tip.text(), text);
  // The ellipsis takes three bytes in UTF-8, hence the last three bytes of the string.
  EXPECT_EQ(tip.text().substr(tip.text().size() - 3), "…");
  EXPECT_EQ(tip.panel().frame().h, 26);
  EXPECT_EQ(tip.closeSide(), 18);
  ASSERT_TRUE(tip.closeFrame());
  // The close box gives up its frame as soon as the fade starts, so a click during the fade cannot
  // hit it.
  tip.hide(true);
  EXPECT_FALSE(tip.closeFrame()) << "fading out: nothing to close";
  advance(0.2);
  EXPECT_FALSE(tip.panel().visible());
}

TEST_F(PieLookTest, WindowButtonsAreNotCapturedSoOrbsAreDrawn) {
  TrafficLights::prepare();
  // A repeated prepare() must leave the failed state as it is.
  TrafficLights::prepare();
  EXPECT_TRUE(TrafficLights::failed());
  for (BadgeButton b :
       {BadgeButton::rename, BadgeButton::hide, BadgeButton::minimize, BadgeButton::delete_})
    EXPECT_FALSE(TrafficLights::orb(b));
  using B = TrafficLights::Button;
  // The mapping from badge to window button answers even though capturing failed. Rename and hide
  // share the zoom button and differ only in the number beside it.
  EXPECT_EQ(TrafficLights::source(BadgeButton::rename), std::make_pair(B::zoom, 120.0));
  EXPECT_EQ(TrafficLights::source(BadgeButton::hide), std::make_pair(B::zoom, 150.0));
  EXPECT_EQ(TrafficLights::source(BadgeButton::minimize), std::make_pair(B::minimize, 0.0));
  EXPECT_EQ(TrafficLights::source(BadgeButton::delete_), std::make_pair(B::close, 0.0));
}

}  // namespace
}  // namespace vemble::test
