#pragma once

// The session's input: the keyboard and pointer the user works, the chain of event taps that see
// every event before any application (other tools' taps and the program's own), and where passed
// events end: the frontmost application, or the system's application switcher. Also the Caps Lock
// lock state.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Lifetime.h"
#include "platform/EventTaps.h"
#include "platform/sim/AXTree.h"
#include "platform/sim/AppTable.h"
#include "platform/sim/DesktopContext.h"
#include "platform/sim/DisplayLayout.h"

namespace vemble::plat::sim {

// Modifier keys by key code, and the flag each one sets.
namespace keys {
inline constexpr int64_t kCommand = 55, kShift = 56, kCapsLock = 57, kOption = 58, kControl = 59,
                         kFunction = 63;
inline constexpr uint64_t kAlphaShift = 0x10000;  // in the flags while the Caps Lock lock is on
}  // namespace keys

// Every event enters the chain at its head and visits each enabled tap whose mask holds its type:
// another tool's tap runs at once (an active filter may change or swallow the event; a listener
// only looks), the program's tap runs its callback on the run loop it was added to, and the event
// goes on from there once the callback has answered. An event that leaves the chain reaches the
// system: a ⌘Tab opens the application switcher (each Tab steps through the activation order, ⇧Tab
// back, letting ⌘ go activates the chosen application, Esc cancels); other keys go to the frontmost
// application; clicks are only recorded (where they land is not modelled).
//
// The system turns the program's tap off when its callback answers later than the time-out after
// the event reached it: the event then goes on unchanged and the callback gets the time-out
// notice. Tests can also turn it off as user input does, with or without the notice.
//
// Journal (family "input"): "tap" (installed, refused, removed, enabled, disabled), "pass" (an
// event that reached the system, as changed, with the frontmost process for keys), "swallow" (with
// the tap that swallowed it), "post" (an event another process or the program posted), "switcher"
// (show, step, choose, cancel), "capsLock" (on, off), "monitor" (a global monitor added or
// removed, with its mask).
//
// Global monitors see every event that reaches the system (clicks land in another application:
// where a click lands is not modelled); each runs on the main loop as a separate entry.
class InputChain final : public EventTaps, public CapsLockState, public EventMonitors {
 public:
  InputChain(DesktopContext& ctx, AppTable& apps, DisplayLayout& layout, AXTree& ax);
  ~InputChain() override;
  InputChain(const InputChain&) = delete;
  InputChain& operator=(const InputChain&) = delete;

  // ---- EventTaps ----
  std::unique_ptr<TapPort> createHeadTap(uint64_t mask, TapCallback callback,
                                         RunLoop& loop) override;
  std::optional<std::vector<TapListEntry>> list(size_t max) override;
  void postHID(int64_t key, bool down, uint64_t flags) override;
  uint64_t hidFlags() override;
  uint64_t currentModifiers() override { return hidFlags(); }
  // Answers those of the shortcuts another program holds (see holdElsewhere).
  std::vector<std::pair<int64_t, uint64_t>> swallowShortcuts(
      const std::vector<std::pair<int64_t, uint64_t>>& shortcuts) override;

  // ---- EventMonitors ----
  Token global(uint64_t mask, std::function<void(const TapEvent&)> fn) override;
  size_t globalMonitors() const { return monitors_.size(); }

  // ---- CapsLockState ----
  bool set(bool on) override;
  bool isOn() const override { return capsOn_; }

  // ---- The keyboard ----
  // Key events carry the modifiers held now (and the lock flag while Caps Lock is on).
  void keyDown(int64_t key, bool autorepeat = false);
  void keyUp(int64_t key);
  void press(int64_t key);  // down, then up
  // A modifier key goes down or up: one flags change with that key's code (⇧ 56, ⌃ 59, ⌥ 58,
  // ⌘ 55, fn 63).
  void modifierDown(uint64_t flag);
  void modifierUp(uint64_t flag);
  // The held modifiers become exactly `flags` in one change with key code `key` (a tool's chord).
  void setModifiers(uint64_t flags, int64_t key);
  uint64_t heldModifiers() const { return held_; }
  // The Caps Lock key: the lock toggles and one flags change of key 57 follows.
  void capsLock();

