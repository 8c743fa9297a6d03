// The tour cards' blocks as a host sees them: sizes, the buttons' regions and what they run,
// Return, the widening, and what moves between draws at given times.
#include <gtest/gtest.h>

#include "TourCardShots.h"
#include "anim/Curves.h"
#include "onboarding/draw/KeyTray.h"
#include "onboarding/draw/Keycap.h"
#include "onboarding/draw/TeachCard.h"

namespace vemble::tourtest {
namespace {

// These tests check numbers and behaviour, without pictures. The motion tests pass their own times
// to a CardMotion, so nothing waits on a clock. The size tests measure blocks on the canvas that
// Fixture holds. The button tests wrap a builder in a TourCardView, take its ideal size first and
// pass that size to hits, click, press and returnKey, so that regions and clicks share one layout.
// The view reflects changes to the model its builder reads, which lets one view go through several
// states.
struct Fixture {
  Fixture() { test::ensureGuiApp(); }
  std::unique_ptr<gfx::Canvas> measuring = plat::painter::measuringCanvas();
};

TEST(TourCardMotion, AGlideStartsWhereTheValueStands) {
  CardMotion m;
  const anim::Timing spring = anim::Timing::springResponse(0.16, 0.7);
  // The first value seen stands; a new target springs from it.
  EXPECT_DOUBLE_EQ(m.follow("cap", 0, 0, spring, 0), 0);
  // Times are absolute and the spring starts at 1.0, so the row at 1.05 expects the spring 0.05
  // seconds in, scaled by the distance of 2.
  struct Row {
    double t, want;
  } rows[] = {{1.0, 0},
              {1.05, 2 * anim::spring(0.05, 0.16, 0.7)},
              {1.1, 2 * anim::spring(0.1, 0.16, 0.7)},
              {2.0, 2}};
  // This call changes the target and so fixes the start at 1.0. The loop then repeats the same
  // target, which must not start the spring again.
  EXPECT_DOUBLE_EQ(m.follow("cap", 2, 1.0, spring, 0), 0);
  for (const Row& r : rows) EXPECT_NEAR(m.follow("cap", 2, r.t, spring, 0), r.want, 1e-9) << r.t;
  EXPECT_FALSE(m.moving(2.0));
  // Released halfway through an ease, it eases back from where it stood.
  const anim::Timing ease = easeInOut();
  // A second name has its own glide, so its times can begin at 0 again. The first call sets the
  // standing value and the second starts the ease towards 1.
  m.follow("p", 0, 0, ease, 0.35);
  m.follow("p", 1, 0, ease, 0.35);
  // 0.175 is half of the 0.35 seconds, and the ease is symmetric, so the value is 0.5 here.
  const double mid = m.follow("p", 1, 0.175, ease, 0.35);
  EXPECT_NEAR(mid, 0.5, 1e-6);
  EXPECT_TRUE(m.moving(0.175));
  // Turning round must not jump: at the moment the target changes, the value is still the one just
  // read.
  EXPECT_NEAR(m.follow("p", 0, 0.175, ease, 0.35), mid, 1e-9);
  // The way back takes the full 0.35 seconds from the turn, although the distance is only half. At
  // 0.35 it is therefore halfway, at about 0.25, and it ends at 0.525.
  EXPECT_NEAR(m.follow("p", 0, 0.35, ease, 0.35), mid * 0.5, 1e-6);
  EXPECT_NEAR(m.follow("p", 0, 0.6, ease, 0.35), 0, 1e-9);
}

TEST(TourCardMotion, CountsOnlyNewValues) {
  CardMotion m;
  // The first value is only a baseline, so a card that opens with a count of 3 has nothing to
  // play. After that each different value adds its time, and the earlier times stay in the list.
  EXPECT_TRUE(m.changes("celebrate", 3, 0).empty());
  EXPECT_TRUE(m.changes("celebrate", 3, 0.2).empty());
  EXPECT_EQ(m.changes("celebrate", 4, 0.5), (std::vector<double>{0.5}));
  EXPECT_EQ(m.changes("celebrate", 5, 1.0), (std::vector<double>{0.5, 1.0}));
  EXPECT_EQ(m.firstSeen("done", 2), 2);
  EXPECT_EQ(m.firstSeen("done", 3), 2);
  // Forgetting drops the stored time, so the next call counts as the first again and returns its
  // own time, 4.
  m.forget("done");
  EXPECT_EQ(m.firstSeen("done", 4), 4);
}

TEST(TourCardLook, InkIsWhiteOnDarkAndTheLabelColourOnLight) {
  CardLook dark = lookOf(true), light = lookOf(false);
  EXPECT_EQ(dark.ink(), gfx::kWhite);
  EXPECT_EQ(dark.ink(0.6), gfx::kWhite.withAlpha(0.6));
  EXPECT_EQ(light.ink(), (gfx::Rgba{0, 0, 0, 0.85}));
  // The asked alpha multiplies the label colour's own, giving 0.51 and not 0.6. The comparison
  // allows for rounding in that product.
  EXPECT_NEAR(light.ink(0.6).a, 0.85 * 0.6, 1e-12);
}

TEST(TourBlocks, KeycapSizesOnTheCanvas) {
  Fixture f;
  EXPECT_EQ(keycap("⌘", false, false, 1, "a")->measure(*f.measuring, 0), (Size{54, 57}));
  EXPECT_EQ(keycap("⌘", false, true, 1, "a")->measure(*f.measuring, 0), (Size{22, 23.5}));
  const Size word = keycap("Caps Lock", false, false, 1, "a")->measure(*f.measuring, 0);
  const double text = std::ceil(f.measuring->measure("Caps Lock", cardFont(14)).advance);
  // A word's cap is its text rounded up plus 20, but never narrower than a symbol's cap. A text
  // 61.3 wide would give 62 + 20 = 82, while one 30 wide would stay at 54.
  EXPECT_EQ(word, (Size{std::max(54.0, text + 20), 57}));
}

TEST(TourBlocks, ALongBodyGrowsTheCardInsteadOfBeingCut) {
  Fixture f;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "Every workspace you have. ";
  const Size one = cardBody("Every workspace you have.")->measure(*f.measuring, 300);
  const Size many = cardBody(text)->measure(*f.measuring, 300);
  EXPECT_LE(many.w, 300);
  // Forty sentences must take more than ten times the height of one. The loose bound avoids
  // depending on where the font breaks the lines.
  EXPECT_GT(many.h, 10 * one.h);
}

TEST(TourBlocks, AKeyTrayIsItsCapsWithItsMargins) {
  Fixture f;
  KeyTraySpec spec;
  spec.keys = {"⌘", "⌥"};
  // The width is two caps, the gap of 6 between them and 7 at each side, 128 in all; the height is
  // 7 + 57 + 8 = 72. With no keys the margins alone remain.
  EXPECT_EQ(keyTray(spec)->measure(*f.measuring, 0), (Size{7 + 54 + 6 + 54 + 7, 7 + 57 + 8}));
  spec.keys.clear();
  EXPECT_EQ(keyTray(spec)->measure(*f.measuring, 0), (Size{14, 15}));
}

TEST(TourBlocks, ButtonsRunTheirActionsByClickByTitleAndByReturn) {
  Fixture f;
  int next = 0, skip = 0;
  TourCardView view(
      *f.measuring,
      [&] {
        return column({{primaryButton("Next", [&] { ++next; })},
                       {skipButton("Skip tour", [&] { ++skip; }), 12}});
      },
      lookOf(false));
  const Size size = view.idealSize(0);
  const std::vector<CardHit> hits = view.hits(size);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_TRUE(hits[0].isDefault);
  EXPECT_FALSE(hits[1].isDefault);
  EXPECT_TRUE(view.click({hits[1].rect.midX(), hits[1].rect.midY()}, size));
  EXPECT_EQ(skip, 1);
  // The point lies 5 below the card, so no region contains it. The click reports false, and the
  // counts checked next show that neither action ran.
  EXPECT_FALSE(view.click({1, size.h + 5}, size));
  EXPECT_TRUE(view.returnKey(size));
  EXPECT_EQ(next, 1);
  EXPECT_TRUE(view.press("Skip tour", size));
  EXPECT_EQ(skip, 2);
  EXPECT_FALSE(view.press("Done", size));
  // The primary button's capsule is its text with 22 left and right and 10 above and below.
  const gfx::TextMetrics m =
      f.measuring->measure("Next", cardFont(14, gfx::Font::Weight::Semibold));
  EXPECT_DOUBLE_EQ(hits[0].rect.w, std::ceil(m.advance) + 44);
  EXPECT_DOUBLE_EQ(hits[0].rect.h, std::ceil(m.height) + 20);
}

// The second string of a secondary entry is the name under which the card finds its action in
// CardActions, here "pick".
tour::TeachWords teachWords() {
  tour::TeachWords w;
  w.title = "Title";
  w.why = "Why";
  w.result = "Result";
  w.note = "A note";
  w.secondary = {{"Use other keys", "pick"}};
  return w;
}

TEST(TeachCardFrame, TheButtonsItShowsAndWhatTheyRun) {
  Fixture f;
  tour::CoachModel model;
  std::vector<std::string> ran;
  CardActions actions = {{"skip", [&] { ran.push_back("skip"); }},
                         {"next", [&] { ran.push_back("next"); }},
                         {"pick", [&] { ran.push_back("pick"); }}};
  TeachCardSpec spec{teachWords(), keycap("⌘", false, false, 1, "k"), nullptr, std::nullopt};
  TourCardView view(
      *f.measuring, [&] { return teachCard(model, spec, actions); }, lookOf(false));
  // The size is asked for again on each call because the card's height can change with the model.
  // The titles come out in the order of the hits, so the checks below fix the order of the buttons
  // too.
  auto titles = [&] {
    std::vector<std::string> out;
    for (const CardHit& h : view.hits(view.idealSize(0))) out.push_back(h.title);
    return out;
  };
  EXPECT_EQ(titles(), (std::vector<std::string>{"Use other keys", "Skip tour"}));
  // Before the step is done there is no Next button, so Return finds no default to run.
  EXPECT_FALSE(view.returnKey(view.idealSize(0)));

  model.correction = "Not that one.";
  model.goBackLabel = "Go back";
  EXPECT_EQ(titles(), (std::vector<std::string>{"Use other keys", "Skip tour"}));
  // A correction with a label was not enough above; the action is what brings the button in, ahead
  // of the others.
  model.goBackAction = [&] { ran.push_back("back"); };
  EXPECT_EQ(titles(), (std::vector<std::string>{"Go back", "Use other keys", "Skip tour"}));
  EXPECT_TRUE(view.press("Go back", view.idealSize(0)));
  EXPECT_TRUE(view.press("Use other keys", view.idealSize(0)));

  // The correction and its action are still set, so this shows that done wins over them: Go back
  // and the secondary button both give way to Next.
  model.done = true;
  EXPECT_EQ(titles(), (std::vector<std::string>{"Next", "Skip tour"}));
  EXPECT_TRUE(view.returnKey(view.idealSize(0)));
  EXPECT_TRUE(view.press("Skip tour", view.idealSize(0)));
  EXPECT_EQ(ran, (std::vector<std::string>{"back", "pick", "next", "skip"}));
}

TEST(TeachCardFrame, WidensForLongWorkspacePieKeys) {
  Fixture f;
  tour::CoachModel model;
  auto width = [&](double w, std::optional<size_t> caps) {
    tour::TeachWords words = teachWords();
    words.width = w;
    TeachCardSpec spec{words, nullptr, nullptr, caps};
    return teachCard(model, spec, {})->measure(*f.measuring, 0).w;
  };
  // Five caps raise a width of 400 to 500 and two leave it alone. A card already asking for 520
  // keeps it, so the widening never narrows a card.
  EXPECT_DOUBLE_EQ(width(400, 5), 500);
  EXPECT_DOUBLE_EQ(width(400, 2), 400);
  EXPECT_DOUBLE_EQ(width(520, 4), 520);
  EXPECT_DOUBLE_EQ(width(400, std::nullopt), 400);
}

}  // namespace
}  // namespace vemble::tourtest
