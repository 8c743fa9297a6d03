#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Date.h"
#include "base/Geometry.h"
#include "input/CapsLockCheck.h"
#include "input/core/PieKey.h"
#include "input/core/PieKeyMap.h"
#include "input/core/PieKind.h"
#include "platform/EventTaps.h"
#include "platform/RunLoop.h"
#include "platform/Sync.h"
#include "platform/Types.h"
#include "store/Shortcut.h"

namespace vemble {

class HotkeyPie;

// Reads the keyboards' own modifier keys and Caps Lock from the devices themselves (needs Input
// Monitoring). Opened and closed on the hotkey thread's run loop, where `changed` runs.
class PhysicalKeys {
 public:
  explicit PhysicalKeys(std::function<void(uint32_t usage, bool down)> changed)
      : changed_(std::move(changed)) {}
  PhysicalKeys(const PhysicalKeys&) = delete;
  PhysicalKeys& operator=(const PhysicalKeys&) = delete;

  // Opens the reader on `loop` (the calling thread's); nothing when one is open, also after a
  // failed open, until stop.
  void start(plat::RunLoop& loop);
  void stop();

 private:
  std::function<void(uint32_t, bool)> changed_;
  bool open_ = false;  // a reader was opened (successfully or not) and not closed since
};

// The input layer: an active event tap at the head of the HID event stream, on a thread of its own
// ("com.vemble.hotkeys") with its own run loop, decides for every key, modifier change and the few
// mouse events a pie needs whether it is swallowed or passed on (two kinds pass changed: a drag in
// an open pie goes on as a move, a hyper digit as F18). It opens and drives the pies, runs the
// direct workspace hotkeys, records keys for the settings and echoes them to the tour. All
// user-interface work goes to the main queue; the tap thread never waits for the main thread.
//
// `lock` guards every field below except where marked; other subsystems write their fields only
// while holding it, for exactly the assignment, and never call out or post while holding it. Lock
// order: `lock`, then the pie's release lock (`HotkeyPie::queueRelease`) or `echoLock`.
//
// The type is spread over files by concern:
//   HotkeyManager.cpp       state, start and stop, the tap thread, its watchdog, the console
//   HotkeyEvents.cpp        the tap callback: normalising an event and dispatching it
//   HotkeySessions.cpp      which pie a key asks for, hold sessions and how they end
//   HotkeyOpenPie.cpp       keys and clicks with a pie open, direct workspace hotkeys
//   HotkeyModifiers.cpp     modifier-only shortcuts, Cmd+Tab, the Caps Lock lock state
//   HotkeyRecording.cpp     key recording and the tour's key echo
//   HotkeyHyper.cpp         the Caps Lock check's report, the keyboards' own Caps Lock, hyper keys
class HotkeyManager {
 public:
  // What ends a hold-to-use pie session.
  struct ReleaseKey {
    enum class Kind { key, rawCaps, modifiers, cmdTab };
    Kind kind = Kind::key;
    int64_t code = 0;  // key: −1 for Caps Lock and the scripted pie, 90 for a Caps Lock alias

    static ReleaseKey key(int64_t code) { return {Kind::key, code}; }
    static ReleaseKey rawCaps() { return {Kind::rawCaps, 0}; }
    static ReleaseKey modifiers() { return {Kind::modifiers, 0}; }
    static ReleaseKey cmdTab() { return {Kind::cmdTab, 0}; }
    bool isKey(int64_t c) const { return kind == Kind::key && code == c; }
    friend bool operator==(const ReleaseKey&, const ReleaseKey&) = default;
  };

  // The open hold-to-use pie.
  struct Session {
    ReleaseKey release;
    uint64_t modifier = 0;  // event flags that must stay held
    PieKind kind;
    bool switcher = false;  // opened by macOS's next-window key as a window switcher
    Date start;             // wall clock: hold times are measured from it
    bool sticky = false;    // the hold is over; the pie stays open until a click, key or press
    bool rearmed = false;   // sticky modifier-only session: the modifiers were pressed again
  };

