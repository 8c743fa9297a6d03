#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/Geometry.h"
#include "input/HotkeyPie.h"
#include "input/core/PieKey.h"
#include "input/core/PieKeyMap.h"
#include "input/core/PieKind.h"
#include "platform/RunLoop.h"
#include "platform/Sync.h"

namespace vemble {

// The controller that runs one pie at a time, the hotkey manager's pie (HotkeyPie).
//
// For now this is its least behaviour: it knows which pie is open and where it was asked to open,
// draws nothing but keeps the timing of the first drawing (after `drawAfter`, or one main-queue
// turn later for the Cmd+Tab pie, never once a Cmd+Tab release was queued), follows the pointer's
// greatest travel, and closes on a release, a cancel or a pick by key. Without a drawn ring it has
// one page, no page arrow, no badge, nothing to reorder and no tip. The pie menu itself comes with
// its own subsystem.
//
// Main thread only, except `queueRelease`: the event-tap thread calls it while it holds the hotkey
// manager's lock, and it takes `releaseLock_` inside (always in that order).
class PieMenu final : public HotkeyPie {
 public:
  PieMenu();
  ~PieMenu() override;
  PieMenu(const PieMenu&) = delete;
  PieMenu& operator=(const PieMenu&) = delete;

  // The program's single instance, created on first use.
  static PieMenu& shared();

  void begin(PieKind kind, double drawAfter, std::optional<uint64_t> held, bool preselect,
             std::optional<ScreenPoint> at, bool switcher, bool shiftIsKey) override;
  void drawNow() override;
  void cancel() override;
  void finish(bool animated, bool retract, bool letGo) override;
  void release(bool shift, bool ctrl, bool opt, bool byKey) override;
  void modifiersChanged(bool shift, bool ctrl, bool opt) override;
  void key(PieKey key) override;
  void keyPressed(std::optional<PieCommand> command) override;
  void openApps() override;
  bool flipIfOnArrow(bool byKey, bool hovered) override;
  bool keyReleasePicks() override;
  bool pressKeptBadge(bool shift, bool ctrl, bool opt, bool held) override;
  bool pressKeptKey(PieCommand command, bool held) override;
  bool beginDrag(ScreenPoint at) override;
  bool endDrag() override;
  std::optional<std::string> tipKey() const override;
  void hideTip(bool animated) override;
  double travel() override;
  bool hasPie() const override { return kind_.has_value(); }
  void queueRelease() override;

  std::optional<PieKind> kind() const { return kind_; }
  bool drawn() const { return drawn_; }
  // Where the pie opened, screen space.
  ScreenPoint origin() const { return origin_; }

 private:
  void close();
  void draw(bool now);
  void show();
  bool releaseQueued();
  static void setPaged(bool paged);

  std::optional<PieKind> kind_;
  bool drawn_ = false, cmdTabSession_ = false, pendingWindow_ = false;
  int session_ = 0;
  ScreenPoint origin_;
  double maxTravel_ = 0;
  plat::Mutex releaseLock_{"PieMenu.releaseLock"};
  bool releaseQueued_ = false;  // guarded by releaseLock_
  std::shared_ptr<plat::WorkItem> drawWork_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vemble
