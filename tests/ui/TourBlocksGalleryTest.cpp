// The tour cards' blocks in both looks: text and buttons, key caps, key trays at a few progress
// values, pictures, progress dots and the teach card's small parts.
#include <gtest/gtest.h>

#include "TourCardShots.h"
#include "onboarding/draw/KeyTray.h"
#include "onboarding/draw/Keycap.h"
#include "onboarding/draw/Pictures.h"
#include "onboarding/draw/ProgressDots.h"
#include "onboarding/draw/TeachCard.h"

namespace vemble::tourtest {
namespace {

// Each test hands expectBoth a builder that makes a block from scratch. The builder runs twice,
// once for the light picture and once for the one whose name ends in -dark. Each block is drawn at
// time 0 with Reduce Motion on, so glides stand at their end and the pictures do not depend on
// timing. A width after the picture's name sets the room the block gets; here 340 gives a plate of
// 340 + 2 * 16 = 372. Without one the plate takes the block's own measured size.
TEST(TourBlocksGallery, TextAndButtons) {
  expectBoth(
      [] {
        return column({{cardTitle("The workspace pie")},
                       {cardBody("Hold ⌘ and press Tab. Every workspace you have, one key "
                                 "away; the text wraps as far as it needs and is never cut.")},
                       {hintLine("Caps Lock with Alt opens it too.")},
                       {primaryButton("Next", [] {}), 12},
                       {skipButton("Skip tour", [] {}), 12}},
                      6);
      },
      "tour-text-buttons", 340);
}

// The third argument makes the small cap and the second the pressed one. The first row holds
// full-size caps and the second small ones, with both rest and pressed in each row. Words and
// single symbols are mixed because a long word widens its cap.
TEST(TourBlocksGallery, KeyCapsAtRestPressedAndSmall) {
  expectBoth(
      [] {
        return column({{row({{keycap("Alt", false, false, 1, "a")},
                             {keycap("⌘", true, false, 1, "b")},
                             {keycap("fn", false, false, 1, "c")},
                             {keycap("Caps Lock", false, false, 1, "d")},
                             {keycap("click", false, false, 1, "e")},
                             {keycap("point", true, false, 1, "f")}},
                            8)},
                       {row({{keycap("Super", false, true, 1, "g")},
                             {keycap("2", false, true, 1, "h")},
                             {keycap("⌥", true, true, 1, "i")},
                             {keycap("click", false, true, 1, "j")}},
                            3),
                        16}});
      },
      "tour-keycaps");
}

// Pressed keys are given as symbols while the caps carry words, so the pictures also cover how the
// tray pairs the two.
BlockPtr tray(std::set<std::string> pressed, bool traced, int celebrate = 0) {
  KeyTraySpec spec;
  spec.keys = {"Ctrl", "Alt", "Shift", "Super"};
  // The set is taken by value, so callers can pass a braced list and it is moved on without a
  // copy.
  spec.pressed = std::move(pressed);
  spec.traced = traced;
  spec.celebrate = celebrate;
  spec.scale = 0.6;
  return keyTray(spec);
}

// The four-key trays go from nothing pressed through one and two keys to all four. The fifth
// repeats all four with traced off, so it differs from the fourth by that flag alone. The last one
// leaves scale at its default, where tray() sets 0.6.
TEST(TourBlocksGallery, KeyTraysAtAFewProgressValues) {
  expectBoth(
      [] {
        KeyTraySpec two;
        two.keys = {"Alt", "Caps Lock"};
        two.pressed = {"⌘"};
        two.traced = true;
        return column({{tray({}, true)},
                       {tray({"⌥"}, true), 14},
                       {tray({"⌥", "⌘"}, true), 14},
                       {tray({"⌥", "⌘", "⇧", "⌃"}, true), 14},
                       {tray({"⌥", "⌘", "⇧", "⌃"}, false), 14},
                       {keyTray(two), 14}});
      },
      "tour-key-trays");
}

TEST(TourBlocksGallery, TwoStepsInEachState) {
  // There are two steps, so 3 stands for a card that is past both of them. Each value makes its
  // own pair of pictures, such as tour-two-steps-3 and tour-two-steps-3-dark.
  for (int current : {1, 2, 3}) {
    expectBoth(
        [current] {
          // twoSteps calls these with a flag of its own choosing, which goes straight into traced.
          // The test therefore shows which picture is traced for each value of current.
          StepPicture caps = [](bool on) {
            KeyTraySpec s;
            s.keys = {"Alt", "Caps Lock"};
            s.traced = on;
            s.pressed = {"⌘"};
            return keyTray(s);
          };
          StepPicture click = [](bool on) {
            KeyTraySpec s;
            s.keys = {"Shift", "click"};
            s.traced = on;
            return keyTray(s);
          };
          return twoSteps(current, "Tap Alt Caps Lock once", "Shift-click the + button", caps,
                          click);
        },
        "tour-two-steps-" + std::to_string(current));
  }
}

TEST(TourBlocksGallery, ProgressDots) {
  expectBoth(
      [] {
        std::vector<Item> rows;
        // The first pair names its type because the loop takes its element type from it; a bare
        // {1, 8} gives nothing to deduce from. The values cover both ends, a count past the total
        // (9 of 8) and a total of one.
        for (std::pair<int, int> p : {std::pair{0, 8}, {1, 8}, {4, 8}, {8, 8}, {9, 8}, {0, 1}}) {
          tour::CoachModel m;
          m.progress = p;
          rows.push_back({progressDots(m), 10});
        }
        return column(std::move(rows));
      },
      "tour-progress-dots");
}

TEST(TourBlocksGallery, KeyStageAndRings) {
  expectBoth(
      [] {
        KeyTraySpec s;
        s.keys = {"Alt", "Caps Lock"};
        return keyStage(keyTray(s));
      },
      "tour-key-stage", 420);
}

TEST(TourBlocksGallery, TeachCardParts) {
  expectBoth(
      [] {
        tour::CoachModel m;
        m.pressed = {"⇧"};
        // The two correction lines differ in their action: the second has a label but a null
        // action, which must leave the button out.
        return column({{stepLine(1, "Open Settings, then Privacy ⌘ Accessibility")},
                       {doneMark(), 14},
                       {correctionLine("That opened the window pie. Tap Alt Caps Lock for the "
                                       "workspace pie.",
                                       "Go back", [] {}),
                        14},
                       {correctionLine("No button without an action.", "Go back", nullptr), 10},
                       {row({{clickTray(m, false, false, false, "c1")},
                             {clickTray(m, true, false, true, "c2")},
                             {clickTray(m, false, true, false, "c3")}},
                            12),
                        14}});
      },
      "tour-teach-parts", 400);
}

}  // namespace
}  // namespace vemble::tourtest
