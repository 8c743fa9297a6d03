// The tour's floating card and callout overlay on the simulated desktop: where the card stands,
// how it fades and refits, what its buttons do, and the overlay that lets every click through.
#include <gtest/gtest.h>

#include "onboarding/TourFixture.h"
#include "onboarding/draw/CoachViews.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/LoginItems.h"
#include "platform/StatusItem.h"
#include "platform/painter/Recording.h"
#include "platform/sim/SimPanels.h"

namespace vemble::test {
namespace {

using Step = Onboarding::Step;

class CoachCardTest : public TourTest {
 protected:
  plat::sim::SimPanels& panels() { return desk().panels(); }
  CoachCard& coach() { return tour().card(); }
  WindowID number() { return coach().panel() ? coach().panel()->number() : 0; }
  const plat::sim::PanelRecord& record() { return *panels().find(number()); }
  ScreenRect visible() { return plat::screens().screens().front().visibleFrame; }
  // Clicks the card's button of that action (or, on a teaching card, that title) where it is
  // drawn.
  void click(const std::string& action) {
    auto* face = dynamic_cast<const coachdraw::CardChrome*>(record().content.get());
    ASSERT_TRUE(face);
    for (const tour::CardButton& b : face->buttons(record().frame.size()))
      if (b.action == action) {
        ASSERT_TRUE(panels().click(number(), b.rect.center()));
        return;
      }
    FAIL() << "no button " << action;
  }
};

TEST_F(CoachCardTest, TheFirstCardFadesInCentredAboveTheMiddleWithoutTakingTheKeyboard) {
  startDesk();
  tour().start(Step::welcome, false);
  ASSERT_TRUE(coach().panel());
  const plat::sim::PanelRecord& r = record();
  EXPECT_EQ(r.spec.level, plat::panelLevel::kFloating);
  EXPECT_FALSE(r.spec.canBecomeKey);
  EXPECT_FALSE(r.spec.ignoresMouse);
  EXPECT_FALSE(r.key);
  EXPECT_EQ(r.frame.w, 440) << "the welcome card is 440 points wide";
  const ScreenRect vf = visible();
  const ScreenPoint want = tour::cardOrigin(tour::CardPlacement::center, r.frame.size(), vf, {});
  EXPECT_EQ(want.x, std::round(vf.midX() - 220));
  // It starts 10 points low and clear, and ends in place and opaque 0.28 s later.
  plat::Presented start = panels().presented(number());
  EXPECT_EQ(start.frame.origin(), (ScreenPoint{want.x, want.y - 10}));
  EXPECT_EQ(start.alpha, 0);
  EXPECT_TRUE(r.visible);
  advance(0.14);
  plat::Presented mid = panels().presented(number());
  EXPECT_GT(mid.alpha, 0);
  EXPECT_LT(mid.alpha, 1);
  EXPECT_GT(mid.frame.y, want.y - 10);
  EXPECT_LT(mid.frame.y, want.y);
  advance(0.16);
  plat::Presented end = panels().presented(number());
  EXPECT_EQ(end.frame.origin(), want);
  EXPECT_EQ(r.frame.origin(), want);
  EXPECT_EQ(end.alpha, 1);
  EXPECT_TRUE(record().visible);
}

// The card the panel draws is the one the user reads and clicks: its headline and its buttons'
// titles, each title where the click that presses it lands.
TEST_F(CoachCardTest, TheFirstCardDrawsItsWordsAndEachButtonWhereItsClickLands) {
  startDesk();
  tour().start(Step::welcome, false);
  advance(0.5);
  const plat::painter::Drawing drawn = panels().drawing(number());
  for (const char* words : {"A workspace for every project.", "Get Started", "Skip tour"})
    EXPECT_TRUE(drawn.find(plat::painter::Drawn::Kind::text, words)) << words;
  auto* face = dynamic_cast<const coachdraw::CardChrome*>(record().content.get());
  ASSERT_TRUE(face);
  for (const char* title : {"Get Started", "Skip tour"}) {
    SCOPED_TRACE(title);
    const plat::painter::Drawn* text = drawn.find(plat::painter::Drawn::Kind::text, title);
    ASSERT_TRUE(text);
    bool pressed = false;
    for (const tour::CardButton& b : face->buttons(record().frame.size()))
      pressed = pressed || (b.action == title && b.rect.contains(text->center()));
    EXPECT_TRUE(pressed);
  }
}

TEST_F(CoachCardTest, SkipTourClickedOnTheCardEndsTheTourAndBringsEveryWindowBack) {
  startDesk();
  tour().start(Step::keys, false);
  advance(1);
  ASSERT_TRUE(tour().practiceWorkspace());
  click("Skip tour");
  EXPECT_FALSE(tour().step());
  // The card fades out over 0.2 s, then leaves the screen with its alpha restored.
  EXPECT_TRUE(record().visible);
  advance(0.25);
  EXPECT_FALSE(record().visible);
  EXPECT_EQ(record().alpha, 1);
  advance(2);
  EXPECT_EQ(activeName(), "Main");
  EXPECT_EQ(where(editor_.windows[0]), "Main");
  EXPECT_EQ(where(mail_.windows[0]), "W2");
  EXPECT_FALSE(hidden(player_.pid));
}

TEST_F(CoachCardTest, GetStartedMovesOnAndTheNextCardSwapsInPlaceWithoutAFade) {
  desk().setTrusted(false);
  startDesk();
  tour().start(Step::welcome, false);
  advance(0.5);
  click("Get Started");
  EXPECT_EQ(tour().step(), Step::permission);
  EXPECT_EQ(record().frame.w, 300);
  EXPECT_EQ(panels().presented(number()).alpha, 1) << "no fade between two cards";
  EXPECT_FALSE(panels().presented(number()).frame.origin() == record().frame.origin())
      << "the move to the new place animates";
  advance(0.3);
  EXPECT_EQ(panels().presented(number()).frame, record().frame);
}

TEST_F(CoachCardTest, TheCardRefitsOnceWhenItsContentGrowsAndGoesBackToItsPlacement) {
  tour::CoachModel model;
  CoachCard card(&model);
  card.show({tour::Card::spinOff, {{"next", [] {}}, {"skip", [] {}}}},
            CoachCard::Placement::bottom);
  advance(0.5);
  ASSERT_TRUE(card.panel());
  const plat::sim::PanelRecord& r = *panels().find(card.panel()->number());
  const ScreenRect first = r.frame;
  // Moved aside, then the content grows: the refit puts it back where the last show placed it.
  const ScreenPoint aside{visible().x + 20, visible().y + 20};
  card.place(CoachCard::Placement::at, aside);
  EXPECT_EQ(r.frame.origin(), aside);
  model.hint = "Notes was closed, so it's back.";
  // Three reports in one turn: one refit, on the next turn.
  card.contentChanged();
  card.contentChanged();
  card.contentChanged();
  EXPECT_EQ(r.frame, (ScreenRect{aside.x, aside.y, first.w, first.h})) << "not before its turn";
  world().log().clear();
  advance(0.01);
  EXPECT_EQ(world().log().count("Onboarding", "coach card refit"), 1u);
  EXPECT_GT(r.frame.h, first.h);
  EXPECT_EQ(r.frame.w, first.w);
  EXPECT_EQ(r.frame.origin(),
            tour::cardOrigin(tour::CardPlacement::bottom, r.frame.size(), visible(), {}));
  EXPECT_EQ(panels().presented(card.panel()->number()).frame, r.frame) << "a refit does not glide";
  // Nothing changed size: no refit.
  const ScreenRect grown = r.frame;
  card.contentChanged();
  advance(0.01);
  EXPECT_EQ(r.frame, grown);
  EXPECT_EQ(world().log().count("Onboarding", "coach card refit"), 1u);
  // A hidden card ignores refits.
  card.hide();
  advance(0.3);
  model.hint.reset();
  card.contentChanged();
  advance(0.01);
  EXPECT_EQ(r.frame, grown);
}

TEST_F(CoachCardTest, TheKeysCardGrowsItsPickerAndIsDrawnAgainAsTheModelChanges) {
  startDesk();
  tour().start(Step::keys, false);
  advance(1);
  const ScreenRect first = record().frame;
  const int displays = record().displays;
  click("Use other keys");
  EXPECT_TRUE(model().keysOffer);
  advance(0.01);
  EXPECT_GT(record().frame.h, first.h) << "the picker shows under the body";
  EXPECT_EQ(record().frame.origin(),
            tour::cardOrigin(tour::CardPlacement::bottom, record().frame.size(), visible(), {}));
  EXPECT_GT(record().displays, displays);
}

TEST_F(CoachCardTest, HidingAHiddenCardDoesNothingAndPlaceBeforeTheFirstCardDoesNothing) {
  CoachCard card;
  card.place(CoachCard::Placement::center);
  card.hide();
  card.contentChanged();
  EXPECT_FALSE(card.panel());
  EXPECT_FALSE(card.visible());
}

TEST_F(CoachCardTest, TheOverlayCoversTheScreenAndLetsEveryClickThrough) {
  startDesk();
  CoachOverlay& overlay = tour().overlay();
  const ScreenRect screen = plat::screens().screens().front().frame;
  tour::Callout c{{200, screen.maxY() - 300}, {500, screen.maxY() - 200}, "Move this one", 30};
  overlay.show({c}, screen);
  ASSERT_TRUE(overlay.panel());
  const plat::sim::PanelRecord& r = *panels().find(overlay.panel()->number());
  EXPECT_EQ(r.frame, screen);
  EXPECT_TRUE(r.spec.ignoresMouse);
  EXPECT_EQ(r.spec.level, plat::panelLevel::kCallout);
  EXPECT_TRUE(r.visible);
  EXPECT_FALSE(panels().click(overlay.panel()->number(), {200, 300}) && r.key);
  EXPECT_EQ(overlay.texts(), std::vector<std::string>{"Move this one"});

  // The ring's accent shows on its circle; the middle of the screen far away stays clear.
  plat::Image img = panels().render(overlay.panel()->number());
  ASSERT_TRUE(img.pixels);
  auto at = [&](int x, int y) { return (*img.pixels)[y * img.pixelWidth + x]; };
  uint32_t ring = 0;
  for (int dx = -40; dx <= 40; ++dx) ring |= at(200 + dx, 300) >> 24;
  EXPECT_GT(ring, 0u);
  EXPECT_EQ(at(screen.w - 50, 50) >> 24, 0u);

  // The ring pulses for as long as it shows: the overlay is drawn again on its own frames.
  const int before = r.displays;
  advance(0.9);
  plat::Image swollen = panels().render(overlay.panel()->number());
  ASSERT_TRUE(swollen.pixels);
  EXPECT_NE(*swollen.pixels, *img.pixels) << "the ring is drawn at its widest";
  advance(0.9);
  EXPECT_GT(r.displays - before, 30) << "drawn again through both halves of the pulse";

  overlay.hide();
  EXPECT_FALSE(r.visible);
  EXPECT_TRUE(overlay.texts().empty());
  const int hidden = r.displays;
  advance(1);
  EXPECT_EQ(r.displays, hidden) << "a hidden overlay is not drawn";
  // Without a ring there is nothing to draw again.
  overlay.show({{c.target, c.from, "Move this one", 0}}, screen);
  const int plain = r.displays;
  advance(1);
  EXPECT_EQ(r.displays, plain);
}

// Every step change ends on a card of its own size: a refit asked for by the card before (its
// correction cleared on the way out) does not size the next one.
TEST_F(CoachCardTest, EachStepsCardKeepsItsOwnSizeAfterTheStepBefore) {
  startDesk();
  tour().start(Step::keys, false);
  advance(1);
  for (Step s : {Step::spinOff, Step::switchBack, Step::appPie, Step::askHere, Step::runsItself}) {
    tour().go(s);
    advance(0.5);
    auto* face = dynamic_cast<const coachdraw::CardChrome*>(record().content.get());
    ASSERT_TRUE(face);
    EXPECT_EQ(record().frame.size(), tour::measuredCardSize(face->idealSize(0)))
        << tour::cardName(tour().card().view()->card);
    // Skip tour is drawn whole inside the card.
    bool skip = false;
    for (const tour::CardButton& b : face->buttons(record().frame.size()))
      if (b.action == "Skip tour") {
        skip = true;
        EXPECT_LE(b.rect.maxY(), record().frame.h) << tour::cardName(tour().card().view()->card);
      }
    EXPECT_TRUE(skip);
  }
}

// The instruction stays readable while the user follows it: the card steps aside from an open pie
// (the pie opens at the pointer) and comes back when it closes.
TEST_F(CoachCardTest, TheCardStepsAsideFromAnOpenPieAndComesBack) {
  startDesk();
  tour().start(Step::spinOff, false);
  advance(1);
  const ScreenRect home = record().frame;
  openWorkspacePie();
  advance(0.5);
  PieWindow* pie = menu().window();
  ASSERT_TRUE(pie);
  const ScreenRect covered = tour::pieArea(pie->pieCenter(), 144 * pie->layout().scale);
  ASSERT_TRUE(home.intersects(covered)) << "the pie opens over the card's place";
  EXPECT_FALSE(record().frame.intersects(covered));
  EXPECT_EQ(record().frame.size(), home.size());
  keys("Esc");
  advance(0.5);
  EXPECT_FALSE(model().pieOpen);
  EXPECT_EQ(record().frame, home);
}

// The finish card names every key as this desktop does, and its widest row of names fits inside it.
TEST_F(CoachCardTest, TheFinishCardNamesItsKeysAndFitsThemAll) {
  startDesk();
  tour().start(Step::finish, false);
  advance(1);
  const plat::painter::Drawing drawn = panels().drawing(number());
  const std::vector<std::string> texts = drawn.texts();
  std::string all;
  for (const std::string& t : texts) all += t + "|";
  for (const char* glyph : {"⌘", "⇥", "⌥", "⌃", "⇧", "⇪"})
    EXPECT_EQ(all.find(glyph), std::string::npos) << glyph << " in " << all;
  std::string app = "Apps in this workspace|";
  for (const std::string& cap :
       SettingsManager::shared().openKeys(HotkeyAction::appPie).front().keycaps(false))
    app += cap + "|";
  EXPECT_NE(all.find(app), std::string::npos) << all;
  EXPECT_NE(all.find("Previous / next workspace|Super|←|/|Super|→|"), std::string::npos) << all;
  std::vector<plat::painter::Drawn> words;
  for (const plat::painter::Drawn& d : drawn.items) {
    if (d.kind != plat::painter::Drawn::Kind::text) continue;
    EXPECT_GE(d.bounds.minX(), 0) << d.text;
    EXPECT_LE(d.bounds.maxX(), record().frame.w) << d.text;
    words.push_back(d);
  }
  // Each row's title ends before its first cap begins.
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i].text == "Previous / next workspace" || words[i].text == "Go to a workspace")
      EXPECT_LT(words[i].bounds.maxX(), words[i + 1].bounds.minX()) << words[i].text;
}

