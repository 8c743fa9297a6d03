// The tap's decision for one event: its normalisation (trailing taps, the keyboard's own Caps Lock,
// hyper bits, Caps Lock aliases, fn and the held modifiers, echo and recording), the dispatch by
// type, and the mouse: clicks and drags in an open pie, the tip's close box, other processes'
// windows above the pie.

#include <cmath>
#include <string>

#include "input/HotkeyInternals.h"
#include "input/HotkeyPie.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/WindowServer.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"

namespace vemble {

using namespace hotkeys;
using plat::EvType;

HotkeyManager::Verdict HotkeyManager::decide(plat::TapEvent& e) {
  Event ev;
  ev.type = e.type;
  ev.key = e.key;
  ev.flags = e.flags;
  ev.autorepeat = e.autorepeat;
  ev.location = e.location;
  ev.postedByOther = e.sourcePid != 0 && e.sourcePid != selfPid_;
  const bool keyEvent = e.type == EvType::KeyDown || e.type == EvType::KeyUp;

  if (ev.postedByOther && trailingTap(e.type, ev.key)) return Verdict::swallow;
  if (e.type == EvType::FlagsChanged && karabinerHyper && hyperFlagsChanged(ev.flags))
    return Verdict::pass;
  // The keyboard's own Caps Lock is read from the device; its events here are left alone.
  if (physicalCaps) {
    if (e.type == EvType::FlagsChanged && ev.key == key::kCapsLock) {
      if (physSession) main(restoreCapsLock);
      return Verdict::pass;
    }
    if (keyEvent && ev.key == key::kF20) return Verdict::pass;
  }
  ev.flags &= ~hyperMask;
  ev.mods = ev.flags & kKeyed;
  if (ev.postedByOther && keyEvent) {
    if (capsAliases.count(ev.key)) {
      ev.key = key::kF20;
    } else if (ev.key == key::kEsc && escapeIsCaps) {
      if (e.type == EvType::KeyDown) {
        if (ev.mods && (requestedPie(key::kF20, ev.flags, false) ||
                        (session && session->release.isKey(key::kF20)))) {
          ev.key = key::kF20;
          escAsCaps = true;
          plat::logf(kLog, plat::Level::Default,
                     "Esc with modifiers read as Caps Lock (Karabiner tap = Esc)");
        }
      } else if (escAsCaps) {
        escAsCaps = false;
        ev.key = key::kF20;
      }
    }
  }
  if (e.type == EvType::FlagsChanged && ev.key == key::kFn) fnDown = ev.flags & kFn;
  ev.held = ev.mods | (fnDown ? kFn : 0);
  if (e.type == EvType::FlagsChanged) {
    ev.grew = (ev.held & ~heldMods) != 0;
    heldMods = ev.held;
    if (ev.held == 0) modsUsed = false;
  }
  sendEcho(e.type, ev.key, ev.flags);
  if (recorder && !session) {
    if (std::optional<RecordResult> r = record(ev)) {
      auto asker = std::move(recorder);
      recorder = nullptr;
      main([asker = std::move(asker), recorded = r->recorded] { asker(recorded); });
      return r->pass ? Verdict::pass : Verdict::swallow;
    }
  }

  switch (e.type) {
    case EvType::KeyDown:
      return keyDown(ev, e);
    case EvType::KeyUp:
      return keyUp(ev, e);
    case EvType::FlagsChanged:
      return flagsChanged(ev);
    case EvType::LeftDown:
      return leftDown(ev);
    case EvType::LeftDragged:
      return leftDragged(e);
    case EvType::LeftUp:
      return leftUp(ev);
    case EvType::RightDown:
      return rightDown(ev);
    default:
      return Verdict::pass;
  }
}

// ---- Trailing taps of a released hyper key ----

bool HotkeyManager::trailingTap(EvType type, int64_t key) {
  if (hyperUpAt <= 0) return false;
  const double dt = plat::clock().uptime() - hyperUpAt;
  bool swallow = false;
  if (type == EvType::FlagsChanged) {
    if (key != key::kCapsLock) return false;
    if (dt < 0.3) {
      hyperUpAt = 0;
      main(restoreCapsLock);
      swallow = true;
    } else {
      hyperUpAt = 0;
    }
  } else if (type == EvType::KeyDown) {
    if ((key == key::kEsc && dt < 0.3) || dt < 0.08) {
      hyperUpAt = 0;
      swallowKeyUps.insert(key);
      swallow = true;
    } else if (dt >= 0.3) {
      hyperUpAt = 0;
    }
  }
  if (swallow)
    plat::logf(kLog, plat::Level::Default,
               "tap action %{public}lld after Caps Lock swallowed (already read as Caps Lock)",
               key);
  return swallow;
}

// ---- The mouse ----

HotkeyManager::Verdict HotkeyManager::leftDown(Event& ev) {
  cancelUndrawnModifierPie(ev);
  if (!session) {
    const Point at = ev.location;
    const bool shift = ev.shift() && !(ev.mods & (kCtrl | kOpt | kCmd));
    main([at, shift] { WindowTracker::shared().noteClick(at, shift); });
    return Verdict::pass;
  }
  if (std::optional<std::string> owner = overlayAbovePie(ev.location)) {
    plat::logf(kLog, plat::Level::Default, "click passed to %{public}@ above the pie", *owner);
    return Verdict::pass;
  }
  if (tipClose && tipClose->contains(ev.location)) {
    tipClose.reset();
    swallowMouseUp = true;
    main([this] {
      HotkeyPie& pie = this->pie();
      if (std::optional<std::string> tip = pie.tipKey()) {
        plat::logf(kLog, plat::Level::Default, "pie tip dismissed: %{public}@", *tip);
        SettingsManager::shared().dismissPieTip(*tip);
        pie.hideTip(true);
      }
    });
    return Verdict::swallow;
  }
  dragging = true;
  dragMoved = false;
  dragStart = ev.location;
  return Verdict::swallow;
}

HotkeyManager::Verdict HotkeyManager::leftDragged(plat::TapEvent& e) {
  if (!dragging) return Verdict::pass;
  // No application sees a drag that belongs to the pie.
  e.type = EvType::MouseMoved;
  if (!dragMoved &&
      std::hypot(e.location.x - dragStart.x, e.location.y - dragStart.y) >= kDragThreshold) {
    dragMoved = true;
    main([this] { pie().beginDrag(plat::screens().mouseLocation()); });
  }
  return Verdict::pass;
}

HotkeyManager::Verdict HotkeyManager::leftUp(Event& ev) {
  const bool shift = ev.shift(), ctrl = ev.ctrl(), opt = ev.opt();
  if (dragging) {
    dragging = false;
    if (session && !dragMoved) {
      plat::logf(kLog, plat::Level::Default, "release: click");
      const bool wasCaps = session->release.kind == ReleaseKey::Kind::rawCaps;
      main([this, shift, ctrl, opt, wasCaps] {
        std::optional<bool> kept = endSessionUnlessKept(shift, ctrl, opt);
        if (!kept) return;
        pie().release(shift, ctrl, opt, false);
        if (*kept || wasCaps) restoreCapsLock();
      });
      return Verdict::swallow;
    }
    main([this, shift, ctrl, opt] {
      if (pie().endDrag()) return;
      std::optional<bool> kept = endSessionUnlessKept(shift, ctrl, opt);
      if (!kept) return;
      pie().release(shift, ctrl, opt, false);
      if (*kept) restoreCapsLock();
    });
    return Verdict::swallow;
  }
  if (swallowMouseUp) {
    swallowMouseUp = false;
    return Verdict::swallow;
  }
  return Verdict::pass;
}

HotkeyManager::Verdict HotkeyManager::rightDown(Event& ev) {
  cancelUndrawnModifierPie(ev);
  if (!session) return Verdict::pass;
  if (overlayAbovePie(ev.location)) return Verdict::pass;
  bool caps = endSession();
  postPie([this] { pie().cancel(); }, caps);
  return Verdict::swallow;
}

std::optional<std::string> HotkeyManager::overlayAbovePie(Point point) {
  plat::WindowServer& ws = plat::windowServer();
  const int64_t level = ws.levelForKey(plat::LevelKey::PopUpMenu);
  std::optional<std::vector<plat::WinDesc>> windows = ws.list(plat::kListOnScreenOnly);
  if (!windows) return std::nullopt;
  const Pid self = plat::apps().self().pid();
  for (const plat::WinDesc& w : *windows) {
    if (!w.layer || *w.layer <= level + 1) continue;
    if (w.owner && *w.owner == self) continue;
    if (!w.ownerName || *w.ownerName == "Window Server") continue;
    if (w.alpha && !(*w.alpha > 0)) continue;
    if (!w.bounds) continue;
    if (w.bounds->contains(point)) return w.ownerName;
  }
  return std::nullopt;
}

}  // namespace vemble
