// The keys card and the key picker.
#include "onboarding/draw/KeysCard.h"

#include "onboarding/draw/KeyTray.h"
#include "onboarding/draw/Keycap.h"
#include "onboarding/draw/Pictures.h"

namespace vemble::tourdraw {

namespace {

// Builds the card that teaches the workspace pie's keys, with a tray picture for each of its two
// steps and, when the words ask for it, a picker that shows or records the keys. keysCardView
// wraps keysCard in a builder that asks for the facts on each run, so the card follows both
// settings and model. The model is held by reference and must outlive the view. Buttons find their
// actions by name in the map the host supplies.
std::function<void()> named(const CardActions& actions, const std::string& name) {
  auto it = actions.find(name);
  // A name the host left out gives an empty function, not an error.
  return it == actions.end() ? std::function<void()>{} : it->second;
}

}  // namespace

BlockPtr keyPicker(const tour::CoachModel& model, const std::vector<std::string>& pieCaps,
                   std::function<void()> pick) {
  const bool recording = model.keysRecording;
  BlockPtr keys;
  if (recording) {
    keys = inkLabel("Press keys…", cardFont(12), 0.5, false);
  } else {
    std::vector<Item> caps;
    for (size_t i = 0; i < pieCaps.size(); ++i)
      caps.push_back({keycap(pieCaps[i], false, true, 1, "picker:" + std::to_string(i))});
    keys = row(std::move(caps), 3);
  }
  // The minimum of 84 by 28 keeps the box from collapsing when there are few caps or none.
  BlockPtr box =
      backed(padded(atLeast(std::move(keys), {84, 28}), {0, 6, 0, 6}),
             [recording](gfx::Canvas& c, Size s, const Frame& f) {
               const Rect r{0, 0, s.w, s.h};
               c.fill(gfx::Path::ofContinuous(r, 7), f.look.ink(f.look.dark ? 0.07 : 0.045));
               const double w = recording ? 2 : 0.5;
               // The outline is inset by half its width to stay inside the box, with the radius
               // reduced to match: 2 points wide while recording gives radius 6, and 0.5 otherwise
               // gives 6.75.
               c.stroke(gfx::Path::ofContinuous(r.insetBy(w / 2, w / 2), 7 - w / 2), gfx::Stroke{w},
                        recording ? f.look.accent : f.look.ink(0.12));
             });
  BlockPtr face =
      row({{inkLabel("Workspace pie keys", cardFont(12.5), 0.7, false)}, {std::move(box)}}, 10);
  const tour::PickerMessage message = tour::pickerMessage(model);
  const std::string text = tour::keysTogether(message.text);
  BlockPtr line = message.problem ? label(text, cardFont(11.5), kSystemRed, true)
                                  : inkLabel(text, cardFont(11.5), 0.55, true);
  // Only the box and its title form the button; the message line below is outside it and takes no
  // clicks.
  return column({{button(std::move(face), "Workspace pie keys", std::move(pick))}, {line}}, 6);
}

BlockPtr keysCard(const tour::CoachModel& model, const KeysCardFacts& facts,
                  const CardActions& actions) {
  // The words and the picker use this phrase, which falls back to a default when no keys are set,
  // whereas the trays below look at facts.pie directly.
  const tour::PieKeys pie = tour::piePhraseOrDefault(facts.pie);
  const tour::KeysCardWords words = tour::keysCard(model, pie);
  // The trays show the pie's own caps: none while it has no keys.
  const std::vector<tour::KeyCap> caps =
      facts.pie ? tour::labelledCaps(facts.pie->caps) : std::vector<tour::KeyCap>{};
  // `current` becomes the tray's `traced` flag. The two trays show the same caps on one card, so
  // they need the ids "keys1" and "keys2"; with a shared id their outlines and cap springs would
  // follow one another.
  StepPicture first = [&model, caps](bool current) {
    return keyCombo(model, caps, current, 1, "keys1");
  };
  StepPicture second = [&model, caps](bool current) {
    return keyCombo(model, caps, current, 1, "keys2");
  };
  TeachCardSpec spec;
  spec.words = words.words;
  spec.visual = twoSteps(words.steps.current, words.steps.first, words.steps.second, first, second);
  if (words.picker) spec.accessory = keyPicker(model, pie.caps, named(actions, "pick"));
  // Without a pie the spec keeps its own default count.
  if (facts.pie) spec.pieCaps = facts.pie->caps.size();
  return teachCard(model, spec, actions);
}

std::shared_ptr<TourCardView> keysCardView(gfx::Canvas& measuring, const tour::CoachModel& model,
                                           std::function<KeysCardFacts()> facts,
                                           CardActions actions, CardLook look) {
  return std::make_shared<TourCardView>(
      measuring,
      [&model, facts = std::move(facts), actions = std::move(actions)] {
        // A view made without a facts function shows the card as if the pie had no keys.
        return keysCard(model, facts ? facts() : KeysCardFacts{}, actions);
      },
      look);
}

}  // namespace vemble::tourdraw