// The app-pie step teaches a key no other program holds: the pie's own when the window manager
// keeps the switcher's; when every key is taken, the card says which and lets the user go on.
TEST_F(CoachCardTest, TheAppPieStepTeachesAFreeKeyOrSaysItsKeyIsTaken) {
  startDesk();
  // The app switcher's key, as the settings hold it, is another program's.
  const Shortcut switcher = SettingsManager::shared().openKeys(HotkeyAction::appPie).front();
  desk().input().holdElsewhere(switcher.key, switcher.mods);
  advance(3.1);
  tour().start(Step::appPie, false);
  advance(1);
  auto texts = [&] {
    std::string all;
    for (const std::string& t : panels().drawing(number()).texts()) all += t + "|";
    return all;
  };
  EXPECT_NE(texts().find("Open the app pie|"), std::string::npos) << texts();
  EXPECT_EQ(texts().find("Next"), std::string::npos) << texts();

  SettingsManager::shared().store(std::vector<int64_t>{}, HotkeyAction::appPie);
  tour().go(Step::appPie);
  advance(0.5);
  EXPECT_NE(texts().find(switcher.text(false) +
                         " belongs to another program here (the window manager?), so it can't "
                         "open the app pie. Go on with Next."),
            std::string::npos)
      << texts();
  click("Next");
  EXPECT_EQ(tour().step(), Step::askHere);
}

