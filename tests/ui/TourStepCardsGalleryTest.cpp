// Every teaching step's card in each of its states, in both looks.
#include <gtest/gtest.h>

#include "TourCardShots.h"
#include "onboarding/core/TourWords.h"
#include "onboarding/draw/AppPieCards.h"
#include "onboarding/draw/KeysCard.h"
#include "onboarding/draw/SwitchCards.h"

namespace vemble::tourtest {
namespace {

// Each card test gives cardsOf a builder that resets a CoachModel, sets the fields of one state
// and returns the card. cardsOf passes it to expectBoth, which runs it once for each look and
// compares both pictures. The models are static because a card is measured and drawn after its
// builder has returned. The swipe demo goes its own way, since it needs chosen times and running
// motion. The actions do nothing, as no button is pressed here.
const CardActions kActions = {
    {"skip", [] {}}, {"next", [] {}}, {"pick", [] {}}, {"allow", [] {}}, {"open", [] {}}};

// The no-break spaces hold the key names together when this text lands in a sentence that wraps.
const tour::PieKeys kAltCaps{{"Alt", "Caps Lock"}, "Alt\u00A0Caps\u00A0Lock"};

void cardsOf(const std::string& name, const std::function<BlockPtr()>& build) {
  expectBoth(build, "tour-card-" + name);
}

TEST(TourStepCardsGallery, KeysCard) {
  // A row that leaves pie out gets the usual two keys. The last two rows replace it, one with five
  // keys to try the wide card and one with no keys at all.
  struct State {
    std::string name;
    std::function<void(tour::CoachModel&)> set;
    std::optional<tour::PieKeys> pie = kAltCaps;
  };
  const State states[] = {
      {"keys-first", [](tour::CoachModel&) {}},
      {"keys-held", [](tour::CoachModel& m) { m.pressed = {"⌘"}; }},
      {"keys-open", [](tour::CoachModel& m) { m.stepPieOpen = true; }},
      {"keys-picker",
       [](tour::CoachModel& m) {
         m.keysOffer = true;
         m.keysNote = "Caps Lock also turns capitals on here.";
       }},
      {"keys-recording",
       [](tour::CoachModel& m) {
         m.keysOffer = m.keysRecording = true;
         m.keysProblem = "Already used by App pie.";
       }},
      {"keys-access",
       [](tour::CoachModel& m) {
         m.keysOffer = m.keysAccess = true;
         m.hint = "Caps Lock is taken by a remapping tool.";
       }},
      {"keys-correction",
       [](tour::CoachModel& m) {
         // A hint is set along with the correction on purpose: the picture holds the rule that the
         // correction takes its place.
         m.correction = "That was the window pie. Tap Alt Caps Lock.";
         m.goBackLabel = "Go back";
         m.goBackAction = [] {};
         m.hint = "hidden by the correction";
       }},
      {"keys-done",
       [](tour::CoachModel& m) {
         m.done = true;
         m.progress = {1, 8};
       }},
      {"keys-wide", [](tour::CoachModel&) {},
       tour::PieKeys{{"Ctrl", "Alt", "Shift", "Super", "K"}, "Ctrl Alt Shift Super K"}},
      {"keys-none", [](tour::CoachModel&) {}, std::nullopt},
  };
  for (const State& s : states) {
    cardsOf(s.name, [&] {
      static tour::CoachModel model;
      // The same static model serves both looks and every row of the table, so without this reset
      // a field such as done would carry over into the next picture.
      model = tour::CoachModel{};
      model.progress = {1, 8};
      // The row's changes come after the shared progress, so a state can override it.
      s.set(model);
      return keysCard(model, {s.pie}, kActions);
    });
  }
}

// The keys card as the tour leaves it when its check finds what remaps Caps Lock: the offer's
// sentence, with "Allow Input Monitoring" where reading the keyboard would still see Caps Lock.
TEST(TourStepCardsGallery, KeysCardForEachCapsLockFinding) {
  // The first two members are fed to capsOffer; access is the answer expected back. Only the row
  // with karabinerOn set expects no access button.
  struct Finding {
    const char* name;
    bool karabinerOn;
    bool access;
  };
  const Finding findings[] = {{"hidutil", false, true},
                              {"modifierKeys", false, true},
                              {"karabiner", true, false},
                              {"hyperkey", false, true},
                              {"superkey", false, true}};
  for (const Finding& f : findings) {
    tour::CapsFacts facts;
    facts.finding = f.name;
    facts.karabinerOn = f.karabinerOn;
    const std::optional<tour::CapsOffer> offer = tour::capsOffer(facts);
    // A missing offer stops the test here because it is dereferenced below. A wrong access flag is
    // only reported, so the pictures are still compared.
    ASSERT_TRUE(offer) << f.name;
    EXPECT_EQ(offer->access, f.access) << f.name;
    cardsOf(std::string("keys-caps-") + f.name, [&] {
      static tour::CoachModel model;
      model = tour::CoachModel{};
      model.progress = {1, 8};
      model.keysOffer = true;
      // The card takes its flag and text from the offer itself and not from the table, so the
      // picture shows what capsOffer produced.
      model.keysAccess = offer->access;
      model.hint = offer->text;
      return keysCard(model, {kAltCaps}, kActions);
    });
  }
}

// The keys for the previous workspace and for the numbers are filled in whatever the route, so the
// card has to choose by route and not by which keys are present.
SwitchCardFacts facts(tour::Route route, bool swipe) {
  SwitchCardFacts f;
  f.pieCaps = std::vector<std::string>{"Alt", "Caps Lock"};
  f.way.route = route;
  f.way.swipe = swipe;
  f.way.fingers = 3;
  f.way.natural = true;
  f.way.previousCaps = {"Super", "←"};
  f.way.numberCaps = std::vector<std::string>{"Super", "1–9"};
  return f;
}

TEST(TourStepCardsGallery, SpinOffCard) {
  for (int state = 0; state < 3; ++state) {
    cardsOf("spin-off-" + std::to_string(state), [state] {
      static tour::CoachModel model;
      model = tour::CoachModel{};
      model.progress = {2, 8};
      model.stepPieOpen = state == 1;
      // Both sides name the set type because a bare braced list cannot stand in a conditional
      // expression.
      model.pressed = state == 1 ? std::set<std::string>{"⇧"} : std::set<std::string>{};
      model.done = state == 2;
      return spinOffCard(model, facts(tour::Route::pie, false), kActions);
    });
  }
}

TEST(TourStepCardsGallery, SwitchBackCardByEachRoute) {
  // chips decides where the user is: true puts here on Shopping, number 3, and false puts it on
  // the practice workspace itself. The rows pie and back-home differ in nothing else.
  struct State {
    std::string name;
    tour::Route route;
    bool swipe;
    bool chips;
    bool done = false;
  };
  const State states[] = {
      {"previous-key", tour::Route::previousKey, true, true},
      {"number-key", tour::Route::numberKey, false, true},
      {"swipe", tour::Route::swipe, true, true},
      {"pie", tour::Route::pie, false, true},
      {"back-home", tour::Route::pie, false, false},
      {"done", tour::Route::previousKey, true, false, true},
  };
  for (const State& s : states) {
    cardsOf("switch-back-" + s.name, [&] {
      static tour::CoachModel model;
      model = tour::CoachModel{};
      model.progress = {3, 8};
      model.practiceNumber = 2;
      model.projectBNumber = 3;
      model.practiceChip = tour::TourChip{"Work", 2, 2};
      // practiceChip must be set before this line, which reads it when chips is false.
      model.here = s.chips ? tour::TourChip{"Shopping", 3, 4} : *model.practiceChip;
      model.done = s.done;
      return switchBackCard(model, facts(s.route, s.swipe), kActions);
    });
  }
}

TEST(TourStepCardsGallery, AppPieCard) {
  // 0: its own keys; 1: the switcher's key, the pie open; 2: done; 3: the switcher's key taken.
  for (int state = 0; state < 4; ++state) {
    cardsOf("app-pie-" + std::to_string(state), [state] {
      static tour::CoachModel model;
      model = tour::CoachModel{};
      model.progress = {4, 8};
      model.appTarget = "Vemble Code";
      model.stepPieOpen = state == 1;
      model.done = state == 2;
      AppPieCardFacts f;
      // States 1 to 3 share the switcher's keys, so done and taken are each seen against the same
      // caps.
      f.keys.switcher = state != 0;
      f.keys.caps = state == 0 ? std::vector<std::string>{"Alt", "`"}
                               : std::vector<std::string>{"Super", "Tab"};
      f.keys.taken = state == 3;
      return appPieCard(model, f, kActions);
    });
  }
}

TEST(TourStepCardsGallery, AskHereCard) {
  for (int state = 0; state < 3; ++state) {
    cardsOf("ask-here-" + std::to_string(state), [state] {
      static tour::CoachModel model;
      model = tour::CoachModel{};
      model.progress = {5, 8};
      // The done state keeps phase 1, so it differs from the state before it by done alone.
      model.askPhase = state == 0 ? 0 : 1;
      model.done = state == 2;
      AskHereCardFacts f;
      f.workspacePieCaps = {"Alt", "Caps Lock"};
      return askHereCard(model, f, kActions);
    });
  }
}

TEST(TourStepCardsGallery, SwipeDemoAtPhasesOfItsLoop) {
  // This test does not go through shot, which would otherwise start the GUI application.
  test::ensureGuiApp();
  for (const double t : {0.3, 0.75, 1.2}) {
    for (const bool dark : {false, true}) {
      // Each picture gets a new motion, so nothing carries over from an earlier time or look.
      CardMotion motion;
      const BlockPtr demo =
          row({{swipeDemo(2, true)}, {swipeDemo(3, true)}, {swipeDemo(4, false)}}, 14);
      // Reduce Motion is off here, unlike in shot, so that the demo runs. The moment comes from t
      // through PlateShot, which ignores the time given to draw. The file name carries it in
      // hundredths of a second, so 0.75 becomes 075.
      PlateShot view(demo, plateFor(demo), lookOf(dark, false), motion, t);
      char name[64];
      std::snprintf(name, sizeof name, "tour-swipe-demo-%03d%s", static_cast<int>(t * 100),
                    dark ? "-dark" : "");
      test::expectMatchesGallery(plat::painter::render(view, view.idealSize(0), 2), name);
    }
  }
}

}  // namespace
}  // namespace vemble::tourtest
