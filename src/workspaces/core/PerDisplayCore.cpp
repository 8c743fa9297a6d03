/*
 * Works out which workspace each display shows, over maps from display UUID to workspace, and
 * which display a frame lies on. filled and currentSet follow the same precedence: a display's own
 * entry, then the main display's, then the fallback. afterDelete redirects entries of a deleted
 * workspace, while restored drops entries of unknown ones. The functions keep no state and return
 * new values, so the caller has to store the result.
 */
#include "workspaces/core/PerDisplayCore.h"

namespace vemble::PerDisplayCore {

std::optional<std::string> display(const Rect& of, const std::vector<Display>& in) {
  std::optional<std::string> best;
  double bestArea = 0;
  for (const Display& d : in) {
    Rect overlap = of.intersection(d.bounds);
    if (overlap.isNull()) continue;
    double area = overlap.w * overlap.h;
    // The strict comparison keeps the earlier display on equal areas, and starting from 0 it also
    // rejects an overlap without area.
    if (area > bestArea) best = d.id, bestArea = area;
  }
  return best;
}

std::map<std::string, Uuid> filled(const std::map<std::string, Uuid>& current,
                                   const std::vector<std::string>& live,
                                   const std::optional<std::string>& main,
                                   const std::optional<Uuid>& fallback) {
  std::optional<Uuid> seed = fallback;
  // The main display's entry counts even when that display is not in the live list.
  if (main)
    if (auto it = current.find(*main); it != current.end()) seed = it->second;
  std::map<std::string, Uuid> out = current;
  if (!seed) return out;
  // Only missing displays take the seed; try_emplace leaves an existing entry as it is.
  for (const std::string& d : live) out.try_emplace(d, *seed);
  return out;
}

std::set<Uuid> currentSet(const std::vector<std::string>& live,
                          const std::map<std::string, Uuid>& currents,
                          const std::optional<std::string>& main,
                          const std::optional<Uuid>& fallback) {
  std::set<Uuid> out;
  if (live.empty()) {
    if (fallback) out.insert(*fallback);
    return out;
  }
  std::optional<Uuid> ofMain;
  if (main)
    if (auto it = currents.find(*main); it != currents.end()) ofMain = it->second;
  for (const std::string& d : live) {
    // Gives the workspaces filled would assign to these displays, without storing them; two
    // displays on one workspace add it once.
    if (auto it = currents.find(d); it != currents.end())
      out.insert(it->second);
    else if (ofMain)
      out.insert(*ofMain);
    else if (fallback)
      out.insert(*fallback);
  }
  return out;
}

std::map<std::string, Uuid> afterDelete(std::map<std::string, Uuid> map, const Uuid& deleted,
                                        const Uuid& back) {
  for (auto& [display, id] : map)
    if (id == deleted) id = back;
  return map;
}

std::map<std::string, Uuid> restored(const std::optional<std::map<std::string, Uuid>>& saved,
                                     const std::set<Uuid>& workspaces) {
  std::map<std::string, Uuid> out;
  if (!saved) return out;
  for (const auto& [display, id] : *saved)
    if (workspaces.contains(id)) out.emplace(display, id);
  return out;
}

}  // namespace vemble::PerDisplayCore
