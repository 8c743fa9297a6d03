#pragma once

// The hotkey manager's state, by concern. Each group is owned by the manager and guarded by its
// lock as a whole; the decision code reads and writes them only inside the tap callback or behind
// one of the manager's named operations.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "input/core/KeyState.h"
#include "input/core/PieKeyMap.h"
#include "store/HotkeyConfig.h"
#include "store/Shortcut.h"

namespace vemble::hotkeys {

// The pointer in an open pie and what the drawn pie told about itself.
struct PointerState {
  bool swallowMouseUp = false;  // the press closed the pie's tip
  bool dragging = false;        // the left button went down in an open pie and is still down
  Point dragStart;
  bool dragMoved = false;        // the pointer moved 4 pt or more from dragStart since
  std::optional<Rect> tipClose;  // the tip's close box, window-server space
  bool paged = false;            // the open pie has more than one page
};

// The result of one recording.
struct Recorded {
  enum class Kind { shortcut, cancel, off };
  Kind kind = Kind::cancel;
  Shortcut shortcut;  // shortcut only
  static Recorded of(Shortcut s) { return {Kind::shortcut, s}; }
  friend bool operator==(const Recorded&, const Recorded&) = default;
};

// One key recording at a time, for the settings window or the tour.
struct RecorderState {
  std::function<void(const Recorded&)> recorder;  // set while a key is being recorded
  bool recordModifiersOnly = false;               // a modifier chord alone may be recorded
  bool recordAnyKey = false;                      // Delete keys are keys, not "off"
  uint64_t recordedMods = 0;                      // modifiers seen in the current chord
  bool recordKeyed = false;                       // a key or click came during the chord
};

// What the rest of the program tells the keys about the desktop.
struct DeskFacts {
  int workspaceCount = 1;      // bound of the numbered workspace keys (workspace manager)
  bool soloWorkspace = false;  // the active workspace holds one application (window tracker)
  bool onConsole = true;       // this login session owns the console
  bool enabled = true;         // hotkeys are on
  // Keyed shortcuts (virtual key code, flags) another program held when the tap last asked for
  // them (the window manager's own keys): they stay with that program.
  std::set<std::pair<int64_t, uint64_t>> taken;
};

}  // namespace vemble::hotkeys
