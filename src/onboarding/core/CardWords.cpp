// What each teaching step's card says and shows.
#include "onboarding/core/CardWords.h"

#include <cctype>

#include "base/Text.h"

namespace vemble::tour {

namespace {

std::string capSymbols(const std::vector<KeyCap>& caps) {
  // Caps here are names ("Super", "Alt"), not glyphs that read as one: "+" keeps them apart.
  std::string out;
  for (const KeyCap& c : caps) out += (out.empty() ? "" : "+") + c.symbol;
  return out;
}

// An open pie means the first step is done. The cards' two-step pictures take their current step
// from here, so closing the pie without finishing moves them back to step 1.
int stepOnCard(const CoachModel& model) {
  return model.stepPieOpen ? 2 : 1;
}

}  // namespace

// A finished step returns early, so its card shows only the tick, the result and Next; the note,
// hint, accessory and secondary button keep their defaults. Before that, Next appears only when
// the card's words set goOn, as appPieCard does for keys that are taken.
TeachRows teachRows(const CoachModel& model, const TeachWords& words, bool hasAccessory) {
  TeachRows rows;
  if (model.done) {
    rows.tick = true;
    rows.body = words.result;
    rows.next = true;
    return rows;
  }
  rows.next = words.goOn;
  rows.body = words.why;
  rows.note = words.note;
  // A correction takes the hint's place, so the two are not shown together. The go-back button
  // needs both a label and an action, since either can be unset.
  if (model.correction) {
    rows.correction = model.correction;
    rows.goBackButton = model.goBackLabel.has_value() && static_cast<bool>(model.goBackAction);
  } else {
    rows.hint = model.hint;
  }
  rows.accessory = hasAccessory;
  rows.secondary = words.secondary;
  return rows;
}

PieKeys piePhraseOrDefault(const std::optional<PieKeys>& pie) {
  if (pie) return *pie;
  // Caps Lock with the command modifier, as this desktop names it.
  return {{"Alt", "Caps Lock"}, keyPhrase({"Alt", "Caps Lock"}, -1, "Caps Lock")};
}

KeysCardWords keysCard(const CoachModel& model, const PieKeys& pie) {
  KeysCardWords k;
  k.words.title = cardTitle(Card::keys);
  k.words.why = "Every workspace you have, one key away. Tap the keys, don't hold them.";
  k.words.result =
      "Tapped, the pie stays open for a click. Held, you point at a workspace and let go.";
  k.words.width = 400;
  k.picker = model.keysOffer;
  // At most one secondary button is offered. Missing access comes first, even while the picker
  // shows; "Use other keys" is left out once the picker is there, as it would offer what is
  // already open.
  if (model.keysAccess)
    k.words.secondary = {{"Allow Input Monitoring", "allow"}};
  else if (!model.keysOffer)
    k.words.secondary = {{"Use other keys", "pick"}};
  k.steps = {stepOnCard(model), "Tap " + pie.phrase + " once", "Tap again to close"};
  return k;
}

// The first match wins: a problem hides the recording prompt, and the prompt hides a note. Only a
// problem sets the second value to true.
PickerMessage pickerMessage(const CoachModel& model) {
  if (model.keysProblem) return {*model.keysProblem, true};
  if (model.keysRecording)
    return {"Press the new keys, or modifiers alone and let go. Esc cancels.", false};
  if (model.keysNote) return {*model.keysNote, false};
  return {"Click to change.", false};
}

SpinOffWords spinOffCard(const CoachModel& model) {
  SpinOffWords s;
  s.words.title = cardTitle(Card::spinOff);
  s.words.why =
      std::string("Shopping") + " doesn't belong with your work. Give it a workspace of its own.";
  s.words.result = std::string("Shopping") + " has its own workspace now. It won't clutter " +
                   model.practiceName + " again.";
  s.words.width = 400;
  s.words.note = "When you Shift-click, the focused window goes with you.";
  s.steps = {stepOnCard(model), "Tap to open the pie", "Shift-click the + button"};
  return s;
}

// Builds the words in order: first the caps for the route, then the swipe sentence, then the text
// that uses both. The later switch reads keyText, so the route's keys must be settled before it.
SwitchBackWords switchBackCard(const CoachModel& model, const SwitchFacts& facts) {
  SwitchBackWords s;
  const std::string& name = model.practiceName;
  std::vector<KeyCap> numberCaps;
  // No number caps are made for a workspace above 9 or when the action has no keys. numberCaps
  // then stays empty, which drops the "jumps straight to" note.
  if (model.practiceNumber && *model.practiceNumber <= 9 && facts.numberCaps)
    numberCaps =
        numberKeycaps(*model.practiceNumber, facts.numberCaps).value_or(std::vector<KeyCap>{});
  switch (facts.route) {
    case Route::previousKey:
      s.routeKeys = labelledCaps(facts.previousCaps);
      break;
    case Route::numberKey:
      s.routeKeys = numberCaps;
      break;
    case Route::swipe:
    case Route::pie:
      break;
  }
  s.swipeWord = facts.natural ? "right" : "left";
  const std::string keyText = capSymbols(s.routeKeys);
  const std::string sentence =
      "Swipe " + s.swipeWord + " with " + std::to_string(facts.fingers) + " fingers";
  // Makes the sentence fit behind another one: "Swipe left with 3 fingers" becomes " Or swipe left
  // with 3 fingers.", with its own leading space. The cast to unsigned char is needed because
  // tolower is undefined for negative char values.
  std::string orForm = sentence;
  orForm[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(orForm[0])));
  orForm = " Or " + orForm + ".";

