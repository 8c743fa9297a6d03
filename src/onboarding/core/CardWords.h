#pragma once

// What each teaching step's card says and shows, chosen from the tour's model and the few settings
// the tour reads for it. Pure: the drawing lays these out.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "onboarding/core/CardRules.h"
#include "onboarding/core/CoachLayout.h"
#include "onboarding/core/CoachModel.h"
#include "onboarding/core/TourWords.h"

namespace vemble::tour {

// The texts a teach card is filled with.
struct TeachWords {
  std::string title, why, result;
  double width = 400;
  std::optional<std::string> note;
  // A second text button beside "Skip tour": its title and the card action it calls.
  std::optional<std::pair<std::string, std::string>> secondary;
  // The move cannot be made here: "Next" shows before it is done.
  bool goOn = false;
};

// A two-step picture: the current step and the captions.
struct StepWords {
  int current = 1;
  std::string first, second;
};

// What the teach card's rows show for the model: each row's presence, by the frame's rules.
struct TeachRows {
  bool tick = false;  // the done tick in place of the picture
  std::string body;
  std::optional<std::string> note;
  std::optional<std::string> correction;
  bool goBackButton = false;  // the correction's button (a label and an action both given)
  std::optional<std::string> hint;
  bool accessory = false;
  bool next = false;
  std::optional<std::pair<std::string, std::string>> secondary;
};
TeachRows teachRows(const CoachModel& model, const TeachWords& words, bool hasAccessory);

// ---- Keys card ----

// The workspace pie's keys: its caps (the key last) and their phrase; none when it has no keys,
// when the card teaches Alt Caps Lock.
struct PieKeys {
  std::vector<std::string> caps;
  std::string phrase;
};
PieKeys piePhraseOrDefault(const std::optional<PieKeys>& pie);

struct KeysCardWords {
  TeachWords words;
  StepWords steps;
  bool picker = false;  // the key picker under the body
};
KeysCardWords keysCard(const CoachModel& model, const PieKeys& pie);

// The key picker's line under the key box, and whether it tells a refusal (in red).
struct PickerMessage {
  std::string text;
  bool problem = false;
};
PickerMessage pickerMessage(const CoachModel& model);

// ---- Spin-off and switch-back cards ----

struct SpinOffWords {
  TeachWords words;
  StepWords steps;
};
SpinOffWords spinOffCard(const CoachModel& model);

// What the switch-back card reads of the settings when the tour builds it.
struct SwitchFacts {
  Route route = Route::pie;
  bool swipe = false;   // swiping between workspaces is on and not in the desktop's way
  int fingers = 3;      // the least finger count of the swipe
  bool natural = true;  // natural scrolling
  std::vector<std::string> previousCaps;               // the previous-workspace keys' caps
  std::optional<std::vector<std::string>> numberCaps;  // the go-to-workspace-by-number binding
};

struct SwitchBackWords {
  TeachWords words;
  std::vector<KeyCap> routeKeys;  // the caps the picture shows; empty for swipe and pie
  bool whereRow = false;
  bool pieSteps = false;  // the two-step pie picture instead of keys and swipe
  StepWords steps;        // of the pie picture
  std::string swipeWord;  // "right" or "left"
};
SwitchBackWords switchBackCard(const CoachModel& model, const SwitchFacts& facts);

// ---- App pie and ask-here cards ----

struct AppPieWords {
  TeachWords words;
  StepWords steps;
  std::vector<KeyCap> firstKeys;  // the first picture's caps
  bool point = false;             // the second picture shows a pointer, not a click
};
// The keys the app-pie card teaches, as the settings hold them.
struct AppPieKeys {
  bool switcher = true;           // the app switcher's key opens it: hold, point, let go
  std::vector<std::string> caps;  // that key's caps, else the pie's own; empty: none
  bool taken = false;             // another program holds every key that opens the pie
};
AppPieWords appPieCard(const CoachModel& model, const AppPieKeys& keys);

struct AskHereWords {
  TeachWords words;
  StepWords steps;
  // The fresh workspace exists: the card's own button opens the practice browser here, in place
  // of a dock this desktop does not have.
  bool opener = false;
  std::string openTitle;  // the button's title, "Open Vemble Browser"
};
AskHereWords askHereCard(const CoachModel& model, const std::string& browserName);
// The ask-here card's button: "Open Vemble Browser".
std::string openBrowserTitle(const std::string& browserName);
// Another program came forward in the fresh workspace: "That's Files. Click Open Vemble Browser on
// the card."
std::string wrongAppText(const std::string& appName, const std::string& browserName);

}  // namespace vemble::tour
