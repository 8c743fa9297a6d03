#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Value.h"

// The pure part of the reset: which settings survive it.
namespace vemble::ResetCore {

// The keys a reset keeps: the parked-window recovery record, the record of stopped processes and
// the browser chosen for link routing.
const std::set<std::string>& keptKeys();

// The user-defaults operations the erase needs.
struct Defaults {
  virtual ~Defaults() = default;
  // None when the domain does not exist.
  virtual std::optional<Dict> persistentDomain(std::string_view domain) const = 0;
  virtual void removePersistentDomain(std::string_view domain) = 0;
  virtual void set(std::string_view key, Value value) = 0;
};

// Removes the whole domain and writes the kept keys back with their old values; answers the keys
// kept, sorted. A kept key that was not stored is not created.
std::vector<std::string> erase(Defaults& defaults, std::string_view domain);

}  // namespace vemble::ResetCore
