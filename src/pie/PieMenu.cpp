/*
 * Tracks a pie from opening to closing without building its content or a window: being drawn is
 * just a flag here. The begin call records the kind and origin, then draws at once or after a
 * delay, and show() sets the flag. The ending calls run through close(), which cancels waiting
 * work and clears the kind. The release flag sits behind a lock because another thread may set it,
 * and draw() checks it before showing. Calls that ask about picks, badges or drags answer false.
 */
#include "pie/PieMenu.h"

#include <algorithm>
#include <cmath>

#include "input/HotkeyManager.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "store/Engine.h"

namespace vemble {

PieMenu::PieMenu() = default;

PieMenu::~PieMenu() {
  *alive_ = false;
}

PieMenu& PieMenu::shared() {
  return plat::services().get<PieMenu>();
}

void PieMenu::begin(PieKind kind, double drawAfter, std::optional<uint64_t>, bool preselect,
                    std::optional<ScreenPoint> at, bool, bool) {
  if (kind_) close();
  if (!Engine::running()) return;
  kind_ = kind;
  cmdTabSession_ = preselect;
  {
    // A release left over from the previous pie would make draw() return early, so the flag is
    // cleared before drawing is scheduled.
    plat::LockGuard guard(releaseLock_);
    releaseQueued_ = false;
  }
  origin_ = at ? *at : plat::screens().mouseLocation();
  maxTravel_ = 0;
  ++session_;
  if (drawAfter > 0) {
    std::weak_ptr<bool> alive = alive_;
    drawWork_ = plat::mainLoop().postAfter(
        drawAfter,
        [this, alive] {
          if (!alive.expired()) draw(false);
        },
        "PieMenu.draw");
  } else {
    draw(false);
  }
}

void PieMenu::queueRelease() {
  plat::LockGuard guard(releaseLock_);
  releaseQueued_ = true;
}

bool PieMenu::releaseQueued() {
  plat::LockGuard guard(releaseLock_);
  return releaseQueued_;
}

void PieMenu::draw(bool now) {
  drawWork_.reset();
  if (releaseQueued() || !kind_) return;
  if (cmdTabSession_ && !now) {
    // One main-queue turn for the event tap to queue a quick Cmd+Tab release.
    pendingWindow_ = true;
    std::weak_ptr<bool> alive = alive_;
    plat::mainLoop().post(
        [this, alive, session = session_] {
          // begin() raises session_, so a turn posted for an earlier pie finds a different number
          // and does nothing. drawNow() and close() stop it by clearing pendingWindow_.
          if (alive.expired() || !pendingWindow_ || session != session_) return;
          pendingWindow_ = false;
          if (!releaseQueued()) show();
        },
        "PieMenu.pendingWindow");
    return;
  }
  show();
}

void PieMenu::show() {
  drawn_ = true;
  setPaged(false);  // no drawn ring: one page
}

void PieMenu::setPaged(bool paged) {
  HotkeyManager& hk = HotkeyManager::shared();
  plat::LockGuard guard(hk.lock);
  hk.paged = paged;
}

void PieMenu::drawNow() {
  if (pendingWindow_) {
    pendingWindow_ = false;
    show();
  } else if (drawWork_) {
    // The delayed work is cancelled before drawing by hand, otherwise it would draw a second time.
    drawWork_->cancel();
    draw(true);
  }
}

void PieMenu::close() {
  if (drawWork_) drawWork_->cancel();
  drawWork_.reset();
  pendingWindow_ = false;
  setPaged(false);
  drawn_ = false;
  kind_.reset();
}

void PieMenu::finish(bool, bool, bool) {
  close();
}

void PieMenu::cancel() {
  close();
}

void PieMenu::release(bool, bool, bool, bool) {
  close();
}

void PieMenu::modifiersChanged(bool, bool, bool) {}

void PieMenu::key(PieKey) {}

void PieMenu::keyPressed(std::optional<PieCommand>) {
  close();
}

void PieMenu::openApps() {}

bool PieMenu::flipIfOnArrow(bool, bool) {
  return false;
}

bool PieMenu::keyReleasePicks() {
  return false;
}

bool PieMenu::pressKeptBadge(bool, bool, bool, bool) {
  return false;
}

bool PieMenu::pressKeptKey(PieCommand, bool) {
  return false;
}

bool PieMenu::beginDrag(ScreenPoint) {
  return false;
}

bool PieMenu::endDrag() {
  return false;
}

std::optional<std::string> PieMenu::tipKey() const {
  return std::nullopt;
}

void PieMenu::hideTip(bool) {}

double PieMenu::travel() {
  ScreenPoint p = plat::screens().mouseLocation();
  // Keeps the farthest distance, not the current one: a pointer that goes 3 across and 4 down and
  // then returns still reports 5.
  maxTravel_ = std::max(maxTravel_, std::hypot(p.x - origin_.x, p.y - origin_.y));
  return maxTravel_;
}

}  // namespace vemble
