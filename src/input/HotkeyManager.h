#pragma once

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
#include "input/HotkeyState.h"
#include "input/core/PieKey.h"
#include "input/core/PieKeyMap.h"
#include "input/core/PieKind.h"
#include "platform/EventTaps.h"
#include "platform/RunLoop.h"
#include "platform/Sync.h"
#include "platform/ThreadSafety.h"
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
// The lock guards the keys' state (HotkeyState.h); other subsystems change it only through the
// named operations below, each of which holds it for exactly its write and never calls out or
// posts while holding it. Lock order: the lock, then the pie's release lock
// (`HotkeyPie::queueRelease`, `HotkeyPie::queueLetGo`) or the echo lock.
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
  using ReleaseKey = hotkeys::ReleaseKey;
  using Session = hotkeys::Session;
  using Recorded = hotkeys::Recorded;
  // What the settings store configures (bindings, pie keys, switcher keys).
  using Config = hotkeys::Config;

  // One key or modifier change as the tour's keyboard pictures light it.
  struct KeyEcho {
    std::set<std::string> modifiers;                  // "⌘", "⌥", "⇧", "⌃", "fn"
    std::optional<std::pair<std::string, bool>> key;  // (symbol, down); none for a modifier change
    friend bool operator==(const KeyEcho&, const KeyEcho&) = default;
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

  // Puts the Caps Lock lock back 0.05 s later, after Caps Lock served as a pie key: to what it was
  // before Caps Lock pressed as a pie key toggled it, else off. [main]
  static void restoreCapsLock();
  // The lock before the Caps Lock presses taken as pie keys since the user's own last one.
  std::optional<bool> capsLockBefore() const VEMBLE_EXCLUDES(lock_);
  // The same from any thread, through the main queue.
  static void restoreCapsLockAsync();

  // The owner name of another process's window above the pie's level at the point
  // (window-server space), if any. [any]
  static std::optional<std::string> overlayAbovePie(Point point);

  // ---- The pie's clicks and keys on the main queue ----
  // A click at `at` that would end the pie: none when the pie keeps its session (a badge, the "+",
  // a page turned); otherwise the session ended and whether Caps Lock must be restored.
  std::optional<bool> endSessionUnlessKept(bool shift, bool ctrl, bool opt, ScreenPoint at);
  // None when the slot at `at`, or the hovered one, is a page arrow (the page turns, the session
  // stays); otherwise the session ended and whether it was a raw Caps Lock session.
  std::optional<bool> endSessionUnlessFlipped(bool byKey, bool hovered, ScreenPoint at);
  // A delete-like key on the hovered item.
  void actLikeX(PieCommand command);

  // ---- What other subsystems tell the keys; each takes the lock for its write alone ----
  // The settings store's configuration, replaced whole. [main]
  void configure(Config config) VEMBLE_EXCLUDES(lock_);
  Config configuration() const VEMBLE_EXCLUDES(lock_);
  // The same, for a caller that holds the lock already.
  const Config& configurationLocked() const VEMBLE_REQUIRES(lock_) { return config_; }
  // Whether Hyper Key plus a digit goes to a workspace (the settings window's Keyboard page).
  void setHyperNumbers(bool on) VEMBLE_EXCLUDES(lock_);
  // The number of workspaces, the bound of the numbered workspace keys (workspace manager).
  void setWorkspaceCount(int count) VEMBLE_EXCLUDES(lock_);
  int workspaceCount() const VEMBLE_EXCLUDES(lock_);
  // Whether the active workspace holds one application (window tracker).
  void setSoloWorkspace(bool solo) VEMBLE_EXCLUDES(lock_);
  bool soloWorkspace() const VEMBLE_EXCLUDES(lock_);
  // Whether the drawn pie has more than one page (the pie, never under its release lock).
  void setPaged(bool paged) VEMBLE_EXCLUDES(lock_);
  bool paged() const VEMBLE_EXCLUDES(lock_);
  // The URL scheme's scripted pie opens: a session that Caps Lock's release key ends, sticky when
  // it needs no hold. The caller opens the pie itself. [main]
  void beginScripted(PieKind kind, bool sticky) VEMBLE_EXCLUDES(lock_);
  // The open session, if any.
  std::optional<Session> session() const VEMBLE_EXCLUDES(lock_);
  // Records the next key or chord for the settings window or the tour; `done` gets the result on
  // the main queue. A recording asked for while one runs replaces it. [main]
  void recordKey(std::function<void(const Recorded&)> done, bool modifiersOnly, bool anyKey)
      VEMBLE_EXCLUDES(lock_);
  // The tour's key echo; none turns it off.
  void setEcho(std::function<void(const KeyEcho&)> echo) VEMBLE_EXCLUDES(echoLock_);
  // Keyed shortcuts (virtual key code, flags) another program held when the tap last asked for
  // them: they stay with that program.
  std::set<std::pair<int64_t, uint64_t>> takenKeys() const VEMBLE_EXCLUDES(lock_);
  // The lock that guards the keys' state, for callers that must observe it held (the order:
  // this lock, then the pie's release lock or the echo lock).
  plat::Mutex& lock() VEMBLE_RETURN_CAPABILITY(lock_) { return lock_; }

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
  // Holds the keyboard and the pointer while a pie is open, lets them go once it is not: for a
  // session begun or ended off the tap's own decisions (a URL, a click's end on the main queue),
  // so that it need not wait for the next event the tap sees.
  void holdWhileOpen();
  // The tap thread's run loop while it runs. [tap]
  plat::RunLoop* tapLoop() const;
  static bool sessionIsOnConsole();
  static bool tapOutranked();
  // The keyed shortcuts whose presses the tap may swallow. Under lock.
  std::vector<std::pair<int64_t, uint64_t>> swallowedShortcuts() const VEMBLE_REQUIRES(lock_);
  // Hands them, and whether a pie is open, to the platform's taps.
  void syncSwallowed();

  // ---- The decision (tap thread, under lock) ----
  Verdict decide(plat::TapEvent& e) VEMBLE_REQUIRES(lock_);
  Verdict keyDown(Event& ev, plat::TapEvent& e) VEMBLE_REQUIRES(lock_);
  Verdict keyDownNoPie(Event& ev, plat::TapEvent& e) VEMBLE_REQUIRES(lock_);
  Verdict keyDownOpenPie(Event& ev) VEMBLE_REQUIRES(lock_);
  Verdict pieShortcutsWhileOpen(Event& ev) VEMBLE_REQUIRES(lock_);
  Verdict commaStep() VEMBLE_REQUIRES(lock_);
  Verdict keyUp(Event& ev, plat::TapEvent& e) VEMBLE_REQUIRES(lock_);
  Verdict flagsChanged(Event& ev) VEMBLE_REQUIRES(lock_);
  Verdict rawCapsLock(Event& ev) VEMBLE_REQUIRES(lock_);
  Verdict leftDown(Event& ev) VEMBLE_REQUIRES(lock_);
  Verdict leftDragged(plat::TapEvent& e) VEMBLE_REQUIRES(lock_);
  Verdict leftUp(Event& ev) VEMBLE_REQUIRES(lock_);
  Verdict rightDown(Event& ev) VEMBLE_REQUIRES(lock_);

  // ---- Sessions ----
  struct Requested {
    PieKind kind;
    uint64_t modifier = 0;
    bool switcher = false, shiftIsKey = false;
  };
  std::optional<Requested> requestedPie(int64_t key, uint64_t flags, bool flagsChange) const
      VEMBLE_REQUIRES(lock_);
  // Stores a held session and opens its pie.
  void begin(const Requested& r, ReleaseKey release) VEMBLE_REQUIRES(lock_);
  // Ends the open session; true when it was a raw Caps Lock session.
  bool endSession() VEMBLE_REQUIRES(lock_);
  // `at`: where the let-go's event had the pointer (window-server space), none when it had no
  // pointer (a keyboard device's own key, the URL scheme).
  bool stayOpen(bool shift, bool ctrl, bool opt, std::optional<Point> at) VEMBLE_REQUIRES(lock_);
  // The hold is over: the session turns sticky and the main thread decides what the release does.
  void letGo(double held, bool byModifiers, bool shift, bool ctrl, bool opt,
             std::optional<Point> at) VEMBLE_REQUIRES(lock_);
  // The same once the session is sticky.
  void holdOver(double held, bool byModifiers, bool shift, bool ctrl, bool opt,
                std::optional<Point> at) VEMBLE_REQUIRES(lock_);
  // [main]
  void stayOpenDecision(bool byModifiers, double held, bool shift, bool ctrl, bool opt,
                        std::optional<Point> at) VEMBLE_EXCLUDES(lock_);
  void noteOffKey(int64_t key, uint64_t flags, bool flagsChange) const VEMBLE_REQUIRES(lock_);
  double heldSeconds() const VEMBLE_REQUIRES(lock_);
  // The pie, on the main thread.
  HotkeyPie& pie() { return *pie_; }
  // Pie calls that end a raw Caps Lock session are followed by the lock state's reset.
  static void postPie(plat::Task call, bool restoreCaps);
  // The same for the decision on a let-go: the pie's pointer tracker holds still until it runs.
  void postLetGo(plat::Task call, bool restoreCaps) VEMBLE_REQUIRES(lock_);
  // Where a let-go happened, in screen space: the point its event carried (window-server space),
  // else, for one that carried none, the pointer now. The pie picks there, not where the pointer
  // went while the let-go waited for the main queue. [main]
  static ScreenPoint letGoPoint(std::optional<Point> at);

  // ---- Keys and clicks with a pie open, workspace hotkeys ----
  bool workspaceHotkey(int64_t key, uint64_t flags, bool autorepeat) VEMBLE_REQUIRES(lock_);
  bool trailingTap(plat::EvType type, int64_t key) VEMBLE_REQUIRES(lock_);
  void cancelUndrawnModifierPie(const Event& ev) VEMBLE_REQUIRES(lock_);

  // ---- Modifier-only shortcuts and Cmd+Tab ----
  bool modifiersChanged(const Event& ev) VEMBLE_REQUIRES(lock_);
  std::optional<PieKind> modifierPie(uint64_t flags) const VEMBLE_REQUIRES(lock_);
  void cancelModifierSession(const char* reason, bool keyUsed) VEMBLE_REQUIRES(lock_);
  // A key-down or a raw Caps Lock change with a modifier-only session open.
  void modifierSessionInterrupted(const char* reason) VEMBLE_REQUIRES(lock_);
  std::optional<Verdict> cmdTabWithPie(Event& ev) VEMBLE_REQUIRES(lock_);
  std::optional<Verdict> cmdTabNoPie(Event& ev) VEMBLE_REQUIRES(lock_);
  std::optional<Verdict> commandLetGo(Event& ev) VEMBLE_REQUIRES(lock_);
  void revealSwitcher();

  // ---- Hyper keys and the keyboards' own keys ----
  void applyCapsReport(const CapsLockCheck::Report& report);
  // A modifier change while a hyper key is known; true when it was dealt with here.
  bool hyperFlagsChanged(uint64_t flags, Point at) VEMBLE_REQUIRES(lock_);
  // The keyboards' own Caps Lock, or a hyper key, was let go while its session was held; `at` as
  // for stayOpen.
  void capsLetGo(uint64_t own, const char* releaseLine, std::optional<Point> at)
      VEMBLE_REQUIRES(lock_);
  // The reader of the keyboards' own keys, created on first use. [tap]
  PhysicalKeys& physicalKeys();
  // When a known remapping tool launches or quits, the check runs again.
  static bool remapsKeys(const std::optional<std::string>& bundleID);

  // ---- Recording and echo ----
  struct RecordResult {
    Recorded recorded;
    bool pass = false;
  };
  std::optional<RecordResult> record(const Event& ev) VEMBLE_REQUIRES(lock_);
  void sendEcho(plat::EvType type, int64_t key, uint64_t flags) VEMBLE_REQUIRES(lock_)
      VEMBLE_EXCLUDES(echoLock_);

  // ---- State ----
  mutable plat::Mutex lock_{"HotkeyManager.lock"};
  Config config_ VEMBLE_GUARDED_BY(lock_);
  hotkeys::CapsSettings caps_ VEMBLE_GUARDED_BY(lock_);
  hotkeys::HoldState hold_ VEMBLE_GUARDED_BY(lock_);
  hotkeys::PointerState pointer_ VEMBLE_GUARDED_BY(lock_);
  hotkeys::RecorderState rec_ VEMBLE_GUARDED_BY(lock_);
  hotkeys::DeskFacts desk_ VEMBLE_GUARDED_BY(lock_);
  std::optional<bool> capsLockBefore_ VEMBLE_GUARDED_BY(lock_);

  plat::Mutex echoLock_{"HotkeyManager.echoLock"};
  std::function<void(const KeyEcho&)> echo_ VEMBLE_GUARDED_BY(echoLock_);  // the tour's key echo

  // Written under the lock on the main thread; the tap thread queues a release through it, under
  // the lock.
  HotkeyPie* pie_;
  Pid selfPid_ = 0;
  std::unique_ptr<plat::TapPort> tap_;                // tap thread only
  bool threadStarted_ = false;                        // main thread only
  std::vector<plat::Token> observers_;                // main thread only
  std::unique_ptr<PhysicalKeys> physicalKeys_;        // tap thread only
  std::set<std::pair<int64_t, uint64_t>> toldTaken_;  // logged as taken once; tap thread only
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // The tap thread's life, shared with the thread so that it outlives the manager: the manager
  // going away stops the thread's run loop and waits for the thread to be gone.
  struct TapLife {
    plat::Mutex lock{"HotkeyManager.tapLife"};
    plat::RunLoop* loop VEMBLE_GUARDED_BY(lock) = nullptr;  // while the thread runs it
    bool closing VEMBLE_GUARDED_BY(lock) = false;           // the manager is going away
    plat::Group running;                                    // the thread, until its body is gone
  };
  std::shared_ptr<TapLife> life_ = std::make_shared<TapLife>();
};

}  // namespace vemble
