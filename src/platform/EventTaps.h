#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/Types.h"

namespace vemble::plat {

// Event types as the window server numbers them; the two notices tell a tap that the system turned
// it off.
enum class EvType : uint32_t {
  LeftDown = 1,
  LeftUp = 2,
  RightDown = 3,
  MouseMoved = 5,
  LeftDragged = 6,
  KeyDown = 10,
  KeyUp = 11,
  FlagsChanged = 12,
  TapDisabledTimeout = 0xFFFFFFFEu,  // the callback was too slow
  TapDisabledUser = 0xFFFFFFFFu,     // the user's input turned it off
};

// The mask bit of one event type.
constexpr uint64_t maskBit(EvType type) {
  return uint64_t{1} << static_cast<uint32_t>(type);
}

// One event as a tap sees it. A tap may change it before passing it on.
struct TapEvent {
  EvType type = EvType::KeyDown;
  int64_t key = 0;     // macOS virtual key code (keyboard events)
  uint64_t flags = 0;  // ⇧ 0x20000, ⌃ 0x40000, ⌥ 0x80000, ⌘ 0x100000, fn 0x800000
  bool autorepeat = false;
  Point location;     // window-server space
  Pid sourcePid = 0;  // 0 for the hardware; the posting process otherwise
};

// Answers whether the event goes on (possibly changed); false swallows it: neither the system nor
// any application sees it. Runs on the run loop the tap was added to.
using TapCallback = std::function<bool(TapEvent&)>;

// An installed tap. [tap]
struct TapPort {
  virtual ~TapPort() = default;
  virtual bool enabled() = 0;
  virtual void setEnabled(bool on) = 0;
  // Takes the tap out of the chain and removes its source; the port is dead afterwards.
  virtual void invalidate() = 0;
};

// One entry of the session's list of taps.
struct TapListEntry {
  bool hidPoint = true, enabled = true, activeFilter = true;
  uint64_t mask = 0;
  Pid tappingPid = 0;
};

// The session's event taps: active filters that see input before any application does, at the
// HID level, in chain order (head first).
struct EventTaps {
  virtual ~EventTaps() = default;
  // An active filter at the head of the chain for the event types of `mask`; its source runs in the
  // loop's common modes. None when the system refuses (no Accessibility trust). [tap]
  virtual std::unique_ptr<TapPort> createHeadTap(uint64_t mask, TapCallback callback,
                                                 RunLoop& loop) = 0;
  // Up to `max` taps of the session, head first; none when the list cannot be read. [tap]
  virtual std::optional<std::vector<TapListEntry>> list(size_t max = 128) = 0;
  // A key event posted at the HID level: it passes through every tap, this program's included.
  // [any]
  virtual void postHID(int64_t key, bool down, uint64_t flags) = 0;
  // The modifier flags the HID system holds now. [any]
  virtual uint64_t hidFlags() = 0;
  // The keyboard's current modifier flags. [any]
  virtual uint64_t currentModifiers() = 0;

  // Where a tap cannot hold back events it was not told of in advance (X11), the keyed shortcuts
  // (virtual key code, flags) whose presses it may swallow; the last call wins. Elsewhere every
  // event passes through the tap and this does nothing. Answers those of them that another
  // program holds already (the window manager's own keys): they stay with that program. [tap]
  virtual std::vector<std::pair<int64_t, uint64_t>> swallowShortcuts(
      const std::vector<std::pair<int64_t, uint64_t>>& shortcuts) {
    (void)shortcuts;
    return {};
  }
  // A pie is open (or no longer): where the tap cannot see every event first, every key and click
  // goes to the tap alone while it is. [tap]
  virtual void holdInput(bool on) { (void)on; }
  // A key is being recorded (or no longer): where the tap cannot see every event first, every key
  // goes to the tap alone while it is; the pointer stays with the applications. [tap]
  virtual void holdKeys(bool on) { (void)on; }
};

// Watches of what the session's applications receive: a monitor sees an event after the taps,
// as it reaches an application other than this program, and can neither change nor swallow it.
// [main]
struct EventMonitors {
  virtual ~EventMonitors() = default;
  // Runs `fn` on the main thread for every event of the types in `mask` (maskBit) that reaches
  // another application, until the token goes.
  virtual Token global(uint64_t mask, std::function<void(const TapEvent&)> fn) = 0;
};

// The Caps Lock lock state (its light, and whether letters type upper case). [main]
struct CapsLockState {
  virtual ~CapsLockState() = default;
  // Turns the lock on or off; false when the system refused. Where the lock changes again as Caps
  // Lock goes up (XKB), a lock set while the key is down is set once it is up.
  virtual bool set(bool on) = 0;
  virtual bool isOn() const = 0;
};

}  // namespace vemble::plat