// The switch-back card teaches what this machine can do: the keys alone without a touchpad, a
// swipe beside them with one.
TEST_F(CoachCardTest, TheSwitchBackCardTeachesASwipeOnlyWithATouchpad) {
  startDesk();
  tour().start(Step::switchBack, false);
  advance(1);
  auto texts = [&] {
    std::string all;
    for (const std::string& t : panels().drawing(number()).texts()) all += t + "|";
    return all;
  };
  EXPECT_NE(texts().find("Super+← goes back one workspace.|"), std::string::npos) << texts();
  EXPECT_EQ(texts().find("wipe"), std::string::npos) << texts();
  desk().touch().addDevice();
  tour().go(Step::switchBack);
  advance(0.5);
  EXPECT_NE(texts().find("Super+← goes back one workspace. Or swipe right with 3 fingers."),
            std::string::npos)
      << texts();
  EXPECT_NE(texts().find("Swipe right"), std::string::npos) << texts();
}

}  // namespace
}  // namespace vemble::test

namespace vemble::test {
namespace {

TEST_F(CoachCardTest, TheFinishCardStandsUnderTheIconAndDoneHandsOnItsSwitch) {
  startDesk();
  ASSERT_NE(plat::loginItems().status(), plat::LoginItems::Status::Enabled);
  tour().start(Onboarding::Step::finish, false);
  advance(0.5);
  EXPECT_GE(record().frame.w, 360);
  EXPECT_EQ(record().frame.origin(),
            tour::cardOrigin(tour::CardPlacement::belowMenuBar, record().frame.size(), visible(),
                             plat::statusItem().buttonWindowFrame()));
  click("login");
  EXPECT_EQ(tour().step(), Onboarding::Step::finish);
  EXPECT_NE(plat::loginItems().status(), plat::LoginItems::Status::Enabled)
      << "the switch alone changes nothing";
  click("Done");
  EXPECT_FALSE(tour().step());
  EXPECT_EQ(plat::loginItems().status(), plat::LoginItems::Status::Enabled);
}

}  // namespace
}  // namespace vemble::test

