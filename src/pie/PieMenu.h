#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "input/core/PieKeyMap.h"
#include "pie/core/PieKey.h"
#include "pie/core/PieKind.h"
#include "platform/RunLoop.h"
#include "platform/Sync.h"

namespace vemble {

// The controller that runs one pie at a time.
//
// For now this is the pie's face for the hotkey manager and its least behaviour: it knows which pie
// is open and where it was asked to open, draws nothing but keeps the timing of the first drawing
// (after `drawAfter`, or one main-queue turn later for the Cmd+Tab pie, never once a Cmd+Tab
// release was queued), follows the pointer's greatest travel, and closes on a release, a cancel or
// a pick by key. Every request from outside is kept in order (`requests`), and the answers that
// need the drawn ring (page arrows, kept badges, reorders, tips) come from `answers`. The pie menu
// itself comes with its own subsystem.
//
// Main thread only, except `releaseQueued`: the event-tap thread sets it under `releaseLock` while
// it holds the hotkey manager's lock (always in that order).
class PieMenu {
 public:
  PieMenu();
  ~PieMenu();
  PieMenu(const PieMenu&) = delete;
  PieMenu& operator=(const PieMenu&) = delete;

  // The program's single instance, created on first use.
  static PieMenu& shared();

  // Opens a pie: closes an open one at once, then (only while the engine runs) opens `kind` at
  // `at` (screen space) or at the pointer; the first drawing waits `drawAfter` seconds. `held` are
  // the modifiers of the shortcut being held, `preselect` marks the Cmd+Tab app pie, `switcher` the
  // window switcher, `shiftIsKey` a shortcut whose own key is Shift.
  void begin(PieKind kind, double drawAfter, std::optional<uint64_t> held, bool preselect,
             std::optional<ScreenPoint> at, bool switcher, bool shiftIsKey);
  // Draws a pie that has not appeared yet, at once.
  void drawNow();
  // Closes the pie without a pick.
  void cancel();
  void finish(bool animated, bool retract, bool letGo);
  // The held keys were let go (or the pie was clicked): picks, then closes.
  void release(bool shift, bool ctrl, bool opt, bool byKey);
  void modifiersChanged(bool shift, bool ctrl, bool opt);
  void key(PieKey key);
  // A command key acts on the hovered item and closes the pie; none is a plain pick.
  void keyPressed(std::optional<PieCommand> command);
  void openApps();
  // Whether the pointer (or the hover) is on a page arrow, which turns the page.
  bool flipIfOnArrow(bool byKey, bool hovered);
  // Whether letting the key go picks what the keys pointed at.
  bool keyReleasePicks();
  // Whether a click pressed a badge (or the workspace pie's "+") that keeps the pie open.
  bool pressKeptBadge(bool shift, bool ctrl, bool opt, bool held);
  // Whether a delete-like key acted on the hovered item's badge and the pie stays open.
  bool pressKeptKey(PieCommand command, bool held);
  // Ends a drag reorder; true when an item was dropped.
  bool endDrag();
  // Starts a drag reorder when a drawn pie's content can be reordered.
  bool beginDrag(ScreenPoint at);
  // The tip the drawn pie shows (its key), and hiding its bubble.
  std::optional<std::string> tipKey() const;
  void hideTip(bool animated);
  // The greatest distance of the pointer from `origin` since the opening, raised to the pointer's
  // distance now.
  double travel();

  bool hasPie() const { return kind_.has_value(); }
  std::optional<PieKind> kind() const { return kind_; }
  bool drawn() const { return drawn_; }

  // A drag reorder is in progress; written by the hotkey manager.
  bool dragging = false;
  plat::Mutex releaseLock{"PieMenu.releaseLock"};
  bool releaseQueued = false;  // guarded by releaseLock
  ScreenPoint origin;
  double maxTravel = 0;

  // ---- Until the pie exists ----
  // What the drawn ring would answer.
  struct Answers {
    int pages = 1;
    bool onArrow = false, keyReleasePicks = false, keptBadge = false, keptKey = false;
    bool reorderable = false, reorderDropped = false;
    std::optional<std::string> tip;
  };
  Answers answers;
  // The requests it got, in order ("begin workspace drawAfter=0 …", "release …", "cancel", "key
  // next"), with "drawn" where a pie appeared.
  const std::vector<std::string>& requests() const { return requests_; }
  void clearRequests() { requests_.clear(); }

 private:
  void ask(std::string request) { requests_.push_back(std::move(request)); }
  void close();
  void draw(bool now);
  void show();
  void setPaged(bool paged);

  std::optional<PieKind> kind_;
  bool drawn_ = false, cmdTabSession_ = false, pendingWindow_ = false;
  int session_ = 0;
  std::shared_ptr<plat::WorkItem> drawWork_;
  std::vector<std::string> requests_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The kind as the requests write it: "workspace", "app", "window", "window(backward)".
std::string kindText(PieKind kind);

}  // namespace vemble
