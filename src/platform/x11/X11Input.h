#pragma once

// The hotkeys' input on an X11 desktop, in place of the event tap.
//
// - Observing: XInput2 raw key and button events of every master device on the root reach the
//   tap's callback on the tap's run loop, translated to virtual key codes and event flags.
//   Modifier keys arrive as flag changes, as the tap sees them. An event can come as a raw event,
//   as an event of one of our grabs, or both (which, the server's grab state decides): it is read
//   once, from the copy that comes first.
// - Swallowing: X cannot hold back an event another client is sent, so the shortcuts the program
//   stores are grabbed passively (synchronously): the keyboard freezes at such a press until the
//   tap's callback has decided, then the press is replayed to the focused client when the
//   callback passes it, or kept when it swallows it. While a pie is open the keyboard and the
//   pointer are grabbed actively. Every other key reaches its client whatever the callback says.
// - Rewriting: plain X11 cannot change an event on its way; a changed event goes on unchanged
//   (replayed) when it was grabbed, as it was otherwise.
// - Posting: XTest. The flags of a posted key are pressed as modifier keys around it.
// - Caps Lock: the XKB lock state.
// - Global monitors: the same raw events, as they reach other clients (not those our grabs take).

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/EventTaps.h"
#include "platform/x11/core/KeyCodes.h"

namespace vemble::plat::x11 {

class X11Input final : public EventTaps, public CapsLockState, public EventMonitors {
 public:
  // Connects to `display` (DISPLAY when empty); none, with the reason, without XInput 2.2, XTest
  // or XKB.
  static std::unique_ptr<X11Input> open(const std::string& display, std::string* error);
  ~X11Input() override;
  X11Input(const X11Input&) = delete;
  X11Input& operator=(const X11Input&) = delete;

  // ---- EventTaps ----
  std::unique_ptr<TapPort> createHeadTap(uint64_t mask, TapCallback callback,
                                         RunLoop& loop) override;
  // X keeps no list of taps: always empty.
  std::optional<std::vector<TapListEntry>> list(size_t max = 128) override;
  void postHID(int64_t key, bool down, uint64_t flags) override;
  uint64_t hidFlags() override;
  uint64_t currentModifiers() override;

  // ---- CapsLockState ----
  bool set(bool on) override;
  bool isOn() const override;

  // ---- EventMonitors ----
  Token global(uint64_t mask, std::function<void(const TapEvent&)> fn) override;

  // Grabs the shortcuts passively in place of the previous ones; shortcuts X cannot grab (see
  // X11Core::grabsFor) and keys another client grabbed first are left out. Answers the shortcuts
  // another client grabbed first (any of their grabs refused). [any]
  std::vector<std::pair<int64_t, uint64_t>> swallowShortcuts(
      const std::vector<std::pair<int64_t, uint64_t>>& shortcuts) override;
  // The passive grabs in place now. [any]
  std::vector<X11Core::KeyGrab> grabs() const;
  // Turns root coordinates into window-server space for the events' locations. [any]
  void placeIn(std::function<Point(Point)> toWindowServer);
  // Grabs the keyboard and the pointer (a pie is open), or lets them go. [any]
  void holdInput(bool on) override;
  void holdKeys(bool on) override;
  bool holdingInput() const { return holding_.load(); }
  // The keyboard stays held after a pie closed until the keys down then are up. [any]
  bool keptUntilUp() const;

 private:
  struct Shared;
  class Port;
  X11Input() = default;
  void readEvents();
  // The lock keys' modifiers in the server's keymap.
  X11Core::LockMasks readLockMasks() const;
  // Whether a release of a grab's copy is the first half of a repeat (a press of the same key at
  // the same time follows it at once). The event read to tell is read next.
  bool repeatRelease(const xcb_key_press_event_t& release);
  // A key, button or motion (as its raw event type), read from its raw copy or its grab's copy.
  // `passiveGrab`: a press that took one of our passive grabs, whose verdict settles it.
  void onRaw(uint16_t type, uint32_t detail, uint32_t flags, bool passiveGrab = false);
  // Whether this copy of an event (the raw one, or the grab's: `grabCopy`) is the first read (then
  // noted), not the other copy of one read.
  bool firstCopy(uint16_t type, uint32_t detail, uint32_t time, bool grabCopy);
  // Passes over the noted other copy of this event, if there is one.
  bool otherCopyCame(uint16_t type, uint32_t detail, uint32_t time, bool grabCopy);
  // `tookGrab`: the press took a passive grab though the keyboard is held (a repeat of the key
  // whose press was swallowed, or a press the tap decided on before it came).
  void onGrabbedPress(uint8_t keycode, bool tookGrab = false);
  // Hands the event to the global monitors that watch its type.
  void notifyMonitors(const TapEvent& e);
  // Hands the event to the tap; the verdict on a grabbed key's press (X key code, press id)
  // settles its grabbed press.
  void deliver(const TapEvent& e, std::optional<std::pair<uint8_t, uint64_t>> grabbed);
  Point pointer();
  std::optional<uint16_t> xkbState(bool locked) const;

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_window_t wakeWindow_ = 0;
  uint8_t xiOpcode_ = 0;
  std::thread reader_;
  std::atomic<bool> stopping_{false};
  // The server sends a held key's repeats as presses alone.
  bool detectableRepeat_ = false;
  // Events read ahead of their turn, read next.
  std::deque<xcb_generic_event_t*> pending_;
  std::shared_ptr<Shared> shared_;

  // The reader thread's view of the keyboard and the pointer.
  std::set<uint8_t> down_;
  std::map<uint8_t, uint64_t> heldMods_;  // X key code → its flag
  std::atomic<bool> capsOn_{false};
  // Whether Caps Lock is down, and the lock to set once it is up. Under shared_->m.
  bool capsDown_ = false;
  std::optional<bool> restoreTo_;
  bool leftDown_ = false;
  std::atomic<uint64_t> heldFlags_{0};
  std::atomic<bool> holding_{false};
  std::atomic<bool> holdingKeys_{false};
  // Events read from one copy whose other copy has not come (raw event type, detail, time, read
  // from the grab's copy).
  std::deque<std::tuple<uint16_t, uint32_t, uint32_t, bool>> read_;
};

}  // namespace vemble::plat::x11
