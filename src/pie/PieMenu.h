#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Lifetime.h"
#include "input/HotkeyPie.h"
#include "input/core/PieKey.h"
#include "input/core/PieKeyMap.h"
#include "input/core/PieKind.h"
#include "pie/PieWindow.h"
#include "pie/SlotBook.h"
#include "pie/core/PieGeometry.h"
#include "pie/core/PieModel.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/Sync.h"
#include "platform/ThreadSafety.h"
#include "platform/Types.h"

namespace vemble {

// The controller that runs one pie at a time, the hotkey manager's pie (HotkeyPie): it builds the
// content through the pie builders, orders it with the slot book, pages it, draws a PieWindow,
// follows the pointer at 120 Hz, acts on releases, clicks and keys, turns pages, reloads the
// content in place and closes. Its members are spread over files by concern:
//   PieOpen.cpp     opening, ordering and paging, drawing, the tracker, the rest gate, closing
//   PiePicks.cpp    release, clicks, badge buttons, deleting with its confirmation, drag end
//   PieKeys.cpp     keys on the open pie: stepping, select, item commands, open apps, reject
//   PieReload.cpp   page turns, the spring, reloads, expected results, pruned windows
//
// Main thread only, except `queueRelease` and `queueLetGo`: the event-tap thread calls them while
// it holds the hotkey manager's lock, and they take `releaseLock_` inside (always in that order).
class PieMenu final : public HotkeyPie {
 public:
  PieMenu();
  ~PieMenu() override;
  PieMenu(const PieMenu&) = delete;
  PieMenu& operator=(const PieMenu&) = delete;

  // The program's single instance, created on first use.
  static PieMenu& shared();

  // ---- HotkeyPie ----
  void begin(PieKind kind, double drawAfter, std::optional<uint64_t> held, bool preselect,
             std::optional<ScreenPoint> at, bool switcher, bool shiftIsKey) override;
  void drawNow() override;
  void cancel() override;
  void finish(bool animated, bool retract, bool letGo) override;
  void release(bool shift, bool ctrl, bool opt, bool byKey, ScreenPoint at) override;
  void modifiersChanged(bool shift, bool ctrl, bool opt) override;
  void key(PieKey key) override;
  void keyPressed(std::optional<PieCommand> command) override;
  void openApps() override;
  bool flipIfOnArrow(bool byKey, bool hovered, ScreenPoint at) override;
  bool keyReleasePicks(ScreenPoint at) override;
  bool pressKeptBadge(bool shift, bool ctrl, bool opt, bool held, ScreenPoint at) override;
  bool pressKeptKey(PieCommand command, bool held) override;
  bool beginDrag(ScreenPoint at) override;
  bool endDrag(ScreenPoint at) override;
  std::optional<std::string> tipKey() const override;
  void hideTip(bool animated) override;
  double travel(ScreenPoint at) override;
  bool hasPie() const override { return kind_.has_value(); }
  void queueRelease() VEMBLE_EXCLUDES(releaseLock_) override;
  void queueLetGo() VEMBLE_EXCLUDES(releaseLock_) override;
  void letGoReached() VEMBLE_EXCLUDES(releaseLock_) override;

  // ---- Read by the tour, the URL scheme and tests ----
  std::optional<PieKind> kind() const { return kind_; }
  bool drawn() const { return window_ != nullptr; }
  PieWindow* window() { return window_.get(); }
  // Where the pie was asked to open, screen space.
  ScreenPoint origin() const { return origin_; }
  // The key of the hovered slot of the drawn pie.
  std::optional<std::string> hoveredKey() const;
  int page() const { return page_; }
  int pageCount() const;
  const std::vector<PieItem>& ring() const { return ring_; }
  const std::vector<PieItem>& slots() const { return slots_; }
  const std::optional<PieContent>& content() const { return content_; }
  PieAction action() const { return action_; }
  bool dragging() const { return dragging_; }
  SlotBook& book() { return book_; }
  // The label shown in the centre from the second page on.
  std::optional<PieText> pageLabel() const;
  // Refuses an action: the system beep and a sideways shake of the pie.
  void reject();

  // ---- Refreshing the drawn pie ----
  void flip(int step);
  void armSpring();
  void reload(PieKind kind);
  void redraw(bool glide);
  void reloadSoon(double after);
  void showAtOnce(const PieItem& item, bool leaves, bool flipsDim, double grace);
  PieContent withExpected(const PieContent& content);
  void checkGhosts(PieKind kind, int session, bool changed);
  // The look of items: equal for items that differ only in their texts.
  static std::string look(const std::vector<PieItem>& items, const PieContent* content);

