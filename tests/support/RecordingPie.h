#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/HotkeyPie.h"
#include "platform/RunLoop.h"
#include "platform/Sync.h"

namespace vemble::test {

// A pie for the hotkeys' tests: it keeps every request in order and answers as a drawn ring would
// when the test says so (`answers`). Like the least pie it draws nothing but keeps the timing of
// the first drawing (after `drawAfter`, or one main-queue turn later for the Cmd+Tab pie, never
// once a Cmd+Tab release was queued), tells the hotkeys whether it has pages when it appears and
// closes on a release, a cancel or a pick by key.
//
// One per simulated world (`shared`); `install` puts it in the hotkey manager's hands.
class RecordingPie final : public HotkeyPie {
 public:
  RecordingPie() = default;
  ~RecordingPie() override;
  RecordingPie(const RecordingPie&) = delete;
  RecordingPie& operator=(const RecordingPie&) = delete;

  static RecordingPie& shared();
  // The world's recording pie, made the one the hotkey manager drives.
  static RecordingPie& install();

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
  std::optional<PieKind> kind() const { return kind_; }
  bool drawn() const { return drawn_; }
  // Where the last release was told the pointer was (screen space), none before one.
  std::optional<ScreenPoint> releasedAt() const { return releasedAt_; }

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
  void queueRelease() override;
  void queueLetGo() override;
  void letGoReached() override;
  // Let-gos queued whose decision has not begun yet.
  int letGosQueued();

 private:
  void ask(std::string request) { requests_.push_back(std::move(request)); }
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
  std::optional<ScreenPoint> releasedAt_;
  // Named as the pie menu's, so the simulated scheduler checks the same lock order.
  plat::Mutex releaseLock_{"PieMenu.releaseLock"};
  bool releaseQueued_ = false;  // guarded by releaseLock_
  int letGosQueued_ = 0;        // guarded by releaseLock_
  std::shared_ptr<plat::WorkItem> drawWork_;
  std::vector<std::string> requests_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vemble::test
