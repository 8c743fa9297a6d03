#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "workspaces/core/WindowPrint.h"

namespace vemble {

// Pairs saved windows with live ones. Plain values in, plain values out.
namespace SessionMatch {

// Why a pair was made. Raw values as stored and logged.
enum class Rule : int { title = 1, frame = 2, onlyOne = 3, size = 4 };
inline constexpr std::array<Rule, 4> allRules = {Rule::title, Rule::frame, Rule::onlyOne,
                                                 Rule::size};
std::optional<Rule> rule(int raw);
// "title", "frame", "only one", "size".
std::string_view name(Rule rule);

struct Pair {
  int saved = 0;  // index into the saved list
  int live = 0;   // index into the live list
  Rule rule = Rule::title;
  friend bool operator==(const Pair&, const Pair&) = default;
};

// One-to-one pairing in four passes: equal non-empty titles, frames within 8 points, a size unique
// both ways, then the only free window of an application on each side. Pairs in the order made.
std::vector<Pair> match(const std::vector<WindowPrint>& saved,
                        const std::vector<WindowPrint>& live);

struct SavedTitle {
  std::optional<WindowID> id;  // the number when saved; absent when none was recorded
  std::string title;
};
struct LiveTitle {
  WindowID id = 0;
  std::string title;
};
// Pairing by creation order (window numbers grow as windows open), checked by unique titles:
// saved index → live index, or absent when the pairing does not hold.
std::optional<std::map<int, int>> orderPairs(const std::vector<SavedTitle>& saved,
                                             const std::vector<LiveTitle>& live);

struct SavedPrint {
  std::optional<WindowID> id;
  WindowPrint print;
};
// A relaunched application's windows against its quit record: the creation order when it holds,
// else match's pairs (possibly few or none). Absent unless both sides hold the same number, ≥ 2.
std::optional<std::map<int, int>> restorePairs(const std::vector<SavedPrint>& saved,
                                               const std::vector<PrintedWindow>& live);

// Whether a live window that carries a saved window's number is still that window. A number can
// be given to a new window while the program is not running, so the number alone proves nothing:
// the window must belong to the saved application and, when the save knew its process, to that
// same process. Nothing saved to compare (a record of an older build) keeps the number's word;
// a live window whose owner cannot be told is a new one.
bool sameOwner(const std::optional<WindowOwner>& saved, const std::optional<WindowOwner>& live);

// Of an application's close times, the indices of its last burst of closes: every close in the
// last 0.1 s, plus the newest earlier close within `keep` and the closes before it with gaps under
// 4 s. Earlier ones ascending, then the recent ones ascending.
std::vector<int> quitBurst(const std::vector<double>& times, double now, double keep);

}  // namespace SessionMatch

}  // namespace vemble
