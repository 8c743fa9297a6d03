#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace vemble::tour {

// A workspace as the cards draw it: its name, 1-based position and palette colour (−1 is Main's
// grey).
struct TourChip {
  std::string name;
  int number = 0;
  long long colorIndex = 0;
  friend bool operator==(const TourChip&, const TourChip&) = default;
};

// What the step cards show. Only the tour writes it, on the main thread.
struct CoachModel {
  std::pair<int, int> progress{0, 8};  // (index among the applicable steps, their count − 1)
  std::set<std::string> pressed;       // key symbols held now
  int celebrate = 0;                   // raised each time a step is done
  std::optional<std::string> hint;
  bool keysOffer = false;
  bool keysAccess = false;
  bool keysRecording = false;
  std::optional<std::string> keysProblem;
  std::optional<std::string> keysNote;
  int keysVersion = 0;
  bool settingsOpen = false;
  bool waitedLong = false;
  bool granted = false;
  bool pieOpen = false;
  bool stepPieOpen = false;
  bool done = false;
  std::optional<std::string> correction;
  std::optional<std::string> goBackLabel;
  std::function<void()> goBackAction;
  int askPhase = 0;  // askHere: 0 make a fresh workspace, 1 open the practice program there
  std::string practiceName = "Work";
  std::optional<int> practiceNumber;
  std::optional<int> projectBNumber;
  std::string homeName = "Main";
  std::optional<TourChip> here;
  std::optional<TourChip> practiceChip;
  std::string appTarget = "Vemble Notes";
};

}  // namespace vemble::tour
