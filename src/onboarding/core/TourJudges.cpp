/*
 * Judges what the user does with the pies during a tour step and words the corrections. judgePick
 * sorts the picked key with the small tests above it, then weighs it against the step and returns
 * a Verdict for the caller to carry out. isRightPie and pieNeededBy tie steps to the kind of pie
 * they use, and the remaining functions build texts for a wrong pie, a pie closed by letting go,
 * or a wrong workspace. No state is held here: the facts come in through the arguments.
 */
#include "onboarding/core/TourJudges.h"

#include <cstdint>

#include "base/Uuid.h"

namespace vemble::tour {
namespace {

Verdict putBack(std::string text) {
  return {Verdict::Kind::putBack, std::move(text)};
}
const Verdict kNothing{};

bool moves(PieAction a) {
  return a == PieAction::move || a == PieAction::moveAndStay;
}

}  // namespace

bool isWorkspacePick(const std::string& key) {
  return key == "+" || Uuid::parse(key).has_value();
}

bool isWindowPick(const std::string& key) {
  // At most ten digits, enough for any 32-bit number; this also keeps the 64-bit sum below from
  // overflowing.
  if (key.size() < 2 || key[0] != 'w' || key.size() > 11) return false;
  uint64_t n = 0;
  for (size_t i = 1; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return false;
    n = n * 10 + static_cast<uint64_t>(key[i] - '0');
  }
  // "w4294967295" passes and "w4294967296" does not.
  return n <= UINT32_MAX;
}

bool isCurrentPick(const Pick& p) {
  if (p.action != PieAction::plain || !p.active) return false;
  // Compared as parsed identifiers, not as text. "+" is no identifier, so it is not a current
  // pick.
  auto picked = Uuid::parse(p.key);
  auto active = Uuid::parse(*p.active);
  return picked && active && *picked == *active;
}

Verdict judgePick(Step step, const Pick& p) {
  const bool workspace = isWorkspacePick(p.key), plus = p.key == "+";
  switch (step) {
    case Step::keys:
      // This step only opens and closes the pie, so "+" and any workspace pick other than a plain
      // one of the current workspace are put back.
      if (workspace && !isCurrentPick(p))
        return putBack("That picked something. Close it with the same keys, no click.");
      return kNothing;
    case Step::spinOff:
      if (!workspace || isCurrentPick(p)) return kNothing;
      if (!plus) {
        if (p.action == PieAction::plain)
          return putBack("That switched to " + p.pickedName +
                         ". Shift-click the + button instead.");
        return putBack("That moved Shopping into " + p.pickedName +
                       ". Shift-click the + button instead.");
      }
      // Both facts are needed: the move action, and Shopping having landed. The tests below then
      // explain the first thing that differs, the action before the window, so their order decides
      // which text is shown.
      if (p.action == PieAction::move && p.browserLanded) return {Verdict::Kind::succeed, ""};
      if (p.action == PieAction::plain)
        return putBack("That made an empty workspace. Hold Shift while you click the + button.");
      if (p.action == PieAction::moveAndStay)
        return putBack("Super+Shift sent a window off and left you here. Hold only Shift.");
      // Reached once the action is neither plain nor a move that stays, so what is left to explain
      // is which window went.
      if (p.otherMoved)
        return putBack("That moved " + *p.otherMoved +
                       ", because it was focused. Click Shopping first, then try again.");
      return putBack("That didn't move Shopping. Click it first, then Shift-click the + button.");
    case Step::switchBack:
      if (!workspace) return kNothing;
      if (!plus) {
        // A plain pick gets no verdict here, whichever workspace it leads to.
        if (p.action == PieAction::plain) return kNothing;
        return putBack("That moved a window too. Just click " + p.practiceName + ".");
      }
      return putBack("That made a new workspace. " + p.switchBackHow + " instead.");
    case Step::appPie:
      // Whatever is neither a workspace nor a window is taken as an application's key.
      if (workspace || isWindowPick(p.key)) return kNothing;
      // Without a target no pick can succeed, and each application gets the correction.
      if (p.appPieTarget && p.key == *p.appPieTarget) return {Verdict::Kind::succeed, ""};
      return {Verdict::Kind::correct,
              "That's " +
                  (p.appPieFront && *p.appPieFront == p.key ? std::string("the app you're in")
                                                            : p.appName) +
                  ". Pick " + p.appTarget + "."};
    case Step::askHere:
      // Only phase 0 asks for a new workspace; later workspace picks are left alone.
      if (!workspace || p.askPhase != 0 || isCurrentPick(p)) return kNothing;
      if (!plus) {
        if (p.action == PieAction::plain)
          return putBack("That switched to " + p.pickedName + ". Click the + button instead.");
        return putBack("That moved a window. Click the + button instead.");
      }
      // A plain click on "+" also ends here when the active workspace is not the fresh one.
      if (moves(p.action) || !p.activeIsFresh)
        return putBack("That moved a window too. Click the + button without Shift.");
      // Not yet a success: the caller still has to find the workspace empty.
      return {Verdict::Kind::fresh, ""};
    default:
      return kNothing;
  }
}

bool isRightPie(Step step, PieKind kind, int askPhase) {
  switch (step) {
    case Step::keys:
    case Step::spinOff:
    case Step::switchBack:
      return kind == PieKind::workspace();
    case Step::appPie:
      return kind == PieKind::app();
    case Step::askHere:
      return askPhase != 0 || kind == PieKind::workspace();
    default:
      return false;
  }
}

// askHere gives the workspace pie because the step begins in phase 0, where isRightPie accepts no
// other.
std::optional<PieKind> pieNeededBy(Step next) {
  switch (next) {
    case Step::keys:
    case Step::spinOff:
    case Step::switchBack:
    case Step::askHere:
      return PieKind::workspace();
    case Step::appPie:
      return PieKind::app();
    default:
      return std::nullopt;
  }
}

std::string wrongPieText(const std::string& pieName, const std::optional<std::string>& letGoOf,
                         const std::string& firstMove) {
  // With nothing held, the middle part reads "Close it" in place of "Let go of" and the keys.
  return "That's " + pieName + ". " + (letGoOf ? "Let go of " + *letGoOf : "Close it") + ", then " +
         firstMove + ".";
}

std::optional<std::string> letGoCorrection(Step step, const Close& c) {
  // Holding is blamed only when the release itself closed the workspace pie and nothing was
  // picked. The switch-back step adds that its way back must be the pie, and askHere that it is
  // still in phase 0.
  if (c.kind != PieKind::workspace() || !c.letGo || c.picked) return std::nullopt;
  bool applies = step == Step::keys || step == Step::spinOff ||
                 (step == Step::switchBack && c.pieRoute) ||
                 (step == Step::askHere && c.askPhase == 0);
  if (!applies) return std::nullopt;
  if (step == Step::keys)
    return "You held the keys, so the pie closed when you let go. Tap them: press and let go "
           "right away.";
  return "The pie closed when you let go. Tap the keys instead, and it stays open for your click.";
}

std::string awayText(Step step, const std::string& hereName, const std::string& expectedName,
                     const std::string& switchBackHow, const std::string& practiceName) {
  // Here the text leads to the practice workspace by the route being taught, and expectedName is
  // not used.
  if (step == Step::switchBack)
    return "That's " + hereName + ". " + switchBackHow + " for " + practiceName + ".";
  return "You're in " + hereName + ". The tour goes on in " + expectedName + ".";
}

}  // namespace vemble::tour
