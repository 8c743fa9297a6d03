#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/Geometry.h"
#include "input/core/PieKey.h"
#include "input/core/PieKeyMap.h"
#include "input/core/PieKind.h"

namespace vemble {

// What the key state machine asks of a pie: the hotkey manager opens, drives and closes the pie
// through this and nothing else, so the pie behind it can change without the hotkeys noticing.
// The pie menu implements it; tests install a recording one (HotkeyManager::usePie).
//
// Main thread only, except `queueRelease` and `queueLetGo`. The pie tells the hotkey manager
// whether the drawn pie has pages through `HotkeyManager::setPaged` (which takes the manager's
// lock), never while holding its own release lock.
class HotkeyPie {
 public:
  virtual ~HotkeyPie() = default;

  // Opens a pie: closes an open one at once, then (only while the engine runs) opens `kind` at
  // `at` (screen space) or at the pointer; the first drawing waits `drawAfter` seconds. `held` are
  // the modifiers of the shortcut being held, `preselect` marks the Cmd+Tab app pie, `switcher` the
  // window switcher, `shiftIsKey` a shortcut whose own key is Shift.
  virtual void begin(PieKind kind, double drawAfter, std::optional<uint64_t> held, bool preselect,
                     std::optional<ScreenPoint> at, bool switcher, bool shiftIsKey) = 0;
  // Draws a pie that has not appeared yet, at once.
  virtual void drawNow() = 0;
  // Closes the pie without a pick.
  virtual void cancel() = 0;
  virtual void finish(bool animated, bool retract, bool letGo) = 0;
  // The held keys were let go (or the pie was clicked) with the pointer at `at` (screen space,
  // where it was when the key came up or the button was let go, not where it is now): picks what is
  // there, then closes.
  virtual void release(bool shift, bool ctrl, bool opt, bool byKey, ScreenPoint at) = 0;
  virtual void modifiersChanged(bool shift, bool ctrl, bool opt) = 0;
  virtual void key(PieKey key) = 0;
  // A command key acts on the hovered item and closes the pie; none is a plain pick.
  virtual void keyPressed(std::optional<PieCommand> command) = 0;
  virtual void openApps() = 0;

  // Whether the pointer at `at` (or the hover) is on a page arrow, which turns the page.
  virtual bool flipIfOnArrow(bool byKey, bool hovered, ScreenPoint at) = 0;
  // Whether letting the key go with the pointer at `at` picks what the keys pointed at.
  virtual bool keyReleasePicks(ScreenPoint at) = 0;
  // Whether a click at `at` pressed a badge (or the workspace pie's "+") that keeps the pie open.
  virtual bool pressKeptBadge(bool shift, bool ctrl, bool opt, bool held, ScreenPoint at) = 0;
  // Whether a delete-like key acted on the hovered item's badge and the pie stays open.
  virtual bool pressKeptKey(PieCommand command, bool held) = 0;
  // Starts a drag reorder when a drawn pie's content can be reordered; true when one started.
  virtual bool beginDrag(ScreenPoint at) = 0;
  // Ends a drag reorder with the button let go at `at`, where the item is dropped; true when a
  // drag was in progress.
  virtual bool endDrag(ScreenPoint at) = 0;
  // The tip the drawn pie shows (its key), and hiding its bubble.
  virtual std::optional<std::string> tipKey() const = 0;
  virtual void hideTip(bool animated) = 0;
  // The greatest distance of the pointer from the pie's centre since the opening, raised to the
  // distance of `at`, where the pointer was at the let-go.
  virtual double travel(ScreenPoint at) = 0;
  // Whether a pie is open (drawn or still waiting to be).
  virtual bool hasPie() const = 0;

  // A Cmd+Tab release is on its way to the main queue: a drawing still pending is skipped, so a
  // quick Cmd+Tab switches without showing the pie. [tap thread, inside the hotkey manager's lock;
  // takes the pie's release lock, always in that order]
  virtual void queueRelease() = 0;
  // A let-go is on its way to the main queue: until its decision begins (`letGoReached`, once for
  // each of these) the pointer tracker holds still, so the decision sees the hover and the travel
  // of the let-go's moment however late the main thread gets to it. [tap thread, or main for a
  // scripted let-go; inside the hotkey manager's lock; takes the pie's release lock]
  virtual void queueLetGo() = 0;
  virtual void letGoReached() = 0;
};

}  // namespace vemble
