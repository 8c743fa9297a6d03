#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Uuid.h"

// The pure rules of per-display switching. Displays are named by their UUID text.
namespace vemble::PerDisplayCore {

struct Display {
  std::string id;
  Rect bounds;  // window-server space
  friend bool operator==(const Display& a, const Display& b) {
    return a.id == b.id && a.bounds.standardized() == b.bounds.standardized();
  }
};

// The display that holds the largest part of the frame (the earlier one on equal areas); none
// when no display holds a positive area of it.
std::optional<std::string> display(const Rect& of, const std::vector<Display>& in);

// Every live display without an entry gets the main display's workspace, else `fallback`;
// entries of displays that are gone stay.
std::map<std::string, Uuid> filled(const std::map<std::string, Uuid>& current,
                                   const std::vector<std::string>& live,
                                   const std::optional<std::string>& main,
                                   const std::optional<Uuid>& fallback);

// The workspaces the live displays show; {fallback} when no display is live.
std::set<Uuid> currentSet(const std::vector<std::string>& live,
                          const std::map<std::string, Uuid>& currents,
                          const std::optional<std::string>& main,
                          const std::optional<Uuid>& fallback);

// Displays that showed the deleted workspace show `back`.
std::map<std::string, Uuid> afterDelete(std::map<std::string, Uuid> map, const Uuid& deleted,
                                        const Uuid& back);

// The saved map without the entries of workspaces that no longer exist.
std::map<std::string, Uuid> restored(const std::optional<std::map<std::string, Uuid>>& saved,
                                     const std::set<Uuid>& workspaces);

}  // namespace vemble::PerDisplayCore
