// Key recording for the settings and the tour (one result per recording, handed over on the main
// queue) and the tour's key echo.

#include "input/HotkeyInternals.h"
#include "platform/Platform.h"

namespace vemble {

using namespace hotkeys;
using plat::EvType;

std::optional<HotkeyManager::RecordResult> HotkeyManager::record(const Event& ev) {
  const uint64_t b = ev.held & kKeyed;
  switch (ev.type) {
    case EvType::LeftDown:
    case EvType::RightDown:
      if (rec_.recordedMods) rec_.recordKeyed = true;
      return std::nullopt;
    case EvType::KeyDown: {
      if (ev.autorepeat || ev.key == key::kGlobe) return std::nullopt;
      if (ev.key == key::kF20 && b == 0) {
        rec_.recordKeyed = true;
        return std::nullopt;
      }
      // Its key-up must not reach the frontmost application either.
      hold_.swallowKeyUps.insert(ev.key);
      if (ev.key == key::kEsc && b == 0) return RecordResult{{Recorded::Kind::cancel, {}}, false};
      if (Shortcut::deleteKeys().count(ev.key) && b == 0 && !rec_.recordAnyKey)
        return RecordResult{{Recorded::Kind::off, {}}, false};
      const int64_t k = ev.key == key::kF20 ? Shortcut::kCapsLock : ev.key;
      return RecordResult{Recorded::of({k, b}), false};
    }
    case EvType::FlagsChanged: {
      if (ev.key == key::kCapsLock) {
        if (b == 0) return std::nullopt;
        // Undo the lock toggle that pressing it made.
        restoreCapsLockAsync();
        return RecordResult{Recorded::of({Shortcut::kCapsLock, b}), false};
      }
      if (ev.held) {
        rec_.recordedMods |= ev.held;
        return std::nullopt;
      }
      const uint64_t chord = rec_.recordedMods;
      const bool keyed = rec_.recordKeyed;
      rec_.recordedMods = 0;
      rec_.recordKeyed = false;
      if (rec_.recordModifiersOnly && !keyed && chord)
        return RecordResult{Recorded::of({Shortcut::kModifiersOnly, chord & mods::kModifierOnly}),
                            true};
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

void HotkeyManager::sendEcho(EvType type, int64_t key, uint64_t flags) {
  std::function<void(const KeyEcho&)> to;
  {
    plat::LockGuard guard(echoLock_);
    to = echo_;
  }
  if (!to) return;
  if (type != EvType::KeyDown && type != EvType::KeyUp && type != EvType::FlagsChanged) return;
  KeyEcho base;
  if (flags & kCmd) base.modifiers.insert("⌘");
  if (flags & kOpt) base.modifiers.insert("⌥");
  if (flags & kShift) base.modifiers.insert("⇧");
  if (flags & kCtrl) base.modifiers.insert("⌃");
  if (hold_.fnDown) base.modifiers.insert("fn");
  if (type == EvType::KeyDown || type == EvType::KeyUp) {
    const int64_t code = key == key::kF20 ? Shortcut::kCapsLock : key;
    // The key's name comes from the keyboard layout, on the main thread.
    main([to, base, code, down = type == EvType::KeyDown] {
      KeyEcho e = base;
      e.key = std::make_pair(Shortcut::keyName(code), down);
      to(e);
    });
  } else if (key == key::kCapsLock) {
    // Caps Lock gives no release of its own.
    KeyEcho down = base, up = base;
    down.key = std::make_pair(Shortcut::keyName(Shortcut::kCapsLock), true);
    up.key = std::make_pair(Shortcut::keyName(Shortcut::kCapsLock), false);
    main([to, down] { to(down); });
    plat::mainLoop().postAfter(
        0.2, [to, up] { to(up); }, "key echo");
  } else {
    main([to, base] { to(base); });
  }
}

}  // namespace vemble