namespace vemble::test {
namespace {

// A screen that paints the card whenever it is asked to, a frame at a time: the card learns from
// each paint whether something on it still moves.
class CoachFramesTest : public CoachCardTest {
 protected:
  int paint(CoachCard& card, double seconds) {
    const plat::sim::PanelRecord& r = *panels().find(card.panel()->number());
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      if (r.displays != painted_) {
        panels().render(card.panel()->number());
        painted_ = r.displays;
      }
      advance(1.0 / 60);
    }
    return r.displays;
  }
  // Pixels of the done tick's green on the card.
  int greenPixels(CoachCard& card) {
    plat::Image img = panels().render(card.panel()->number());
    if (!img.pixels) return 0;
    int n = 0;
    for (uint32_t p : *img.pixels) {
      const int rch = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (g > 150 && rch < 120 && b < 140) ++n;
    }
    return n;
  }
  int painted_ = -1;
  bool framePending() {
    for (const auto& p : world().mainLoop().pending())
      if (p.what == "coach card frame") return true;
    return false;
  }
};

TEST_F(CoachFramesTest, TheDoneTickGrowsInOnItsOwnFramesAndAnIdleCardAsksForNone) {
  tour::CoachModel model;
  CoachCard card(&model);
  card.show({tour::Card::spinOff, {{"next", [] {}}, {"skip", [] {}}}},
            CoachCard::Placement::center);
  paint(card, 1);
  const int idle = paint(card, 0.1);
  EXPECT_EQ(paint(card, 2), idle) << "nothing moves, nothing is drawn";
  EXPECT_FALSE(framePending());
  EXPECT_EQ(greenPixels(card), 0);

  model.done = true;
  card.contentChanged();
  const int marked = paint(card, 0.05);
  // No change of the model from here on: the tick's own frames carry it in.
  const int grown = paint(card, 1.2);
  EXPECT_GT(grown - marked, 30) << "drawn again every frame while the tick grows";
  EXPECT_GT(greenPixels(card), 200);
  const int stood = paint(card, 0.1);
  EXPECT_EQ(paint(card, 2), stood) << "the frames stop once it stands";
  EXPECT_FALSE(framePending());
}

// What the user holds shows on the drawn card, and the card comes back as it was when let go.
TEST_F(CoachFramesTest, HeldKeysPressTheirCapsOnTheDrawnCard) {
  startDesk();
  tour().start(Step::keys, false);
  // Drawn as a screen draws it: when something changes, and again once it has settled.
  auto picture = [&] {
    plat::Image img = panels().render(number());
    return img.pixels ? *img.pixels : std::vector<uint32_t>{};
  };
  auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  };
  picture();
  advance(1);
  const std::vector<uint32_t> rest = picture();
  ASSERT_FALSE(rest.empty());
  keys("⌘+");
  picture();
  advance(0.5);
  EXPECT_GT(differing(picture(), rest), 200u) << "the held key's cap is pressed";
  keys("⌘-");
  picture();
  advance(1);
  EXPECT_EQ(differing(picture(), rest), 0u) << "and rises again when let go";
}

