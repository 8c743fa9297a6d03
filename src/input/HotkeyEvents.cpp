// The tap's decision for one event: its normalisation (trailing taps, the keyboard's own Caps Lock,
// hyper bits, Caps Lock aliases, fn and the held modifiers, echo and recording), the dispatch by
// type, and the mouse: clicks and drags in an open pie, the tip's close box, other processes'
// windows above the pie.

#include <cmath>
#include <string>

#include "input/HotkeyInternals.h"
#include "input/HotkeyPie.h"
#include "input/InputCalls.h"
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
  // Sender 0 and this program's own pid do not count as another process; only events from others
  // are tested for a trailing tap.
  ev.postedByOther = e.sourcePid != 0 && e.sourcePid != selfPid_;

  if (ev.postedByOther && trailingTap(e.type, ev.key)) return Verdict::swallow;
  // Works on the flags as they came, before normalise(). When it returns true, the change has
  // already been handled as Caps Lock going down or up, so the event passes without further
  // handling.
  if (e.type == EvType::FlagsChanged && caps_.karabinerHyper &&
      hyperFlagsChanged(ev.flags, ev.location))
    return Verdict::pass;
  // Works on the copies in ev, so the event itself stays as it came. Through the callback
  // normalise() can ask whether Caps Lock, as F20, with given modifiers would open a pie.
  const Normalised n = normalise(hold_, caps_, keyType(e.type), ev.key, ev.flags, ev.postedByOther,
                                 [this](uint64_t flags) VEMBLE_REQUIRES(lock_) {
                                   return requestedPie(key::kF20, flags, false).has_value();
                                 });
  if (n.leaveAlone) {
    if (n.restoreCaps) main(restoreCapsLock);
    return Verdict::pass;
  }
  if (n.escAsCaps)
    plat::logf(kLog, plat::Level::Default,
               "Esc with modifiers read as Caps Lock (Karabiner tap = Esc)");
  ev.key = n.key;
  ev.flags = n.flags;
  ev.mods = n.mods;
  ev.held = n.held;
  ev.grew = n.grew;
  sendEcho(e.type, ev.key, ev.flags);
  if (rec_.recorder && !hold_.session) {
    if (std::optional<RecordResult> r = record(ev)) {
      auto asker = std::move(rec_.recorder);
      // A moved-from function may still hold a target; without this line the next event might be
      // recorded as well. The asker itself is called through main().
      rec_.recorder = nullptr;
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

KeyType hotkeys::keyType(EvType type) {
  switch (type) {
    case EvType::KeyDown:
      return KeyType::keyDown;
    case EvType::KeyUp:
      return KeyType::keyUp;
    case EvType::FlagsChanged:
      return KeyType::flagsChanged;
    default:
      return KeyType::other;
  }
}

bool HotkeyManager::trailingTap(EvType type, int64_t key) {
  const TrailingTap t = hotkeys::trailingTap(hold_, plat::clock().uptime(), keyType(type), key);
  if (t.restoreCaps) main(restoreCapsLock);
  if (t.swallow)
    plat::logf(kLog, plat::Level::Default,
               "tap action %{public}lld after Caps Lock swallowed (already read as Caps Lock)",
               key);
  return t.swallow;
}

// ---- The mouse ----

HotkeyManager::Verdict HotkeyManager::leftDown(Event& ev) {
  main([] { InputCalls::mouseDown(); });
  cancelUndrawnModifierPie(ev);
  if (!hold_.session) {
    const Point at = ev.location;
    const bool shift = ev.shift() && !(ev.mods & (kCtrl | kOpt | kCmd));
    main([at, shift] { WindowTracker::shared().noteClick(at, shift); });
    return Verdict::pass;
  }
  // Tested before the tip, so that a window lying over the close box gets the click.
  if (std::optional<std::string> owner = overlayAbovePie(ev.location)) {
    plat::logf(kLog, plat::Level::Default, "click passed to %{public}@ above the pie", *owner);
    return Verdict::pass;
  }
  if (pointer_.tipClose && pointer_.tipClose->contains(ev.location)) {
    // The box works once, and the matching release is swallowed too; otherwise the application
    // below would get an up without its down.
    pointer_.tipClose.reset();
    pointer_.swallowMouseUp = true;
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
  // Set for every press the pie takes; dragMoved later tells a click from a drag.
  pointer_.dragging = true;
  pointer_.dragMoved = false;
  pointer_.dragStart = ev.location;
  return Verdict::swallow;
}

HotkeyManager::Verdict HotkeyManager::leftDragged(plat::TapEvent& e) {
  if (!pointer_.dragging) return Verdict::pass;
  // No application sees a drag that belongs to the pie.
  e.type = EvType::MouseMoved;
  // The straight-line distance from the press counts, and dragMoved lets beginDrag() be asked for
  // once per press. The event still passes, but as a plain move.
  if (!pointer_.dragMoved && std::hypot(e.location.x - pointer_.dragStart.x,
                                        e.location.y - pointer_.dragStart.y) >= kDragThreshold) {
    pointer_.dragMoved = true;
    main([this] { pie().beginDrag(plat::screens().mouseLocation()); });
  }
  return Verdict::pass;
}

HotkeyManager::Verdict HotkeyManager::leftUp(Event& ev) {
  const bool shift = ev.shift(), ctrl = ev.ctrl(), opt = ev.opt();
  if (pointer_.dragging) {
    pointer_.dragging = false;
    // Not moved with the session still open is a click. All else, a drag or a press whose session
    // has ended since, goes to endDrag() first, which may use up the release.
    if (hold_.session && !pointer_.dragMoved) {
      plat::logf(kLog, plat::Level::Default, "release: click");
      // Read now, because the session may be gone when the posted function runs.
      const bool wasCaps = hold_.session->release.kind == ReleaseKey::Kind::rawCaps;
      postLetGo(
          [this, shift, ctrl, opt, wasCaps, at = ev.location] {
            const ScreenPoint where = letGoPoint(at);
            // No value means that the session goes on, so nothing is picked; otherwise the value
            // says whether the lock state has to be put back.
            std::optional<bool> kept = endSessionUnlessKept(shift, ctrl, opt, where);
            if (!kept) return;
            pie().release(shift, ctrl, opt, false, where);
            if (*kept || wasCaps) restoreCapsLock();
          },
          false);
      return Verdict::swallow;
    }
    postLetGo(
        [this, shift, ctrl, opt, at = ev.location] {
          const ScreenPoint where = letGoPoint(at);
          if (pie().endDrag(where)) return;
          std::optional<bool> kept = endSessionUnlessKept(shift, ctrl, opt, where);
          if (!kept) return;
          pie().release(shift, ctrl, opt, false, where);
          if (*kept) restoreCapsLock();
        },
        false);
    return Verdict::swallow;
  }
  // Belongs to a press on the tip's close box, which did not set dragging.
  if (pointer_.swallowMouseUp) {
    pointer_.swallowMouseUp = false;
    return Verdict::swallow;
  }
  return Verdict::pass;
}

HotkeyManager::Verdict HotkeyManager::rightDown(Event& ev) {
  main([] { InputCalls::mouseDown(); });
  cancelUndrawnModifierPie(ev);
  if (!hold_.session) return Verdict::pass;
  // A window above the pie keeps its right click, and the session stays as it is.
  if (overlayAbovePie(ev.location)) return Verdict::pass;
  bool caps = endSession();
  postPie([this] { pie().cancel(); }, caps);
  return Verdict::swallow;
}

std::optional<std::string> HotkeyManager::overlayAbovePie(Point point) {
  plat::WindowServer& ws = plat::windowServer();
  const int64_t level = ws.levelForKey(plat::LevelKey::PopUpMenu);
  std::optional<std::vector<plat::WinDesc>> windows = ws.list(plat::kListOnScreenOnly);
  // Without a window list nothing counts as above, and the pie takes the click.
  if (!windows) return std::nullopt;
  const Pid self = plat::apps().self().pid();
  for (const plat::WinDesc& w : *windows) {
    // Only layers more than one above the pop-up level count: with that level at 101, 102 is
    // skipped and 103 counts. A window without a layer is skipped.
    if (!w.layer || *w.layer <= level + 1) continue;
    if (w.owner && *w.owner == self) continue;
    if (!w.ownerName || *w.ownerName == "Window Server") continue;
    // Fully transparent windows do not count; one that reports no alpha does.
    if (w.alpha && !(*w.alpha > 0)) continue;
    if (!w.bounds) continue;
    if (w.bounds->contains(point)) return w.ownerName;
  }
  return std::nullopt;
}

}  // namespace vemble
