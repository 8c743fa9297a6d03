#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Uuid.h"

// The pure decisions about app rules: where a new window of a ruled application goes, what the
// app pie's keep key does, and which ruled applications the app pie draws faded.
namespace vemble::AppRuleCore {

// Where a new window of an application goes.
struct Placement {
  enum class Kind { quiet, jump, normal };
  Kind kind = Kind::normal;
  Uuid workspace;  // quiet and jump only

  // Joins that workspace; nothing switches.
  static Placement quiet(const Uuid& w) { return {Kind::quiet, w}; }
  // Joins that workspace, and the desktop follows when it is not on screen.
  static Placement jump(const Uuid& w) { return {Kind::jump, w}; }
  // No rule applies: the window joins the workspace claimWorkspace answers.
  static Placement normal() { return {Kind::normal, {}}; }

  friend bool operator==(const Placement& a, const Placement& b) {
    return a.kind == b.kind && (a.kind == Kind::normal || a.workspace == b.workspace);
  }
};

// What the window tracker knows when a new window of an application appears.
struct NewWindow {
  bool pinned = false;
  // The session restore awaits this application's windows and it launched at most 60 s ago.
  bool awaitedAfterLaunch = false;
  std::optional<Uuid> rule;          // the application's rule, when it has one
  bool ruleWorkspaceExists = false;  // a workspace has the rule's identifier
  bool frontmost = false;            // the application is the frontmost one
  bool trackerStarted = false;
  bool switching = false;  // a switch or re-layout is running
};
Placement placement(const NewWindow& w);

// The answer of the keep key.
enum class Keep { setRule, clearRule, refuse };
// Pinned → refuse; a rule naming the active workspace → clearRule; otherwise setRule.
Keep keep(const std::optional<Uuid>& rule, const Uuid& active, bool pinned);

// The ruled applications that would open in the workspace but are not running, not shown and not
// pinned: sorted by plain string order, each once.
std::vector<std::string> fadedApps(std::vector<std::string> ruleApps,
                                   const std::set<std::string>& running,
                                   const std::set<std::string>& shown,
                                   const std::set<std::string>& pinned);

}  // namespace vemble::AppRuleCore
