#pragma once

// The write-ahead rule of the program, checked by the simulated desktop at the instant of every
// effect it covers: a window the program moves into the park zone is already listed in
// "recoveryStateV2", an application the program hides is already listed there, and a process the
// program stops is already listed in "frozenV1". A crash at any instant then loses nothing.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "platform/Types.h"

namespace vemble::plat::sim {

class SimDefaults;
class DisplayLayout;
class WindowStack;

struct WriteAheadChecks {
  bool parks = true;
  bool stops = true;
  // Off for a test whose program hides on the user's behalf, unrecorded on purpose.
  bool hides = true;
};

class WriteAhead {
 public:
  WriteAhead(const SimDefaults& defaults, const DisplayLayout& layout, const WindowStack& windows)
      : defaults_(defaults), layout_(layout), windows_(windows) {}

  WriteAheadChecks checks;

  // What is broken, or an empty text. `moved`: a window the program has just moved.
  std::string afterMove(WindowID moved) const;
  // Journal arguments of "signal send" ("SIGSTOP pid 501") and of "apps hide" ("pid=501").
  std::string beforeSignal(const std::string& args) const;
  std::string beforeHide(const std::string& args) const;

  // The park zone as the program draws it: no more than 3 × 3 pt on any display, and a vertical
  // edge within 2 pt of the line 1 pt inside a display's left or right edge.
  bool inParkZone(const Rect& frame) const;

 private:
  // The numbers a stored record lists, decoded once per write of the record rather than at every
  // check (a switch checks as many times as it moves windows).
  struct Listed {
    std::optional<uint64_t> version;  // of the decoded value, none: not decoded
    std::set<double> windows, pids;   // JSON numbers, compared as the JSON reader compares them
  };
  // Whether `key` changed since `cache` was decoded; a stale cache is emptied for decoding.
  bool stale(const char* key, Listed& cache) const;
  const Listed& recoveryRecord() const;
  const Listed& frozenRecord() const;

  const SimDefaults& defaults_;
  const DisplayLayout& layout_;
  const WindowStack& windows_;
  mutable Listed recovery_, frozen_;
};

}  // namespace vemble::plat::sim
