#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "visibility/core/RecoveryRecord.h"

// What one application's move job does in a layout: which of its windows come back and to which
// frame, which leave and to which park point, and which records must be written before anything
// moves. Pure: built from the window states read beforehand, without asking anyone anything.
namespace vemble::BatchCore {

// One window's state as one Accessibility read answers it.
struct WindowState {
  std::optional<Rect> frame;  // absent when the position or the size cannot be read
  bool minimized = false;
  bool fullScreen = false;
  std::string title;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The states one read of an application's windows answered: sorted by window, one each.
using States = std::vector<std::pair<WindowID, WindowState>>;
// The window's state; null when it was not read.
const WindowState* stateOf(const States& states, WindowID wid);

struct Input {
  Pid pid = 0;
  std::string bundleID;
  std::vector<WindowID> windows;  // trackable, in plan order
  std::vector<WindowID> here;     // those that show in the target, in plan order
  std::vector<WindowID> extras;   // the application's other windows
  States states;                  // only the windows read successfully
  std::vector<Rect> displays;
  Rect visibleFrame;      // the main display's visible frame: where rescued windows go
  bool unhiding = false;  // the application is or will be unhidden: parked windows move again
};

struct Rescue {
  WindowID id = 0;
  Rect to;
  friend bool operator==(const Rescue&, const Rescue&) = default;
};

struct Batch {
  std::vector<std::pair<WindowID, Rect>> show;
  std::vector<WindowID> here;
  std::vector<std::pair<WindowID, Point>> park;
  // The main window is checked after the moves when the application has windows both here and
  // elsewhere; the here windows are its members.
  bool mainCheck = false;
  // Records to enter before anything moves, in the order made.
  std::vector<RecoveryRecord::ParkedWindow> records;
  // Windows left parked without a record, brought back to the centre.
  std::vector<Rescue> rescued;
  // Something is here: extra records of windows that are gone may be dropped.
  bool dropGoneExtras = false;
};

Batch build(const Input& in, RecoveryRecord::ParkedView parked);

// The times a window may be parked again after its application pulled it back: those of the
// last 2 s plus now, or absent when 5 re-parks happened in the last 2 s already.
std::optional<std::vector<double>> admitRepark(const std::vector<double>& times, double now);

}  // namespace vemble::BatchCore
