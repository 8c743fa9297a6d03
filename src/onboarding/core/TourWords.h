#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "onboarding/core/TourSteps.h"

namespace vemble::tour {

inline constexpr std::string_view kNbsp = "\u00A0";

// A shortcut as words that never break across lines: the modifier caps, then the key's name, all
// joined by no-break spaces ("Alt Caps Lock"); a modifier-only shortcut is its caps alone.
// `caps` are the shortcut's key caps (the key's last), `keyName` the key's printable name.
std::string keyPhrase(const std::vector<std::string>& caps, int64_t key, std::string_view keyName);

// How the switchBack step tells the user to go back to the practice workspace.
enum class Route { previousKey, numberKey, swipe, pie };

struct RouteFacts {
  std::optional<int> here;  // the active workspace's position
  std::optional<int> practiceNumber;
  bool previousKey = false;  // the previous-workspace action has keys
  bool numberKey = false;    // the go-to-workspace-by-number action has keys
  bool swipeEnabled = false;
  bool systemSwipeTaken = false;  // the desktop's own swipe takes the same finger count
};
Route route(const RouteFacts& f);

// What the way-back sentence is made of.
struct WayBack {
  std::vector<std::string> previousCaps;  // the previous-workspace keys' caps
  std::vector<std::string> numberCaps;    // go-to-workspace keys with the practice number as key
  std::string swipeWord = "right";
  int fingers = 3;
  std::string practiceName = "Work";
};
// "Press Super+←", "Swipe right with 3 fingers", "Click Work in the workspace pie".
std::string switchBackHow(Route r, const WayBack& w);

// The first thing to press in a step.
struct FirstMoveFacts {
  std::string switchBackHow;
  bool appPieSwitcher = true;                     // the app pie's key is the app switcher's, held
  std::vector<std::string> appPieCaps;            // that key's caps
  std::optional<std::string> appPiePhrase;        // keyPhrase of the app pie's keys
  std::optional<std::string> workspacePiePhrase;  // keyPhrase of the workspace pie's keys
};
std::string firstMove(Step step, const FirstMoveFacts& f);
// The modifiers held while a key is pressed, "Super" or "Ctrl+Super" (a shortcut's caps, its key
// last); the caps themselves for a modifier-only shortcut.
std::string heldPart(const std::vector<std::string>& caps);

// "right" unless the natural-scrolling preference is stored as false.
std::string swipeBackWord(std::optional<bool> natural);

// A pie by name, for the corrections: "the workspace pie (Alt Caps Lock)"; the app pie by the key
// the tour teaches for it.
enum class PieNamed { app, workspace, window };
struct PieNameFacts {
  std::optional<std::string> appPhrase, workspacePhrase, windowPhrase;
};
std::string pieName(PieNamed kind, const PieNameFacts& f);

// Why Caps Lock cannot open the pie here, by the finding's name ("hidutil", "modifierKeys",
// "karabiner", "hyperkey", "superkey").
std::string capsFindingSentence(std::string_view finding);

// What the keys step offers when its Caps Lock check finds Caps Lock taken from the pie: the tip,
// and whether allowing Input Monitoring would help. None while Caps Lock still works.
struct CapsFacts {
  std::optional<std::string> finding;  // its name
  bool aliases = false;                // Caps Lock arrives as another key
  bool escapeAlone = false;
  bool hyper = false;  // a remapping tool makes it a set of modifiers
  bool listenGranted = false, raycastF20 = false, karabinerOn = false;
  bool keydOn = false;  // keyd holds the keyboards
};
struct CapsOffer {
  std::string text;
  bool access = false;
  friend bool operator==(const CapsOffer&, const CapsOffer&) = default;
};
std::optional<CapsOffer> capsOffer(const CapsFacts& f);

}  // namespace vemble::tour