  // The result of one recording.
  struct Recorded {
    enum class Kind { shortcut, cancel, off };
    Kind kind = Kind::cancel;
    Shortcut shortcut;  // shortcut only
    static Recorded of(Shortcut s) { return {Kind::shortcut, s}; }
    friend bool operator==(const Recorded&, const Recorded&) = default;
  };

  // One key or modifier change as the tour's keyboard pictures light it.
  struct KeyEcho {
    std::set<std::string> modifiers;                  // "⌘", "⌥", "⇧", "⌃", "fn"
    std::optional<std::pair<std::string, bool>> key;  // (symbol, down); none for a modifier change
    friend bool operator==(const KeyEcho&, const KeyEcho&) = default;
  };

  // A recent step of the growing modifiers (hyper-key detection).
  struct Climb {
    double t = 0;       // system uptime
    uint64_t held = 0;  // modifier flags
  };

  HotkeyManager();
  ~HotkeyManager();
  HotkeyManager(const HotkeyManager&) = delete;
  HotkeyManager& operator=(const HotkeyManager&) = delete;

  // The program's single instance, created on first use; its configuration comes from the
  // settings store. [main]
  static HotkeyManager& shared();

  // Turns hotkeys on: the first call observes the console, starts the tap thread and installs the
  // tap; a later call installs the tap again on that thread. [main]
  void start();
  // Turns hotkeys off and removes the tap; every open session and held state is dropped. [main]
  void stop();
  // The close box of the pie's tip bubble, in screen space; none clears it. [main]
  void setTipClose(const std::optional<ScreenRect>& rect);
  // The pie the keys open and drive; the pie menu unless another was put in its place. [main]
  void usePie(HotkeyPie& pie);
  // Runs work on the main queue; the tap thread never waits for it.
  static void main(plat::Task work);

  // The tap's callback: answers whether the event goes on (possibly changed). [tap]
  bool handle(plat::TapEvent& event);

  // The URL scheme's scripted pie: its key let go, or closed. [main]
  void scriptedLetGo();
  void scriptedClose();

  // Runs the Caps Lock check and applies its report (aliases, Escape as Caps Lock, the hyper
  // key, reading the keyboards' own Caps Lock), then hands the report to `then`. [main]
  void refreshCapsLock(std::function<void(const CapsLockCheck::Report&)> then = nullptr);
  // One key change read from a keyboard device. [tap]
  void physicalKey(uint32_t usage, bool down);

  // Turns the Caps Lock lock state off 0.05 s later, after Caps Lock served as a pie key. [main]
  static void restoreCapsLock();
  // The same from any thread, through the main queue.
  static void restoreCapsLockAsync();

  // The owner name of another process's window above the pie's level at the point
  // (window-server space), if any. [any]
  static std::optional<std::string> overlayAbovePie(Point point);

  // ---- The pie's clicks and keys on the main queue ----
  // A click that would end the pie: none when the pie keeps its session (a badge, the "+", a page
  // turned); otherwise the session ended and whether Caps Lock must be restored.
  std::optional<bool> endSessionUnlessKept(bool shift, bool ctrl, bool opt);
  // None when the pointed or hovered slot is a page arrow (the page turns, the session stays);
  // otherwise the session ended and whether it was a raw Caps Lock session.
  std::optional<bool> endSessionUnlessFlipped(bool byKey, bool hovered);
  // A delete-like key on the hovered item.
  void actLikeX(PieCommand command);