  // ---- The pointer (window-server space); the pointer moves there first ----
  void setPointer(Point p) { layout_.setPointer(p); }  // a move with no button down
  Point pointer() const { return layout_.pointer(); }
  void leftDown(Point p);
  void leftDragged(Point p);
  void leftUp(Point p);
  void rightDown(Point p);
  void click(Point p);  // down, then up
  // Down at `from`, dragged in `steps` equal steps to `to`, up there.
  void drag(Point from, Point to, int steps = 4);

  // ---- Events other processes post ----
  // The event enters the chain at the head, carrying `from` as its source.
  void post(Pid from, TapEvent event);

  // ---- Other tools' taps ----
  struct ToolTap {
    Pid pid = 0;
    uint64_t mask = 0;
    bool active = true;  // false: listen only
    bool hid = true;     // at the HID level
    // Answers whether the event goes on; may change it.
    std::function<bool(TapEvent&)> filter;
  };
  // Inserted at the head of the chain (or at its end); the answer names it for removeTap.
  int addTap(ToolTap tap, bool atHead = true);
  void removeTap(int id);

  // ---- The system ----
  // Creation refused whatever the trust (true), or the list unreadable.
  void setRefuseTaps(bool refuse) { refuseTaps_ = refuse; }
  void setTapListFails(bool fails) { listFails_ = fails; }
  // How late a callback may answer before the system turns its tap off [1 s].
  void setTapTimeout(double seconds) { timeout_ = seconds; }
  // The system turns the program's taps off, as user input does; with `notify` each callback gets
  // the notice of that type.
  void disableProgramTaps(EvType notice = EvType::TapDisabledUser, bool notify = true);
  // The program's taps now in the chain, and how many of them are enabled.
  size_t programTaps() const;
  size_t enabledProgramTaps() const;
  // Another program holds this shortcut (virtual key code, flags), as an X11 window manager holds
  // its own keys: it is reported taken to the program asking for it; events flow as before.
  void holdElsewhere(int64_t key, uint64_t flags) { heldElsewhere_.insert({key, flags}); }
  // The lock state cannot be turned off.
  void setCapsLockRefuses(bool refuses) { capsRefuses_ = refuses; }
  bool switcherShown() const { return switcher_.shown; }

  // How events are written in the journal ("keyDown 20 flags=0x100000", "leftDown (5, 6)").
  static std::string eventText(const TapEvent& e);

 private:
  struct Tap;
  class Port;

  TapEvent keyEvent(EvType type, int64_t key, bool autorepeat) const;
  TapEvent pointerEvent(EvType type, Point p);
  void hardware(TapEvent e);
  // Runs the event through the chain from position `from`.
  void flow(TapEvent e, size_t from);
  void afterProgramTap(const std::shared_ptr<Tap>& tap, size_t index, TapEvent e);
  void arrive(const TapEvent& e);
  void notify(const std::shared_ptr<Tap>& tap, EvType notice);
  void remove(const std::shared_ptr<Tap>& tap);
  std::string tapName(const Tap& tap) const;

  DesktopContext& ctx_;
  AppTable& apps_;
  DisplayLayout& layout_;
  AXTree& ax_;
  std::vector<std::shared_ptr<Tap>> chain_;  // head first
  struct Monitor {
    uint64_t mask = 0;
    std::function<void(const TapEvent&)> fn;
  };
  std::vector<std::shared_ptr<Monitor>> monitors_;
  int nextId_ = 1;
  uint64_t held_ = 0;
  bool capsOn_ = false, capsRefuses_ = false;
  std::set<std::pair<int64_t, uint64_t>> heldElsewhere_;
  bool refuseTaps_ = false, listFails_ = false;
  double timeout_ = 1.0;
  struct Switcher {
    bool shown = false;
    size_t index = 0;
  } switcher_;
  Lifetime alive_;
};

}  // namespace vemble::plat::sim