  // One beat of the 120 Hz pointer tracker (public for the benchmark).
  void tick();

  struct Expected {
    bool leaves = false, dimmed = false;
    double until = 0;
  };

 private:
  // Opening and drawing (PieOpen.cpp).
  PieContent build(PieKind kind);
  void assign(const PieContent& content);
  void layoutPage();
  void showPage(const std::string& key);
  std::optional<int> slotIndex(int ringIndex) const;
  std::unique_ptr<PieWindow> makeWindow(bool animated, bool retractable,
                                        std::optional<PieMorph::Snapshot> glideFrom = {});
  void draw(bool now);
  void show(std::unique_ptr<PieWindow> window);
  bool resting(ScreenPoint p);
  std::vector<std::string> recentOrder() const;
  void updateNextHint();
  bool releaseQueued() VEMBLE_EXCLUDES(releaseLock_);
  bool letGoQueued() VEMBLE_EXCLUDES(releaseLock_);
  static void setPaged(bool paged);
  static ScreenPoint pointer();
  double scale() const;
  // Main-queue work that runs only while the controller lives.
  template <class F>
  void later(double seconds, F&& work, std::string_view what) {
    std::weak_ptr<bool> alive = alive_;
    auto run = [alive, work = std::forward<F>(work)]() mutable {
      if (!alive.expired()) work();
    };
    if (seconds <= 0)
      plat::mainLoop().post(std::move(run), what);
    else
      plat::mainLoop().postAfter(seconds, std::move(run), what);
  }

  // Picks (PiePicks.cpp).
  PieAction actionFrom(bool shift, bool ctrl) const;
  // The pie was pushed aside to fit on the screen and the pointer, now at `at`, has not moved yet.
  bool pushedOnScreenUnmoved(ScreenPoint at);
  bool pressKept(BadgeButton button, const PieItem& item, bool opt, bool held);
  void pressBadgeKey(BadgeButton button, const PieItem& item);
  void deleteItem(const PieItem& item, bool closeWindows, bool ask);
  bool confirmDelete(const std::string& name, int closing);
  bool confirm(const std::string& message, const std::string& info, const std::string& button);
  void restAfterAction(const std::optional<std::string>& stays);
  void postSelect(const std::string& key, PieAction action);

  // Keys (PieKeys.cpp).
  bool stepRecent(int step);
  void stepAcrossPages(int step, std::optional<int> start);

  std::optional<PieKind> kind_;
  std::optional<PieContent> content_;
  std::vector<PieItem> slots_;
  std::vector<double> angles_;
  std::vector<PieItem> ring_;
  std::vector<PieItem> gapItems_;
  int page_ = 0;
  int wedges_ = 0;
  std::shared_ptr<plat::WorkItem> springWork_;
  bool springSpent_ = false;
  ScreenPoint origin_;
  double maxTravel_ = 0;
  PieAction action_ = PieAction::plain;
  bool staleShift_ = false;
  std::optional<std::pair<PieAction, double>> droppedAction_;
  bool staleCtrl_ = false;
  bool closing_ = false;
  std::shared_ptr<plat::WorkItem> drawWork_;
  std::unique_ptr<PieWindow> window_;
  std::unique_ptr<PieWindow> closingWindow_;
  plat::Token tracker_;
  std::optional<std::string> keyHovered_;
  std::optional<std::string> keyActedOn_;
  std::vector<plat::Token> appWatch_;
  plat::Token hereWatch_;
  SlotBook book_;
  bool dragging_ = false;
  int session_ = 0;
  double openedAt_ = 0;
  bool cmdTabSession_ = false;
  bool windowSwitcher_ = false;
  plat::Mutex releaseLock_{"PieMenu.releaseLock"};
  bool releaseQueued_ VEMBLE_GUARDED_BY(releaseLock_) = false;
  int letGosQueued_ VEMBLE_GUARDED_BY(releaseLock_) = 0;
  std::unique_ptr<PieWindow> pendingWindow_;
  std::optional<ScreenPoint> deleteRest_;
  std::optional<int> restOn_;
  std::map<std::string, Expected> expected_;
  plat::Token workspaceWatch_;

  // The tracker's own state.
  ScreenPoint lastSeen_, keyAnchor_;
  double lastOverlayCheck_ = 0;
  bool overlay_ = false;

  Lifetime alive_;
};

}  // namespace vemble