  // ---- Guarded by `lock` ----
  plat::Mutex lock{"HotkeyManager.lock"};
  std::optional<Session> session;
  std::set<int64_t> swallowKeyUps;  // key codes whose next key-up is swallowed
  bool cmdTabbing = false;          // ⌘Tab went to the system's switcher; ⌘ still held
  bool soloWorkspace = false;       // the active workspace holds one application (window tracker)
  bool heldTab = false;             // ⌘Tab held back in a one-app workspace
  bool swallowMouseUp = false;      // the press closed the pie's tip
  bool dragging = false;            // the left button went down in an open pie and is still down
  Point dragStart;
  bool dragMoved = false;        // the pointer moved 4 pt or more from dragStart since
  int workspaceCount = 1;        // bound of the numbered workspace keys (workspace manager)
  bool capsHeld = false;         // Caps Lock as key 90, bound to no pie, held without ⌘
  std::set<int64_t> capsDigits;  // digits whose key-down went on as F18
  bool hyperNumbers = false;     // Hyper Key + 1–9 goes to a workspace (settings window)
  bool cmdTabPie = false;        // ⌘Tab opens the app pie (settings store)
  std::optional<Shortcut> windowSwitcher;         // opens the window pie as a switcher; absent: off
  std::map<HotkeyAction, Shortcut> bindings;      // an action that is off has no entry
  std::vector<Shortcut> moreWorkspaceKeys;        // further keys that open the workspace pie
  PieKeyMap pieKeys;                              // keys inside an open pie
  std::function<void(const Recorded&)> recorder;  // set while a key is being recorded
  bool recordModifiersOnly = false;               // a modifier chord alone may be recorded
  bool recordAnyKey = false;                      // Delete keys are keys, not "off"
  uint64_t recordedMods = 0;                      // modifiers seen in the current chord
  bool recordKeyed = false;                       // a key or click came during the chord
  bool fnDown = false;
  uint64_t heldMods = 0;          // ⇧⌃⌥⌘, plus fn while fnDown
  bool modsUsed = false;          // a key, Caps Lock or click came while modifiers were held
  std::optional<Rect> tipClose;   // the tip's close box, window-server space
  bool paged = false;             // the open pie has more than one page (pie menu)
  std::set<int64_t> capsAliases;  // key codes another tool sends for Caps Lock
  bool escapeIsCaps = false;      // Esc with modifiers may be Caps Lock
  bool escAsCaps = false;         // the Esc down now was read as Caps Lock
  std::vector<Climb> climb;
  bool hyperCaps = false;
  uint64_t hyperMask = 0;  // bits a hyper key adds, removed from every event's flags
  uint64_t hyperBase = 0;
  double hyperUpAt = 0;  // system uptime when a hyper key was let go; 0: none
  uint64_t karabinerHyper = 0;
  bool physicalCaps = false;         // the keyboard's own Caps Lock is read from the device
  std::map<uint32_t, int> physDown;  // HID usage → keyboards on which it is down
  bool physSession = false;          // the open session came from the keyboard's own Caps Lock
  bool onConsole = true;             // this login session owns the console
  bool enabled = true;               // hotkeys are on
  // Keyed shortcuts (virtual key code, flags) another program held when the tap last asked for
  // them (the window manager's own keys): they stay with that program. Written by the tap thread.
  std::set<std::pair<int64_t, uint64_t>> taken;

  // ---- Guarded by `echoLock` ----
  plat::Mutex echoLock{"HotkeyManager.echoLock"};
  std::function<void(const KeyEcho&)> echo;  // the tour's key echo

 private:
  // What the tap callback decided.
  enum class Verdict { pass, swallow };
  // The normalised event the decision works on.
  struct Event;

  // ---- The tap and its thread (tap thread only unless marked) ----
  bool installTap();
  void removeTap();
  void runTapThread();
  void watchdog();
  // [main]
  void setOnConsole(bool on);
  // Performs work on the tap thread's run loop, when it runs. [any]
  void onTapThread(plat::Task work);
  static bool sessionIsOnConsole();
  static bool tapOutranked();
  // The keyed shortcuts whose presses the tap may swallow. Under lock.
  std::vector<std::pair<int64_t, uint64_t>> swallowedShortcuts() const;
  // Hands them, and whether a pie is open, to the platform's taps.
  void syncSwallowed();

