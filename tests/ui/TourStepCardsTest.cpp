// The teaching steps' cards as the tour drives them: which buttons each state offers, what they
// run, and a card that follows the model and the settings it reads at each draw.
#include <gtest/gtest.h>

#include "TourCardShots.h"
#include "onboarding/draw/AppPieCards.h"
#include "onboarding/draw/KeysCard.h"
#include "onboarding/draw/SwitchCards.h"

namespace vemble::tourtest {
namespace {

// The tests share one pattern: a card is built once over `model` and a facts callback, the test
// then changes either of them, and the card is asked again without being rebuilt. Pressed buttons
// leave their action names in `ran`, so one list at the end shows what ran and in what order. The
// actions capture `this`, so a card must not run them after its fixture is gone.
struct TourStepCards : ::testing::Test {
  TourStepCards() { test::ensureGuiApp(); }
  std::unique_ptr<gfx::Canvas> measuring = plat::painter::measuringCanvas();
  tour::CoachModel model;
  std::vector<std::string> ran;
  CardActions actions() {
    CardActions a;
    // The lambda copies only the pointer, which stays valid because the names are string literals.
    for (const char* name : {"skip", "next", "pick", "allow"})
      a[name] = [this, name] { ran.push_back(name); };
    return a;
  }
  // Titles come in the order of the card's hit areas, laid out afresh at the ideal size for the
  // current model, so the comparisons check order as well as presence.
  static std::vector<std::string> titles(const TourCardView& view) {
    std::vector<std::string> out;
    for (const CardHit& h : view.hits(view.idealSize(0))) out.push_back(h.title);
    return out;
  }
};

using Strings = std::vector<std::string>;

TEST_F(TourStepCards, TheKeysCardOffersOtherKeysThenThePickerThenInputMonitoring) {
  std::shared_ptr<TourCardView> view = keysCardView(
      *measuring, model,
      [] {
        return KeysCardFacts{tour::PieKeys{{"Alt", "Caps Lock"}, "Alt Caps Lock"}};
      },
      actions(), lookOf(false));
  const Size size = view->idealSize(0);
  EXPECT_EQ(titles(*view), (Strings{"Use other keys", "Skip tour"}));
  EXPECT_TRUE(view->press("Use other keys", size));

  // The button gets a new title but still runs `pick`, hence the two picks in the final list.
  model.keysOffer = true;
  EXPECT_EQ(titles(*view), (Strings{"Workspace pie keys", "Skip tour"}));
  EXPECT_TRUE(view->press("Workspace pie keys", view->idealSize(0)));

  model.keysAccess = true;
  EXPECT_EQ(titles(*view), (Strings{"Workspace pie keys", "Allow Input Monitoring", "Skip tour"}));
  EXPECT_TRUE(view->press("Allow Input Monitoring", view->idealSize(0)));

  // `keysOffer` and `keysAccess` are still true here, so this also checks that a finished step
  // drops both buttons in favour of Next.
  model.done = true;
  EXPECT_EQ(titles(*view), (Strings{"Next", "Skip tour"}));
  // Return stands in for a click on Next and is what puts "next" in the list.
  EXPECT_TRUE(view->returnKey(view->idealSize(0)));
  EXPECT_TRUE(view->press("Skip tour", view->idealSize(0)));
  EXPECT_EQ(ran, (Strings{"pick", "pick", "allow", "next", "skip"}));
}

TEST_F(TourStepCards, TheKeysCardFollowsNewKeysAtTheNextDraw) {
  tour::PieKeys keys{{"Alt", "Caps Lock"}, "Alt Caps Lock"};
  // `keys` is captured by reference, so the assignment below reaches the card through its
  // callback.
  std::shared_ptr<TourCardView> view = keysCardView(
      *measuring, model, [&] { return KeysCardFacts{keys}; }, actions(), lookOf(false));
  // Its caps carry words: the card is as wide as its picture needs, 400 at the least.
  const double two = view->idealSize(0).w;
  EXPECT_GE(two, 400);
  keys = {{"Ctrl", "Alt", "Shift", "Super", "K"}, "Ctrl Alt Shift Super K"};
  model.keysVersion++;
  EXPECT_GE(view->idealSize(0).w, 500);
  // The first width is only known to be at least 400 and might already pass 500, so the change
  // itself is checked too.
  EXPECT_NE(view->idealSize(0).w, two);
}

TEST_F(TourStepCards, ThePickerRecordsOnAClickAnywhereOnItsRow) {
  model.keysOffer = true;
  int picks = 0;
  TourCardView view(
      *measuring,
      [&] {
        return keyPicker(model, {"Alt", "Caps Lock"}, [&] { ++picks; });
      },
      lookOf(false));
  const Size size = view.idealSize(0);
  const std::vector<CardHit> hits = view.hits(size);
  // An assert, not an expect, because `hits[0]` is read right after it.
  ASSERT_EQ(hits.size(), 1u);
  // The label's left end and the key box's right end are both the button.
  EXPECT_TRUE(view.click({hits[0].rect.x + 2, hits[0].rect.midY()}, size));
  EXPECT_TRUE(view.click({hits[0].rect.maxX() - 2, hits[0].rect.midY()}, size));
  EXPECT_EQ(picks, 2);
  // The key box stays at least 84 × 28 while it waits for keys.
  model.keysRecording = true;
  // The hits are fetched again because the earlier ones were laid out before recording began.
  EXPECT_GE(view.hits(view.idealSize(0))[0].rect.h, 28);
}

TEST_F(TourStepCards, TheSwitchAndPieCardsOfferSkipThenNext) {
  SwitchCardFacts facts;
  facts.way.route = tour::Route::pie;
  AppPieCardFacts pie;
  AskHereCardFacts ask;
  const std::shared_ptr<TourCardView> views[] = {
      spinOffCardView(
          *measuring, model, [&] { return facts; }, actions(), lookOf(true)),
      switchBackCardView(
          *measuring, model, [&] { return facts; }, actions(), lookOf(true)),
      appPieCardView(
          *measuring, model, [&] { return pie; }, actions(), lookOf(false)),
      askHereCardView(
          *measuring, model, [&] { return ask; }, actions(), lookOf(false)),
  };
  for (const auto& view : views) {
    // The previous card's turn left `done` true in the shared model.
    model.done = false;
    EXPECT_EQ(titles(*view), (Strings{"Skip tour"}));
    EXPECT_FALSE(view->returnKey(view->idealSize(0)));
    model.done = true;
    EXPECT_EQ(titles(*view), (Strings{"Next", "Skip tour"}));
    EXPECT_TRUE(view->returnKey(view->idealSize(0)));
  }
  // One "next" per card: the Return presses refused before `done` ran nothing.
  EXPECT_EQ(ran, (Strings{"next", "next", "next", "next"}));
  EXPECT_DOUBLE_EQ(views[0]->idealSize(0).w, 400);
  EXPECT_DOUBLE_EQ(views[2]->idealSize(0).w, 440);
  EXPECT_DOUBLE_EQ(views[3]->idealSize(0).w, 440);
}

TEST_F(TourStepCards, TheChipRowGoesAwayBackInThePracticeWorkspace) {
  SwitchCardFacts facts;
  facts.way.route = tour::Route::pie;
  std::shared_ptr<TourCardView> view = switchBackCardView(
      *measuring, model, [&] { return facts; }, actions(), lookOf(false));
  model.practiceChip = tour::TourChip{"Work", 2, 2};
  model.here = tour::TourChip{"Shopping", 3, 4};
  const double away = view->idealSize(0).h;
  // With both chips equal the user is back in the practice workspace, and the card must lose more
  // than 30 + 26 = 56 in height.
  model.here = model.practiceChip;
  const double home = view->idealSize(0).h;
  // The chips, their captions and the 26 between them and the picture.
  EXPECT_GT(away - home, 30 + 26);
}

TEST_F(TourStepCards, TheSwipeDemoLoopsWhileItShows) {
  SwitchCardFacts facts;
  facts.way.route = tour::Route::swipe;
  facts.way.swipe = true;
  std::shared_ptr<TourCardView> view = switchBackCardView(
      *measuring, model, [&] { return facts; }, actions(), lookOf(false, false));
  const Size size = view->idealSize(0);
  const QImage first = plat::painter::render(*view, size, 1, 10.3);
  EXPECT_TRUE(view->moving(10.3));
  // Only the second `lookOf` argument differs from the first card's, so it alone accounts for the
  // opposite answers from `moving`.
  CardLook still = lookOf(false, true);
  std::shared_ptr<TourCardView> calm = switchBackCardView(
      *measuring, model, [&] { return facts; }, actions(), still);
  // Drawn at the same 10.3 as the first card before being asked, so the two answers compare like
  // with like.
  plat::painter::render(*calm, size, 1, 10.3);
  EXPECT_FALSE(calm->moving(10.3));
  EXPECT_FALSE(first.isNull());
}

}  // namespace
}  // namespace vemble::tourtest
