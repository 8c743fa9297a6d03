/*
 * Turns plain values into the answers needed before an application is paused: which processes
 * belong to it, how much processor time they used lately, and the text of a reason to leave it
 * running. Samples live in a vector the caller owns; addSample() appends and trims, while
 * cpuPercent() and sampleSpan() read it and rely on times that do not decrease from front to back.
 * The name sets are built on first use and then shared.
 */
#include "freeze/core/FreezeCore.h"

#include <cstdarg>
#include <cstdio>

namespace vemble::FreezeCore {

void addSample(std::vector<Sample>& samples, double t, double cpu) {
  samples.push_back({t, cpu});
  // Measured from the new sample, which therefore stays itself. With t = 100, a sample at 55 is
  // kept and one at 54 is dropped.
  std::erase_if(samples, [t](const Sample& s) { return !atMost(t, s.t, sampleKeep); });
}

std::optional<double> cpuPercent(const std::vector<Sample>& samples) {
  if (samples.empty()) return std::nullopt;
  const Sample& newest = samples.back();
  const Sample* oldest = nullptr;
  // Running from the front, the first hit is the oldest sample in reach. With samples at 0, 10,
  // 20, 30 and 40 s, the one at 0 is 40 s back and skipped, and 10 is taken; 1.5 processor seconds
  // over those 30 s give 5 %.
  for (const Sample& s : samples)
    if (atMost(newest.t, s.t, cpuLookBack)) {
      oldest = &s;
      break;
    }
  if (!oldest) return std::nullopt;
  if (!atLeast(newest.t, oldest->t, cpuMinSpan)) return std::nullopt;
  double span = newest.t - oldest->t;
  double used = newest.cpu - oldest->cpu;
  // Several processes or cores can push the share above 100.
  return used > 0 ? used / span * 100 : 0.0;
}

double sampleSpan(const std::vector<Sample>& samples) {
  return samples.empty() ? 0 : samples.back().t - samples.front().t;
}

std::vector<Pid> tree(Pid pid, const std::unordered_map<Pid, std::vector<Pid>>& children,
                      const std::set<Pid>& excluding) {
  std::vector<Pid> out{pid};
  std::set<Pid> seen{pid};
  std::vector<Pid> stack{pid};
  while (!stack.empty()) {
    // The last child pushed is expanded first: with 1→{2, 3}, 2→{4} and 3→{5} the result is 1, 2,
    // 3, 5, 4. A parent still precedes its descendants, so walking the list backwards reaches
    // children before their parents.
    Pid p = stack.back();
    stack.pop_back();
    auto it = children.find(p);
    if (it == children.end()) continue;
    for (Pid child : it->second) {
      // The seen set also ends the walk if the table contains a loop.
      if (seen.contains(child) || excluding.contains(child)) continue;
      seen.insert(child);
      out.push_back(child);
      stack.push_back(child);
    }
  }
  return out;
}

std::string audioState(bool output, bool input) {
  if (output && input) return "playing and recording";
  if (output) return "playing";
  if (input) return "recording";
  return "";
}

const std::set<std::string, std::less<>>& terminals() {
  static const std::set<std::string, std::less<>> ids = {
      "com.apple.Terminal",   "com.googlecode.iterm2", "org.alacritty", "io.alacritty",
      "dev.warp.Warp-Stable", "dev.warp.Warp",         "co.zeit.hyper", "com.mitchellh.ghostty",
      "net.kovidgoyal.kitty", "com.github.wez.wezterm"};
  return ids;
}

const std::set<std::string, std::less<>>& idleShells() {
  static const std::set<std::string, std::less<>> names = {
      "login", "zsh", "-zsh", "bash", "-bash", "sh",  "-sh", "fish",
      "-fish", "nu",  "dash", "tcsh", "-tcsh", "ksh", "-ksh"};
  return names;
}

const std::set<std::string, std::less<>>& sleepAssertionTypes() {
  static const std::set<std::string, std::less<>> types = {
      "PreventUserIdleSystemSleep", "PreventSystemSleep", "NoIdleSleepAssertion",
      "PreventUserIdleDisplaySleep", "NoDisplaySleepAssertion"};
  return types;
}

bool isIdleInTerminal(std::string_view name) {
  return idleShells().contains(name) || name.starts_with("iTermServer");
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  // The measuring call uses up its argument list, so it gets a copy and the original serves the
  // real write.
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  va_end(args);
  return out;
}

std::string measuringText(double spanSeconds) {
  return format("measuring CPU (%.0fs of samples)", spanSeconds);
}

std::string cpuText(double percent) {
  return format("CPU %.1f%% over the last 30s", percent);
}

std::string audioText(std::string_view state, Pid pid) {
  return "audio " + std::string(state) + " (pid " + std::to_string(pid) + ")";
}

std::string runningText(std::string_view name, Pid pid) {
  return "running " + std::string(name) + " (pid " + std::to_string(pid) + ")";
}

std::optional<std::string> recentAssertion(const std::vector<Assertion>& assertions,
                                           const std::set<Pid>& pids, double nowWall) {
  for (const Assertion& a : assertions) {
    if (!pids.contains(a.pid) || !a.type || !sleepAssertionTypes().contains(*a.type)) continue;
    // Without a start time its age cannot be judged, so it counts as recent.
    if (!a.sinceWall) return *a.type + " assertion (start time unknown)";
    // An assertion exactly 600 s old no longer counts, and the search goes on to later ones.
    double age = nowWall - *a.sinceWall;
    if (age < assertionRecent)
      return format("%s assertion taken %.0fs ago (%s)", a.type->c_str(), age,
                    a.name.value_or("?").c_str());
  }
  return std::nullopt;
}

}  // namespace vemble::FreezeCore