  // ---- The decision (tap thread, under lock) ----
  Verdict decide(plat::TapEvent& e);
  Verdict keyDown(Event& ev, plat::TapEvent& e);
  Verdict keyDownNoPie(Event& ev, plat::TapEvent& e);
  Verdict keyDownOpenPie(Event& ev);
  Verdict pieShortcutsWhileOpen(Event& ev);
  Verdict commaStep();
  Verdict keyUp(Event& ev, plat::TapEvent& e);
  Verdict flagsChanged(Event& ev);
  Verdict rawCapsLock(Event& ev);
  Verdict leftDown(Event& ev);
  Verdict leftDragged(plat::TapEvent& e);
  Verdict leftUp(Event& ev);
  Verdict rightDown(Event& ev);

  // ---- Sessions ----
  struct Requested {
    PieKind kind;
    uint64_t modifier = 0;
    bool switcher = false, shiftIsKey = false;
  };
  std::optional<Requested> requestedPie(int64_t key, uint64_t flags, bool flagsChange) const;
  // Stores a held session and opens its pie.
  void begin(const Requested& r, ReleaseKey release);
  // Ends the open session; true when it was a raw Caps Lock session.
  bool endSession();
  bool stayOpen(bool shift, bool ctrl, bool opt);
  // The hold is over: the session turns sticky and the main thread decides what the release does.
  void letGo(double held, bool byModifiers, bool shift, bool ctrl, bool opt);
  void stayOpenDecision(bool byModifiers, double held, bool shift, bool ctrl, bool opt);
  void noteOffKey(int64_t key, uint64_t flags, bool flagsChange) const;
  double heldSeconds() const;
  // The pie, on the main thread.
  HotkeyPie& pie() { return *pie_; }
  // Pie calls that end a raw Caps Lock session are followed by the lock state's reset.
  static void postPie(plat::Task call, bool restoreCaps);

  // ---- Keys and clicks with a pie open, workspace hotkeys ----
  bool workspaceHotkey(int64_t key, uint64_t flags, bool autorepeat);
  bool trailingTap(plat::EvType type, int64_t key);
  void cancelUndrawnModifierPie(const Event& ev);

  // ---- Modifier-only shortcuts and Cmd+Tab ----
  bool modifiersChanged(const Event& ev);
  std::optional<PieKind> modifierPie(uint64_t flags) const;
  void cancelModifierSession(const char* reason, bool keyUsed);
  // A key-down or a raw Caps Lock change with a modifier-only session open.
  void modifierSessionInterrupted(const char* reason);
  std::optional<Verdict> cmdTabWithPie(Event& ev);
  std::optional<Verdict> cmdTabNoPie(Event& ev);
  std::optional<Verdict> commandLetGo(Event& ev);
  void revealSwitcher();

  // ---- Hyper keys and the keyboards' own keys ----
  void applyCapsReport(const CapsLockCheck::Report& report);
  // A modifier change while a hyper key is known; true when it was dealt with here.
  bool hyperFlagsChanged(uint64_t flags);
  // The keyboards' own Caps Lock, or a hyper key, was let go while its session was held.
  void capsLetGo(uint64_t own, const char* releaseLine);
  // The reader of the keyboards' own keys, created on first use. [tap]
  PhysicalKeys& physicalKeys();
  // When a known remapping tool launches or quits, the check runs again.
  static bool remapsKeys(const std::optional<std::string>& bundleID);

  // ---- Recording and echo ----
  struct RecordResult {
    Recorded recorded;
    bool pass = false;
  };
  std::optional<RecordResult> record(const Event& ev);
  void sendEcho(plat::EvType type, int64_t key, uint64_t flags);

  // Written under `lock` on the main thread; the tap thread queues a release through it, under
  // `lock`.
  HotkeyPie* pie_;
  Pid selfPid_ = 0;
  std::unique_ptr<plat::TapPort> tap_;                // tap thread only
  std::atomic<plat::RunLoop*> tapRunLoop_{nullptr};   // set once by the tap thread
  bool threadStarted_ = false;                        // main thread only
  std::vector<plat::Token> observers_;                // main thread only
  std::unique_ptr<PhysicalKeys> physicalKeys_;        // tap thread only
  std::set<std::pair<int64_t, uint64_t>> toldTaken_;  // logged as taken once; tap thread only
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vemble