// A looping picture goes on after a frame that came late (a busy main thread): it asks for frames
// for as long as it is drawn, not for a moment past its last draw.
TEST_F(CoachFramesTest, ALoopingPictureGoesOnAfterALateFrame) {
  desk().touch().addDevice();
  startDesk();
  tour().start(Step::switchBack, false);
  paint(tour().card(), 0.5);
  auto* face = dynamic_cast<const coachdraw::CardChrome*>(record().content.get());
  ASSERT_TRUE(face);
  const double now = plat::clock().media();
  EXPECT_TRUE(face->moving(now + 0.2)) << "a frame 200 ms late still finds the loop running";
  const int drawn = paint(tour().card(), 1);
  EXPECT_GT(drawn, 40);
  EXPECT_TRUE(framePending());
}

TEST_F(CoachFramesTest, WithLessMotionTheTickStandsAtFullSizeAtOnceAndNoFramesFollow) {
  desk().look().setReduceMotion(true);
  tour::CoachModel model;
  CoachCard card(&model);
  card.show({tour::Card::spinOff, {{"next", [] {}}, {"skip", [] {}}}},
            CoachCard::Placement::center);
  paint(card, 1);
  model.done = true;
  card.contentChanged();
  const int marked = paint(card, 0.02);
  EXPECT_GT(greenPixels(card), 200) << "whole on the first draw";
  EXPECT_EQ(paint(card, 1), marked);
  EXPECT_FALSE(framePending());
}

}  // namespace
}  // namespace vemble::test

