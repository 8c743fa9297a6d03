#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"

// What a switch decides before anything moves: which applications it manages, which it waits
// for, which of the user's hides it remembers and redoes, which applications show, are put away
// or are left to themselves, and which of their windows may move now or follow late. Pure: every
// fact about the applications, windows and displays is read beforehand.
namespace vemble::LayoutCore {

// ---- Which applications a switch manages ----

struct RunningApp {
  Pid pid = 0;
  std::optional<std::string_view> bundleID;  // the caller's text, read during the call
  bool regular = true;                       // an ordinary application with a Dock icon and menus
  bool terminated = false;
  bool frozen = false;
};

// The pids of the running applications that a switch lays out, in the order given: ordinary,
// alive, not frozen, with a bundle identifier that is not ignored.
std::vector<Pid> managed(const std::vector<RunningApp>& running,
                         const std::set<std::string>& ignored);

// ---- The plan of a switch ----

// One application with a plan, as read before the decision.
struct App {
  Pid pid = 0;
  std::vector<WindowID> windows;  // trackable, in plan order
  std::vector<WindowID> extras;   // its other windows
  bool axBlind = false;           // managed whole, by bundle identifier
  bool pinned = false;
  bool hiddenNow = false;  // hidden at the moment
  bool ours = false;       // hidden or being unhidden by window visibility
  bool here = false;       // shows in the target workspace
  bool showsHere = false;  // as the user's hides see it
};

struct Input {
  std::vector<App> apps;        // in plan order
  std::set<Pid> slow;           // applications whose window list did not come in time
  bool leaving = false;         // another workspace is left for the target
  bool perDisplay = false;      // every display shows its own workspace
  std::set<Pid> userHidTarget;  // the user's hides remembered for the target
  bool reparkAll = false;       // every window moves again, even one already parked
  // Sorted by window, one entry each: a switch builds them afresh over every window.
  std::vector<WindowID> parked;                     // windows with a park record
  std::vector<std::pair<WindowID, Rect>> onScreen;  // bounds of the windows on screen
  std::vector<Rect> displays;
};

// A change to the applications window visibility counts as its own hides, in order.
struct LedgerStep {
  Pid pid = 0;
  bool takeOver = false;  // true: now a hide of ours; false: neither hidden nor unhidden by us
  friend bool operator==(const LedgerStep&, const LedgerStep&) = default;
};

// The windows of one application that may move in this switch.
struct Moves {
  size_t app = 0;  // index into Input::apps
  std::vector<WindowID> windows;
  std::vector<WindowID> extras;
  friend bool operator==(const Moves&, const Moves&) = default;
};

enum class Group { showing, putAway, other };

struct Plan {
  // The user's hides in the workspace left, to remember for it; absent when none is left.
  std::optional<std::set<Pid>> userHidLeft;
  std::vector<LedgerStep> ledger;
  std::vector<Pid> rehide;              // the user's hides of the target, redone after the switch
  std::vector<Group> groups;            // per application
  std::set<Pid> forced;                 // every window of it moves again
  std::vector<Moves> now;               // moved within the switch, showing ones first
  std::vector<Moves> late;              // of slow applications, moved when they answer
  std::set<WindowID> slowShown;         // windows of slow applications that come back
  std::vector<size_t> focusCandidates;  // applications focus may go to
};

Plan decide(const Input& in);

}  // namespace vemble::LayoutCore
