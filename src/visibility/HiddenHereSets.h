#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/Uuid.h"

namespace vemble {

// Per workspace, the applications the user hid there, stored as "hiddenHereV1": workspace UUID
// text → its bundle identifiers sorted. Changing it writes nothing; `save` does. [main thread]
class HiddenHereSets {
 public:
  using Sets = std::map<Uuid, std::set<std::string>>;

  // What is stored; one wrong value reads as nothing stored.
  static HiddenHereSets load();

  bool contains(std::string_view bundleID, const Uuid& in) const;
  bool empty() const { return sets_.empty(); }
  const Sets& all() const { return sets_; }

  // Each is true when something changed.
  bool add(const Uuid& in, std::string bundleID);
  bool remove(std::string_view bundleID, const Uuid& in);
  bool removeEverywhere(std::string_view bundleID);
  bool dropWorkspace(const Uuid& workspace);
  bool keepWorkspaces(const std::set<Uuid>& existing);

  // Writes the sets; removes the key when none remains.
  void save() const;

 private:
  Sets sets_;
};

}  // namespace vemble
