#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Ids.h"

namespace vemble {

// The pure decisions of pausing hidden applications: processor samples and the share derived
// from them, the process tree of an application, and the texts of the busy checks. Plain values
// in, plain values out.
namespace FreezeCore {

// Seconds of samples kept behind the newest one, and the span the share is judged over.
inline constexpr double sampleKeep = 45;
inline constexpr double cpuLookBack = 32;
inline constexpr double cpuMinSpan = 25;
inline constexpr double cpuBusyPercent = 3;
inline constexpr double assertionRecent = 600;
// Times are seconds of a clock kept in nanoseconds: two instants a whole number of seconds apart
// may differ from it in the last bits. Comparisons of spans allow that much.
inline constexpr double timeSlack = 1e-6;
// a − b ≥ span, and a − b ≤ span, up to timeSlack.
inline bool atLeast(double a, double b, double span) {
  return a - b >= span - timeSlack;
}
inline bool atMost(double a, double b, double span) {
  return a - b <= span + timeSlack;
}

// One processor sample of an application's process tree: media-clock seconds, processor seconds.
struct Sample {
  double t = 0, cpu = 0;
  friend bool operator==(const Sample&, const Sample&) = default;
};

// Appends (t, cpu) and drops every pair more than 45 s older than it.
void addSample(std::vector<Sample>& samples, double t, double cpu);
// The processor share in percent over the oldest pair at most 32 s behind the newest; none while
// that span is under 25 s. A falling sum (a child ended) gives 0.
std::optional<double> cpuPercent(const std::vector<Sample>& samples);
// Seconds between the oldest and the newest sample; 0 without samples.
double sampleSpan(const std::vector<Sample>& samples);

// The pid first, then its descendants depth first in `children` order, skipping excluded pids
// and everything below them; each pid once. The root is kept even when it is excluded.
std::vector<Pid> tree(Pid pid, const std::unordered_map<Pid, std::vector<Pid>>& children,
                      const std::set<Pid>& excluding);

// "playing", "recording", "playing and recording", or "" for neither.
std::string audioState(bool output, bool input);

// The terminals whose child processes are checked, the shell names that count as idle there, and
// the kinds of request that keep the machine awake.
const std::set<std::string, std::less<>>& terminals();
const std::set<std::string, std::less<>>& idleShells();
const std::set<std::string, std::less<>>& sleepAssertionTypes();
// Whether a process with this name inside a terminal leaves the terminal idle.
bool isIdleInTerminal(std::string_view name);

// The busy texts.
std::string measuringText(double spanSeconds);
std::string cpuText(double percent);
std::string audioText(std::string_view state, Pid pid);
std::string runningText(std::string_view name, Pid pid);
// A request of one process to keep the machine awake.
struct Assertion {
  Pid pid = 0;
  std::optional<std::string> type;
  std::optional<double> sinceWall;
  std::optional<std::string> name;
};
// The first request of a process in `pids` whose type keeps the machine awake and that is recent
// at `nowWall` (or has no start time), as its reason text; none otherwise.
std::optional<std::string> recentAssertion(const std::vector<Assertion>& assertions,
                                           const std::set<Pid>& pids, double nowWall);

// printf-style formatting of one text.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace FreezeCore
}  // namespace vemble
