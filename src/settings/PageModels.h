#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Uuid.h"
#include "platform/Forms.h"
#include "platform/Image.h"

namespace vemble {

// One row of the Workspaces page, read afresh from the workspace model.
struct WorkspaceRowModel {
  Uuid id;
  std::string name;
  int number = 0;  // place in the workspace list, from 1
  int64_t colorIndex = 0;
  std::vector<plat::Image> icons;  // the workspace's apps' icons, at most four
  int windows = 0;                 // live windows whose owner is not a pinned app
  bool isMain = false, isCurrent = false;

  // Icons and the Main flag take no part: a refresh in which only they changed keeps the rows.
  friend bool operator==(const WorkspaceRowModel& a, const WorkspaceRowModel& b) {
    return a.id == b.id && a.name == b.name && a.number == b.number &&
           a.colorIndex == b.colorIndex && a.windows == b.windows && a.isCurrent == b.isCurrent;
  }

  // One row per workspace, in list order.
  static std::vector<WorkspaceRowModel> all();
};

namespace PageModels {

// The finger counts the desktop's own horizontal swipe uses, from its three trackpad settings.
struct Fingers {
  int lower = 3, upper = 3;
  friend bool operator==(const Fingers&, const Fingers&) = default;
};
Fingers macFingers(bool threeFingerSwipe, bool fourFingerSwipe, bool threeFingerDrag);

// The reach slider's stop index for a reach in points: the first stop equal to it (infinity the
// last), else the stop of 400.
double reachStop(double reach);

// A slider row showing its value as a whole percentage ("%.0f%%" of value × 100).
std::string percentText(double value);
plat::FormNode percentSlider(const std::string& id, const std::string& label, double value,
                             double lower, double upper);
// The square icon cell of an application row; the placeholder tile when it has no icon.
plat::FormNode appIcon(const std::string& name, double size);

}  // namespace PageModels

}  // namespace vemble
