/*
 * Writes the hotkeys' requests down as text and imitates the life of a pie without drawing one.
 * begin() opens a session and leads to draw(), at once or by a timer; draw() leads to show(), for
 * a Cmd+Tab session one loop turn later. close() ends the session from whichever stage it has
 * reached, and kind_ holds a value just while one is open. The queue flags sit behind a lock,
 * apart from the rest of the state, and a queued release holds back a drawing still to come.
 */
#include "support/RecordingPie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "input/HotkeyManager.h"
#include "pie/core/PieModel.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "store/Engine.h"

namespace vemble::test {

namespace {

std::string flag(const char* name, bool on) {
  return std::string(name) + "=" + (on ? "1" : "0");
}

// The kind as the requests write it: "workspace", "app", "window", "window(backward)".
std::string kindText(PieKind kind) {
  switch (kind.kind) {
    case PieKind::Case::workspace:
      return "workspace";
    case PieKind::Case::app:
      return "app";
    case PieKind::Case::window:
      return kind.backward ? "window(backward)" : "window";
  }
  return "?";
}

std::string number(double v) {
  // "%g" keeps the text short: 0.25 stays "0.25" and 2.0 becomes "2".
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

}  // namespace

RecordingPie::~RecordingPie() {
  *alive_ = false;
}

RecordingPie& RecordingPie::shared() {
  return plat::services().get<RecordingPie>();
}

RecordingPie& RecordingPie::install() {
  // Made before the hotkey manager, so it outlives the manager's use of it.
  RecordingPie& pie = shared();
  HotkeyManager::shared().usePie(pie);
  return pie;
}

void RecordingPie::begin(PieKind kind, double drawAfter, std::optional<uint64_t> held,
                         bool preselect, std::optional<ScreenPoint> at, bool switcher,
                         bool shiftIsKey) {
  char heldText[24] = "none";
  if (held)
    std::snprintf(heldText, sizeof heldText, "0x%llx", static_cast<unsigned long long>(*held));
  ask("begin " + kindText(kind) + " drawAfter=" + number(drawAfter) + " held=" + heldText + " " +
      flag("preselect", preselect) +
      " at=" + (at ? number(at->x) + "," + number(at->y) : "pointer") + " " +
      flag("switcher", switcher) + " " + flag("shiftIsKey", shiftIsKey));
  // The request is already recorded here, and an older session ends even if the engine is not
  // running. In that case no new session opens.
  if (kind_) close();
  if (!Engine::running()) return;
  kind_ = kind;
  cmdTabSession_ = preselect;
  {
    plat::LockGuard guard(releaseLock_);
    // A release left over from the last session would make draw() return without showing this pie.
    releaseQueued_ = false;
  }
  origin_ = at ? *at : plat::screens().mouseLocation();
  maxTravel_ = 0;
  // Tells this session's posted callback apart from one still waiting from an earlier session.
  ++session_;
  if (drawAfter > 0) {
    std::weak_ptr<bool> alive = alive_;
    drawWork_ = plat::mainLoop().postAfter(
        drawAfter,
        [this, alive] {
          if (!alive.expired()) draw(false);
        },
        "RecordingPie.draw");
  } else {
    draw(false);
  }
}

void RecordingPie::queueRelease() {
  plat::LockGuard guard(releaseLock_);
  releaseQueued_ = true;
}

bool RecordingPie::releaseQueued() {
  plat::LockGuard guard(releaseLock_);
  return releaseQueued_;
}

void RecordingPie::queueLetGo() {
  plat::LockGuard guard(releaseLock_);
  // A count, not a flag, because several let-gos can wait at once: two queued and one reached
  // leaves 1.
  ++letGosQueued_;
}

void RecordingPie::letGoReached() {
  plat::LockGuard guard(releaseLock_);
  --letGosQueued_;
}

int RecordingPie::letGosQueued() {
  plat::LockGuard guard(releaseLock_);
  return letGosQueued_;
}

void RecordingPie::draw(bool now) {
  drawWork_.reset();
  // The session may have closed, or its release been queued, between the scheduling and this call.
  if (releaseQueued() || !kind_) return;
  if (cmdTabSession_ && !now) {
    // One main-queue turn for the event tap to queue a quick Cmd+Tab release.
    pendingWindow_ = true;
    std::weak_ptr<bool> alive = alive_;
    plat::mainLoop().post(
        [this, alive, session = session_] {
          // The expired check comes first, since the others read members of an object that may be
          // gone. The session number matters when a pie closes and another begins within the same
          // turn: pendingWindow_ can be true again, and the old callback would show the new pie
          // too early.
          if (alive.expired() || !pendingWindow_ || session != session_) return;
          pendingWindow_ = false;
          if (!releaseQueued()) show();
        },
        "RecordingPie.pendingWindow");
    return;
  }
  show();
}

void RecordingPie::show() {
  drawn_ = true;
  ask("drawn");
  setPaged(answers.pages > 1);
}

void RecordingPie::setPaged(bool paged) {
  HotkeyManager::shared().setPaged(paged);
}

void RecordingPie::drawNow() {
  ask("drawNow");
  // Skips what is left of the wait. Clearing the flag keeps the posted callback from showing the
  // pie a second time, and cancelling does the same for the timer. If neither is pending, the
  // request is just recorded.
  if (pendingWindow_) {
    pendingWindow_ = false;
    show();
  } else if (drawWork_) {
    drawWork_->cancel();
    draw(true);
  }
}

// Can be called at any stage, also with nothing open. It leaves origin_, releasedAt_ and the queue
// state as they are.
void RecordingPie::close() {
  if (drawWork_) drawWork_->cancel();
  drawWork_.reset();
  pendingWindow_ = false;
  setPaged(false);
  drawn_ = false;
  kind_.reset();
}

void RecordingPie::finish(bool animated, bool retract, bool letGo) {
  ask("finish " + flag("animated", animated) + " " + flag("retract", retract) + " " +
      flag("letGo", letGo));
  close();
}

void RecordingPie::cancel() {
  ask("cancel");
  close();
}

void RecordingPie::release(bool shift, bool ctrl, bool opt, bool byKey, ScreenPoint at) {
  // Kept apart because the recorded text leaves the position out.
  releasedAt_ = at;
  ask("release " + flag("shift", shift) + " " + flag("ctrl", ctrl) + " " + flag("opt", opt) + " " +
      flag("byKey", byKey));
  close();
}

void RecordingPie::modifiersChanged(bool shift, bool ctrl, bool opt) {
  ask("modifiersChanged " + flag("shift", shift) + " " + flag("ctrl", ctrl) + " " +
      flag("opt", opt));
}

void RecordingPie::key(PieKey key) {
  ask("key " + std::string(caseName(key)));
}

void RecordingPie::keyPressed(std::optional<PieCommand> command) {
  ask("keyPressed " + (command ? std::string(rawValue(*command)) : std::string("plain")));
  close();
}

void RecordingPie::openApps() {
  ask("openApps");
}

bool RecordingPie::flipIfOnArrow(bool, bool, ScreenPoint) {
  return kind_ && answers.onArrow;
}

bool RecordingPie::keyReleasePicks(ScreenPoint) {
  return kind_ && answers.keyReleasePicks;
}

bool RecordingPie::pressKeptBadge(bool, bool, bool, bool, ScreenPoint) {
  return kind_ && answers.keptBadge;
}

bool RecordingPie::pressKeptKey(PieCommand command, bool held) {
  // A refused press returns before ask(), so it does not show up among the requests.
  if (!kind_ || !answers.keptKey) return false;
  ask("pressKeptKey " + std::string(rawValue(command)) + " " + flag("held", held));
  return true;
}

bool RecordingPie::beginDrag(ScreenPoint at) {
  // Needs a pie that has appeared; an open session still waiting to draw refuses the drag.
  if (!drawn_ || !answers.reorderable) return false;
  ask("beginDrag " + number(at.x) + "," + number(at.y));
  return true;
}

bool RecordingPie::endDrag(ScreenPoint) {
  ask("endDrag");
  return answers.reorderDropped;
}

std::optional<std::string> RecordingPie::tipKey() const {
  return drawn_ ? answers.tip : std::nullopt;
}

void RecordingPie::hideTip(bool animated) {
  ask("hideTip " + flag("animated", animated));
  // The tip stays gone until the test sets it again.
  answers.tip.reset();
}

double RecordingPie::travel(ScreenPoint at) {
  // Keeps the farthest distance since begin(), not the current one: from origin (0, 0), (30, 40)
  // gives 50, and coming back to (3, 4) still gives 50.
  maxTravel_ = std::max(maxTravel_, std::hypot(at.x - origin_.x, at.y - origin_.y));
  return maxTravel_;
}

}  // namespace vemble::test
