#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "base/Ids.h"
#include "base/Uuid.h"
#include "workspaces/core/AppRuleCore.h"

namespace vemble {

// What an application coming to the front means: a jump to the workspace of the window the user
// wants, or staying here (a window here raised, a new window opened here, focus kept here). Plain
// values in, plain values out; times are seconds of the media clock.
//
// Several facts cost an Accessibility call, take time or change state when read (the launch
// intent classifies a pending click, the closed-here test logs), so the decisions that need them
// are asked step by step: a decision names the fact it needs next, the caller reads it into the
// facts and asks again. A fact is read only where the decision needs it, in the same order.
namespace ActivationCore {

// Activations that follow a switch this closely are the switch's own.
inline constexpr double kJumpSuppression = 0.35;
// A choice in the system's application switcher counts this long.
inline constexpr double kSwitchChoiceFresh = 1.0;
// An application activated this recently chose its focused window itself.
inline constexpr double kJustActivated = 0.5;

// ---- Whether the front application is judged at all ----

enum class Skip {
  none,
  notStarted,
  switching,
  suppressed,
  noActiveWorkspace,
  noFrontApp,
  notRegular,
  noBundleID,
  ignored,
  pinned,
  openingHere,       // the application itself is opening a window here
  otherOpeningHere,  // another one is, and nothing the user did asked for this one
};

struct GateFacts {
  bool started = false;
  bool switching = false;
  double now = 0;
  double suppressJumpsUntil = 0;
  bool hasActiveWorkspace = false;
  bool hasFrontApp = false;
  bool regular = false;
  bool hasBundleID = false;
  bool ignored = false;
  bool pinned = false;
  Pid pid = 0;
  std::map<Pid, double> openingHereUntil;
  // The user's recorded intents: a click, the Return key, a switcher choice.
  bool clicked = false;
  double launchKeyAt = 0;
  bool switchChosen = false;
};

struct Gate {
  Skip skip = Skip::none;
  // The application's own open-here deadline has passed: the entry goes.
  bool dropOpening = false;
  // With otherOpeningHere: the process opening a window here.
  Pid openingPid = 0;
};

Gate gate(const GateFacts& f);

// ---- A choice in the system's application switcher ----

// A window of the registry as the switcher choice sees it.
struct Registered {
  WindowID id = 0;
  std::optional<Pid> pid;
  bool owned = false;       // it belongs to a workspace
  bool hasElement = false;  // the registry holds its element
};

struct SwitchCandidates {
  // The primed window of the application, taken as it is.
  std::optional<WindowID> primed;
  // Otherwise these, in the order of the focus history at the choice; the first one that is not
  // minimised is the target.
  std::vector<WindowID> unlessMinimised;
};

bool switchChoiceFresh(double now, double chosenAt);
SwitchCandidates switchCandidates(Pid pid, const std::optional<Registered>& primed,
                                  const std::vector<Registered>& mru);

// Reaching a window that belongs on screen or not.
enum class Move { none, focusMovedOnDisplay, switchWorkspace };
Move moveTo(bool here, bool perDisplay);

// ---- Asked for, or handed the front ----

struct Click {
  double at = 0;
  std::optional<bool> onDock;  // absent until classified
};

struct IntentFacts {
  double now = 0;
  Pid pid = 0;
  double launchKeyAt = 0;  // 0: none
  bool launchIntent = false;
  std::optional<Pid> dockClickPid;
  std::optional<Click> lastClick;
  double handoffAt = 0;
};

struct Intent {
  bool asked = false;   // the user asked for this application
  bool handed = false;  // it got the front because another one left it or was clicked in the Dock
};

Intent intent(const IntentFacts& f);

// ---- The steps of a judgement ----

enum class Step {
  // Facts the decision needs next.
  claimLate,
  claimNew,
  readShown,
  readCloseIntent,
  checkClosedHere,
  locate,  // the focused window's display, and the application's window focused before it
  listHere,
  readParkedIntent,  // the launch intent, used up by reading it
  pickHere,
  listWindows,
  // Outcomes.
  stop,
  followAppRule,
  showHereAndRefresh,
  refresh,
  focusMovedAndMainIsHere,
  mainIsHere,
  judgeElsewhere,  // the focused window lives in another workspace
  stayAfterClose,
  judgeFocusLeft,
  raiseInsteadOfParked,
  raiseInsteadOfHanded,
  jump,
  jumpOrOpenHere,
  keepFocusHere,
};

struct Decision {
  Step step = Step::stop;
  // With stop: why nothing is done.
  std::string_view why;
  // With jump and jumpOrOpenHere after a look at the application's windows: where to, and the
  // index of the listed window whose display the switch takes.
  std::optional<Uuid> workspace;
  std::optional<std::size_t> window;

  friend bool operator==(const Decision&, const Decision&) = default;
};

// The application's focused window, once registered: a new window is claimed, one here keeps the
// focus here.
struct FocusedFacts {
  bool owned = false;
  std::optional<bool> claimedLate;
  std::optional<AppRuleCore::Placement::Kind> placement;
  std::optional<bool> shown;
  bool here = false;
  bool perDisplay = false;
};

// Outcomes: followAppRule, showHereAndRefresh, refresh, focusMovedAndMainIsHere, mainIsHere,
// judgeElsewhere.
Decision focused(const FocusedFacts& f);

// The focused window lives in another workspace.
struct ElsewhereFacts {
  double now = 0;
  Pid pid = 0;
  bool handed = false;
  std::optional<bool> closeIntent;
  std::optional<bool> closedHere;
  bool located = false;
  Pid lastActivatedPid = 0;
  double lastActivatedAt = 0;
  // The application's window focused before this one, when the history has one: whether it is in
  // the active workspace.
  std::optional<bool> previousInActive;
  // How many of the application's windows are here.
  std::optional<std::size_t> hereCount;
  // The focused window is the application's main window that a switch parked away.
  bool parkedMain = false;
  std::optional<bool> parkedIntent;
  std::optional<bool> picked;
};

Decision elsewhere(const ElsewhereFacts& f);

// The application has no focused window that can be used.
struct Listed {
  std::optional<Uuid> owner;
  bool shown = false;  // read only for owned windows in per-display mode
};

struct UnfocusedFacts {
  bool axBlind = false;
  std::optional<Uuid> appOwner;  // the workspace of an application tracked as a whole
  Uuid active;
  bool perDisplay = false;
  std::set<Uuid> currentWorkspaces;  // per display
  bool finder = false;
  std::optional<std::vector<Listed>> windows;
  bool handed = false;
  std::optional<bool> closeIntent;
  std::optional<bool> closedHere;
};

// Outcomes: stop, keepFocusHere, jump (to appOwner, no display), stayAfterClose, jumpOrOpenHere
// (to the workspace of the first owned window; window names the first listed window there).
Decision unfocused(const UnfocusedFacts& f);

}  // namespace ActivationCore
}  // namespace vemble
