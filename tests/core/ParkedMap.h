#pragma once

#include <map>
#include <vector>

#include "visibility/core/RecoveryRecord.h"

namespace vemble::test {

// A map's records as the record's encoder and the batches read them, for the length of one call.
struct ParkedMap {
  explicit ParkedMap(const std::map<WindowID, RecoveryRecord::ParkedWindow>& parked) {
    for (const auto& [wid, record] : parked) {
      windows.push_back(wid);
      records.push_back(&record);
    }
  }
  operator RecoveryRecord::ParkedView() const { return {windows, records, records.size()}; }
  std::vector<WindowID> windows;
  std::vector<const RecoveryRecord::ParkedWindow*> records;
};

}  // namespace vemble::test
