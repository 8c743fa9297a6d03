#pragma once

#include <optional>
#include <string>

#include "input/core/PieKind.h"
#include "onboarding/core/TourSteps.h"
#include "pie/core/PieModel.h"

namespace vemble::tour {

// What a judge decided about one move of the user's.
struct Verdict {
  enum class Kind {
    nothing,
    putBack,  // a wrong move: show `text` and put the stage back
    correct,  // show `text`; the stage stays
    succeed,  // the step is done
    fresh,    // askHere: the active workspace is the fresh one; check it is empty
  };
  Kind kind = Kind::nothing;
  std::string text;
  friend bool operator==(const Verdict&, const Verdict&) = default;
};

// The facts of a pick inside a pie, read after the picked item's action ran.
struct Pick {
  std::string key;
  PieAction action = PieAction::plain;
  std::optional<std::string> active;  // the active workspace's identifier, as text
  std::string pickedName;             // the picked workspace's name
  // spinOff
  bool browserLanded = false;  // Shopping is in the active workspace, and that is not practice
  std::optional<std::string> otherMoved;  // the title of another practice window now here
  // switchBack
  std::string practiceName = "Work";
  std::string switchBackHow;
  // appPie
  std::optional<std::string> appPieTarget, appPieFront;
  std::string appTarget;  // the target's name
  std::string appName;    // the picked application's name
  // askHere
  int askPhase = 0;
  bool activeIsFresh = false;  // exists, made during the tour, neither practice nor Shopping
};

bool isWorkspacePick(const std::string& key);  // "+" or a workspace identifier
bool isWindowPick(const std::string& key);     // "w" and a window number
// A plain pick of the workspace one is in.
bool isCurrentPick(const Pick& p);

Verdict judgePick(Step step, const Pick& p);

// Which pie a step asks for; askHere takes any pie once its fresh workspace exists.
bool isRightPie(Step step, PieKind kind, int askPhase);
// The pie the step after a done one needs, none when it needs no pie.
std::optional<PieKind> pieNeededBy(Step next);
// "That's the app pie (Super Tab). Let go of Super, then press Alt Caps Lock." `letGoOf`: the
// switcher's held modifiers, when the app pie opened by the switcher's key.
std::string wrongPieText(const std::string& pieName, const std::optional<std::string>& letGoOf,
                         const std::string& firstMove);

// A closed pie: the held-keys correction, when it applies.
struct Close {
  PieKind kind;
  bool letGo = false;
  bool picked = false;
  bool pieRoute = false;  // switchBack's way back is the pie
  int askPhase = 0;
};
std::optional<std::string> letGoCorrection(Step step, const Close& c);

// The user is not where the step expects.
std::string awayText(Step step, const std::string& hereName, const std::string& expectedName,
                     const std::string& switchBackHow, const std::string& practiceName);

}  // namespace vemble::tour