  TeachWords& w = s.words;
  w.title = cardTitle(Card::switchBack);
  w.width = 400;
  switch (facts.route) {
    case Route::previousKey:
      w.why = keyText + " goes back one workspace." + (facts.swipe ? orForm : "");
      // Only the previous-workspace route adds the number shortcut as a note; on the number route
      // the main text already names those keys.
      if (!numberCaps.empty())
        w.note = capSymbols(numberCaps) + " jumps straight to " + name + " from anywhere.";
      break;
    case Route::numberKey:
      w.why = keyText + " goes to " + name + ", workspace " +
              std::to_string(model.practiceNumber.value_or(0)) + "." + (facts.swipe ? orForm : "");
      break;
    case Route::swipe:
      w.why = sentence + " to go back one workspace.";
      break;
    case Route::pie:
      w.why = "Every workspace is one click away in the pie.";
      break;
  }
  w.result = "Back in " + name + ", as you left it.";
  if (model.projectBNumber)
    w.result += " Shopping waits in workspace " + std::to_string(*model.projectBNumber) + ".";
  s.whereRow = showsWhereRow(model.here, model.practiceChip);
  // The pie's two steps are shown only as a last resort, when there are neither route keys nor a
  // swipe. Their text is filled in regardless.
  s.pieSteps = s.routeKeys.empty() && !facts.swipe;
  s.steps = {stepOnCard(model), "Tap to open the pie", "Click " + name};
  return s;
}

AppPieWords appPieCard(const CoachModel& model, const AppPieKeys& keys) {
  AppPieWords a;
  TeachWords& w = a.words;
  w.title = cardTitle(Card::appPie);
  // Requiring caps here is what makes end() - 1 and back() valid further down; without any caps
  // the card uses its click wording.
  const bool switcher = keys.switcher && !keys.caps.empty();
  const std::string combo = text::joined(keys.caps, "+");
  w.why = switcher ? "This time hold instead of tapping: point at an app and let go. Only this "
                     "workspace's apps show."
                   : "Only the apps in this workspace, so you never land in another project.";
  w.result = "You switched apps without leaving " + model.practiceName +
             ". Apps from other workspaces never show up here.";
  w.width = 440;
  if (switcher) w.note = "A quick " + combo + " still flips to your last app here.";
  std::string hold = "Open the app pie";
  // All keys but the last are held: {"Alt", "Tab"} reads "Hold Alt, press Tab", while a single key
  // reads just "Hold" and its name.
  if (switcher) {
    const std::vector<std::string> held(keys.caps.begin(), keys.caps.end() - 1);
    hold = held.empty() ? "Hold " + keys.caps.back()
                        : "Hold " + text::joined(held, "+") + ", press " + keys.caps.back();
  }
  a.steps = {stepOnCard(model), hold,
             switcher ? "Point at " + model.appTarget + ", let go" : "Click " + model.appTarget};
  a.firstKeys = labelledCaps(keys.caps);
  a.point = switcher;
  // Must come after the usual words are set, because it replaces the explanation and removes the
  // note about a quick press. Setting goOn makes teachRows show Next before the step is done, so a
  // user whose keys never reach the pie isn't stuck.
  if (keys.taken && !keys.caps.empty()) {
    // The window manager keeps its own switcher key: the card says so and lets the user go on.
    w.why = combo + " belongs to another program here (the window manager?), so it can't open " +
            "the app pie. Go on with Next.";
    w.note.reset();
    w.goOn = true;
  }
  return a;
}

// One card serves two phases. In phase 0 it explains the new workspace and follows the pie's open
// state; in any other phase it shows the open button and stays on step 2, whether or not the pie
// is open.
AskHereWords askHereCard(const CoachModel& model, const std::string& browserName) {
  AskHereWords a;
  TeachWords& w = a.words;
  w.title = cardTitle(Card::askHere);
  a.opener = model.askPhase != 0;
  a.openTitle = openBrowserTitle(browserName);
  w.why = a.opener ? "Now open " + browserName + " with the button below. Its new window opens " +
                         "right here."
                   : browserName + " already has a window in " + "Shopping" +
                         ". Say you're starting a new project: make it a workspace.";
  w.result =
      "A new window opened right here, and the ones in your other workspaces stayed put. The "
      "same goes for any app with several windows.";
  w.width = 440;
  a.steps = a.opener ? StepWords{2, "Click the + button", "Click " + a.openTitle}
                     : StepWords{stepOnCard(model), "Tap to open the pie", "Click the + button"};
  return a;
}

// The card's button, its step text and the wrong-app correction take the title from here, so what
// the user is told to click matches the button.
std::string openBrowserTitle(const std::string& browserName) {
  return "Open " + browserName;
}

std::string wrongAppText(const std::string& appName, const std::string& browserName) {
  return "That's " + appName + ". Click " + openBrowserTitle(browserName) + " on the card.";
}

}  // namespace vemble::tour
