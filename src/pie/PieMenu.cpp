#include "pie/PieMenu.h"

#include <cmath>
#include <cstdio>

#include "app/Engine.h"
#include "input/HotkeyManager.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"

namespace vemble {

namespace {

std::string flag(const char* name, bool on) {
  return std::string(name) + "=" + (on ? "1" : "0");
}

std::string keyText(PieKey key) {
  switch (key) {
    case PieKey::next:
      return "next";
    case PieKey::previous:
      return "previous";
    case PieKey::select:
      return "select";
    case PieKey::quit:
      return "quit";
    case PieKey::hide:
      return "hide";
    case PieKey::pin:
      return "pin";
    case PieKey::keep:
      return "keep";
    case PieKey::close:
      return "close";
    case PieKey::minimize:
      return "minimize";
  }
  return "?";
}

std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

}  // namespace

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

PieMenu::PieMenu() = default;

PieMenu::~PieMenu() {
  *alive_ = false;
}

PieMenu& PieMenu::shared() {
  return plat::services().get<PieMenu>();
}

void PieMenu::begin(PieKind kind, double drawAfter, std::optional<uint64_t> held, bool preselect,
                    std::optional<ScreenPoint> at, bool switcher, bool shiftIsKey) {
  char heldText[24] = "none";
  if (held)
    std::snprintf(heldText, sizeof heldText, "0x%llx", static_cast<unsigned long long>(*held));
  ask("begin " + kindText(kind) + " drawAfter=" + number(drawAfter) + " held=" + heldText + " " +
      flag("preselect", preselect) +
      " at=" + (at ? number(at->x) + "," + number(at->y) : "pointer") + " " +
      flag("switcher", switcher) + " " + flag("shiftIsKey", shiftIsKey));
  if (kind_) close();
  if (!Engine::running()) return;
  kind_ = kind;
  cmdTabSession_ = preselect;
  {
    plat::LockGuard guard(releaseLock);
    releaseQueued = false;
  }
  origin = at ? *at : plat::screens().mouseLocation();
  maxTravel = 0;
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

void PieMenu::draw(bool now) {
  drawWork_.reset();
  bool queued;
  {
    plat::LockGuard guard(releaseLock);
    queued = releaseQueued;
  }
  if (queued || !kind_) return;
  if (cmdTabSession_ && !now) {
    // One main-queue turn for the event tap to queue a quick Cmd+Tab release.
    pendingWindow_ = true;
    std::weak_ptr<bool> alive = alive_;
    plat::mainLoop().post(
        [this, alive, session = session_] {
          if (alive.expired() || !pendingWindow_ || session != session_) return;
          pendingWindow_ = false;
          bool released;
          {
            plat::LockGuard guard(releaseLock);
            released = releaseQueued;
          }
          if (!released) show();
        },
        "PieMenu.pendingWindow");
    return;
  }
  show();
}

void PieMenu::show() {
  drawn_ = true;
  ask("drawn");
  setPaged(answers.pages > 1);
}

void PieMenu::setPaged(bool paged) {
  HotkeyManager& hk = HotkeyManager::shared();
  plat::LockGuard guard(hk.lock);
  hk.paged = paged;
}

void PieMenu::drawNow() {
  ask("drawNow");
  if (pendingWindow_) {
    pendingWindow_ = false;
    show();
  } else if (drawWork_) {
    drawWork_->cancel();
    draw(true);
  }
}

void PieMenu::close() {
  dragging = false;
  if (drawWork_) drawWork_->cancel();
  drawWork_.reset();
  pendingWindow_ = false;
  setPaged(false);
  drawn_ = false;
  kind_.reset();
}

void PieMenu::finish(bool animated, bool retract, bool letGo) {
  ask("finish " + flag("animated", animated) + " " + flag("retract", retract) + " " +
      flag("letGo", letGo));
  close();
}

void PieMenu::cancel() {
  ask("cancel");
  close();
}

void PieMenu::release(bool shift, bool ctrl, bool opt, bool byKey) {
  ask("release " + flag("shift", shift) + " " + flag("ctrl", ctrl) + " " + flag("opt", opt) + " " +
      flag("byKey", byKey));
  close();
}

void PieMenu::modifiersChanged(bool shift, bool ctrl, bool opt) {
  ask("modifiersChanged " + flag("shift", shift) + " " + flag("ctrl", ctrl) + " " +
      flag("opt", opt));
}

void PieMenu::key(PieKey key) {
  ask("key " + keyText(key));
}

void PieMenu::keyPressed(std::optional<PieCommand> command) {
  ask("keyPressed " + (command ? std::string(rawValue(*command)) : std::string("plain")));
  close();
}

void PieMenu::openApps() {
  ask("openApps");
}

bool PieMenu::flipIfOnArrow(bool, bool) {
  return kind_ && answers.onArrow;
}

bool PieMenu::keyReleasePicks() {
  return kind_ && answers.keyReleasePicks;
}

bool PieMenu::pressKeptBadge(bool, bool, bool, bool) {
  return kind_ && answers.keptBadge;
}

bool PieMenu::pressKeptKey(PieCommand command, bool held) {
  if (!kind_ || !answers.keptKey) return false;
  ask("pressKeptKey " + std::string(rawValue(command)) + " " + flag("held", held));
  return true;
}

bool PieMenu::endDrag() {
  ask("endDrag");
  dragging = false;
  return answers.reorderDropped;
}

bool PieMenu::beginDrag(ScreenPoint at) {
  if (!drawn_ || !answers.reorderable) return false;
  ask("beginDrag " + number(at.x) + "," + number(at.y));
  return true;
}

std::optional<std::string> PieMenu::tipKey() const {
  return drawn_ ? answers.tip : std::nullopt;
}

void PieMenu::hideTip(bool animated) {
  ask("hideTip " + flag("animated", animated));
  answers.tip.reset();
}

double PieMenu::travel() {
  ScreenPoint p = plat::screens().mouseLocation();
  maxTravel = std::max(maxTravel, std::hypot(p.x - origin.x, p.y - origin.y));
  return maxTravel;
}

}  // namespace vemble