namespace vemble::test {
namespace {

// The program's icon on the welcome card, a red square here.
class WelcomeIconTest : public CoachFramesTest {
 protected:
  static plat::Image redIcon() {
    auto pixels = std::make_shared<std::vector<uint32_t>>(64, 0xffff0000u);
    return plat::Image{"red", 8, 8, 1, pixels, nullptr};
  }
  int redPixels() {
    plat::Image img = panels().render(number());
    if (!img.pixels) return 0;
    int n = 0;
    for (uint32_t p : *img.pixels)
      if (((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 60 && (p & 0xff) < 60) ++n;
    return n;
  }
};

TEST_F(WelcomeIconTest, TheWelcomeCardShowsTheProgramsIconGrowingInOnItsOwnFrames) {
  desk().setSelfIcon(redIcon());
  startDesk();
  tour().start(Step::welcome, false);
  ASSERT_TRUE(coach().panel());
  paint(coach(), 0.05);
  EXPECT_EQ(redPixels(), 0) << "clear when the card comes up";
  const int before = paint(coach(), 0.05);
  // Nothing of the tour changes from here on: the icon's own frames carry it in.
  const int growing = paint(coach(), 0.5);
  EXPECT_GT(growing - before, 20) << "drawn again every frame while the icon grows in";
  advance(1.2);
  // 96 points square, the middle of a 140-point square centred across the card, under 46 points.
  EXPECT_NEAR(redPixels(), 96 * 96, 2 * 96);
  const plat::Image img = panels().render(number());
  ASSERT_TRUE(img.pixels);
  const uint32_t middle = (*img.pixels)[(46 + 70) * img.pixelWidth + 220];
  EXPECT_GT((middle >> 16) & 0xff, 250u);
  EXPECT_LT((middle >> 8) & 0xff, 5u);
  const int stood = paint(coach(), 0.1);
  EXPECT_EQ(paint(coach(), 0.5), stood) << "the frames stop once it stands";
  EXPECT_FALSE(framePending());
}

// A busy main thread (a slow drawing elsewhere) holds the card's frames until after the icon has
// grown in: the late frame still draws the card, else it would stay as the last frame left it.
TEST_F(WelcomeIconTest, AFrameHeldPastTheGrowInStillDrawsTheCardAsItEnds) {
  desk().setSelfIcon(redIcon());
  startDesk();
  tour().start(Step::welcome, false);
  ASSERT_TRUE(coach().panel());
  const int growing = paint(coach(), 0.4);
  world().mainLoop().post([] { plat::dispatch().sleep(3); }, "busy");
  advance(3.5);
  EXPECT_GT(record().displays, growing) << "not drawn after the grow-in";
  EXPECT_FALSE(framePending());
}

TEST_F(WelcomeIconTest, WithLessMotionTheIconStandsAtOnce) {
  desk().setSelfIcon(redIcon());
  desk().look().setReduceMotion(true);
  startDesk();
  tour().start(Step::welcome, false);
  const int first = paint(coach(), 0.02);
  EXPECT_NEAR(redPixels(), 96 * 96, 2 * 96) << "whole on the first draw";
  EXPECT_EQ(paint(coach(), 1), first) << "nothing moves";
}

TEST_F(WelcomeIconTest, WithoutTheProgramsIconTheCardKeepsItsSizeWithAnEmptySquare) {
  desk().setTrusted(false);
  desk().setSelfIcon(redIcon());
  startDesk();
  tour().start(Step::welcome, false);
  redPixels();  // on screen from here
  advance(2);
  const ScreenRect withIcon = record().frame;
  EXPECT_GT(redPixels(), 0);
  tour().end();
  advance(1);
  desk().setSelfIcon(std::nullopt);
  tour().start(Step::welcome, false);
  advance(2);
  EXPECT_EQ(record().frame.size(), withIcon.size());
  EXPECT_EQ(redPixels(), 0);
  // "Get Started" is where it was.
  click("Get Started");
  EXPECT_EQ(tour().step(), Step::permission);
}

}  // namespace
}  // namespace vemble::test
