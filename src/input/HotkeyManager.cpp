// The manager's state and life: its configuration from the settings store, start and stop, the
// tap thread with its run loop and watchdog, installing and removing the tap, the console, and the
// tap callback's entry.

#include "input/HotkeyManager.h"

#include "input/HotkeyInternals.h"
#include "input/InputCalls.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/WindowServer.h"
#include "store/SettingsManager.h"

namespace vemble {

using namespace hotkeys;

namespace {
// Key down and up, flags changed, left down, dragged and up, right down.
constexpr uint64_t kTapMask = 0x1C4E;
constexpr double kWatchdogPeriod = 3.0;
constexpr const char* kThreadName = "com.vemble.hotkeys";
}  // namespace

// The pie menu drives the keys' pies until usePie puts another in its place.
HotkeyManager::HotkeyManager()
    : pie_(&InputCalls::defaultPie()), selfPid_(plat::apps().self().pid()) {
  // Nobody else can see the instance yet: no lock.
  desk_.onConsole = sessionIsOnConsole();
  config_ = SettingsManager::shared().hotkeyConfig();
}

// The tap thread uses the manager to its last instruction: it is stopped and waited for before
// the manager goes, also when the program quits while the thread decides an event.
HotkeyManager::~HotkeyManager() {
  *alive_ = false;
  {
    plat::LockGuard guard(life_->lock);
    life_->closing = true;
    if (plat::RunLoop* loop = life_->loop) loop->post([loop] { loop->stop(); }, "hotkeys stop");
  }
  life_->running.wait();
}

HotkeyManager& HotkeyManager::shared() {
  return plat::services().get<HotkeyManager>();
}

// ---- What other subsystems tell the keys ----

void HotkeyManager::configure(Config config) {
  {
    plat::LockGuard guard(lock_);
    config_ = std::move(config);
  }
  // A key just recorded must work at its first press: where the tap sees only the keys it
  // grabbed, the grabs follow now, not at the watchdog's next round.
  onTapThread([this] {
    if (tap_) syncSwallowed();
  });
}

HotkeyManager::Config HotkeyManager::configuration() const {
  plat::LockGuard guard(lock_);
  return config_;
}

void HotkeyManager::setHyperNumbers(bool on) {
  plat::LockGuard guard(lock_);
  config_.hyperNumbers = on;
}

void HotkeyManager::setWorkspaceCount(int count) {
  plat::LockGuard guard(lock_);
  desk_.workspaceCount = count;
}

int HotkeyManager::workspaceCount() const {
  plat::LockGuard guard(lock_);
  return desk_.workspaceCount;
}

void HotkeyManager::setSoloWorkspace(bool solo) {
  plat::LockGuard guard(lock_);
  desk_.soloWorkspace = solo;
}

bool HotkeyManager::soloWorkspace() const {
  plat::LockGuard guard(lock_);
  return desk_.soloWorkspace;
}

void HotkeyManager::setPaged(bool paged) {
  plat::LockGuard guard(lock_);
  pointer_.paged = paged;
}

bool HotkeyManager::paged() const {
  plat::LockGuard guard(lock_);
  return pointer_.paged;
}

void HotkeyManager::beginScripted(PieKind kind, bool sticky) {
  Session s{
      ReleaseKey::key(-1), 0, kind, false, Date::fromWall(plat::clock().wall()), sticky, false};
  {
    plat::LockGuard guard(lock_);
    hold_.session = s;
  }
  holdWhileOpen();
}

std::optional<bool> HotkeyManager::capsLockBefore() const {
  plat::LockGuard guard(lock_);
  return capsLockBefore_;
}

std::optional<HotkeyManager::Session> HotkeyManager::session() const {
  plat::LockGuard guard(lock_);
  return hold_.session;
}

void HotkeyManager::recordKey(std::function<void(const Recorded&)> done, bool modifiersOnly,
                              bool anyKey) {
  {
    plat::LockGuard guard(lock_);
    rec_ = hotkeys::RecorderState{std::move(done), modifiersOnly, anyKey, 0, false};
  }
  // Where the tap sees only the keys it grabbed, it takes the whole keyboard while recording.
  onTapThread([this] {
    bool recording;
    {
      plat::LockGuard guard(lock_);
      recording = static_cast<bool>(rec_.recorder);
    }
    plat::eventTaps().holdKeys(recording);
  });
}

void HotkeyManager::setEcho(std::function<void(const KeyEcho&)> echo) {
  plat::LockGuard guard(echoLock_);
  echo_ = std::move(echo);
}

std::set<std::pair<int64_t, uint64_t>> HotkeyManager::takenKeys() const {
  plat::LockGuard guard(lock_);
  return desk_.taken;
}

void HotkeyManager::usePie(HotkeyPie& pie) {
  plat::LockGuard guard(lock_);
  pie_ = &pie;
}

void HotkeyManager::main(plat::Task work) {
  plat::mainLoop().post(std::move(work), "hotkeys");
}

// ---- Start and stop ----

void HotkeyManager::start() {
  {
    plat::LockGuard guard(lock_);
    desk_.enabled = true;
  }
  std::weak_ptr<bool> alive = alive_;
  if (threadStarted_) {
    onTapThread([this, alive] {
      if (!alive.expired()) installTap();
    });
    return;
  }
  threadStarted_ = true;
  plat::WorkspaceEvents& events = plat::workspaceEvents();
  observers_.push_back(
      events.observe(plat::WsEvent::SessionResignedActive, [this, alive](const auto&) {
        if (!alive.expired()) setOnConsole(false);
      }));
  observers_.push_back(
      events.observe(plat::WsEvent::SessionBecameActive, [this, alive](const auto&) {
        if (!alive.expired()) setOnConsole(true);
      }));
  // A remapping tool that launches, quits or steps back changes how Caps Lock arrives.
  for (plat::WsEvent event :
       {plat::WsEvent::DidLaunch, plat::WsEvent::DidTerminate, plat::WsEvent::DidDeactivate})
    observers_.push_back(
        events.observe(event, [this, alive](const std::optional<plat::AppRef>& app) {
          if (alive.expired() || !app || !remapsKeys(app->snapshot.bundleID)) return;
          plat::mainLoop().postAfter(
              1.0,
              [this, alive] {
                if (!alive.expired()) refreshCapsLock();
              },
              "Caps Lock check");
        }));
  refreshCapsLock();
  // The thread counts in `running` from its first step to its last; once the manager is going
  // away it does not start to use it.
  plat::dispatch().spawnThread(kThreadName, plat::Qos::UserInteractive, [this, life = life_] {
    {
      plat::LockGuard guard(life->lock);
      if (life->closing) return;
      life->running.enter();
    }
    struct Leave {
      plat::Group& running;
      ~Leave() { running.leave(); }
    } leave{life->running};
    runTapThread();
  });
}

void HotkeyManager::stop() {
  {
    plat::LockGuard guard(lock_);
    desk_.enabled = false;
    hold_.drop();
    pointer_.swallowMouseUp = pointer_.dragging = false;
  }
  std::weak_ptr<bool> alive = alive_;
  onTapThread([this, alive] {
    if (!alive.expired()) removeTap();
  });
  plat::logf(kLog, plat::Level::Default, "hotkeys stopped");
}

void HotkeyManager::setTipClose(const std::optional<ScreenRect>& rect) {
  std::optional<Rect> box;
  if (rect) {
    std::vector<plat::ScreenInfo> screens = plat::screens().screens();
    double h = screens.empty() ? 0 : screens.front().frame.height();
    box = toWS(*rect, h);
  }
  plat::LockGuard guard(lock_);
  pointer_.tipClose = box;
}

// ---- The tap thread ----

void HotkeyManager::holdWhileOpen() {
  onTapThread([this] {
    bool open;
    {
      plat::LockGuard guard(lock_);
      open = hold_.session.has_value();
    }
    plat::eventTaps().holdInput(open);
  });
}

void HotkeyManager::onTapThread(plat::Task work) {
  plat::LockGuard guard(life_->lock);
  if (life_->loop && !life_->closing) life_->loop->post(std::move(work), "hotkeys");
}

plat::RunLoop* HotkeyManager::tapLoop() const {
  plat::LockGuard guard(life_->lock);
  return life_->loop;
}

void HotkeyManager::runTapThread() {
  std::unique_ptr<plat::RunLoop> loop = plat::dispatch().makeThreadRunLoop(kThreadName);
  {
    plat::LockGuard guard(life_->lock);
    if (life_->closing) return;
    life_->loop = loop.get();
  }
  // Nobody posts to the loop once it is going, also when the thread is ended from outside.
  struct Forget {
    TapLife& life;
    ~Forget() {
      plat::LockGuard guard(life.lock);
      life.loop = nullptr;
    }
  } forget{*life_};
  std::weak_ptr<bool> alive = alive_;
  plat::Token timer;
  // The first turn of the loop installs the tap and adds the watchdog: both belong to the loop's
  // own thread.
  loop->post(
      [this, alive, &timer, &loop] {
        if (alive.expired()) return;
        if (!installTap())
          plat::logf(kLog, plat::Level::Default,
                     "waiting for Accessibility to install the HID tap");
        // A Caps Lock report applied before this thread ran could not start the keyboards'
        // reader; without it the keyboard's own Caps Lock would be ignored until the next check.
        bool reading;
        {
          plat::LockGuard guard(lock_);
          reading = caps_.physicalCaps;
        }
        if (reading) physicalKeys().start(*loop);
        timer = loop->repeating(
            kWatchdogPeriod, 0, plat::kCommonModes,
            [this, alive] {
              if (!alive.expired()) watchdog();
            },
            "hotkeys watchdog");
      },
      "hotkeys start");
  loop->run();
  // Stopped by the manager going away: what this thread opened is closed on it.
  timer = {};
  removeTap();
  if (physicalKeys_) physicalKeys_->stop();
}

bool HotkeyManager::installTap() {
  removeTap();
  bool console, on;
  {
    plat::LockGuard guard(lock_);
    console = desk_.onConsole;
  }
  if (!console) return false;
  {
    plat::LockGuard guard(lock_);
    on = desk_.enabled;
  }
  if (!on) return false;
  if (!plat::accessibility().processTrusted()) return false;
  plat::RunLoop* loop = tapLoop();
  if (!loop) return false;
  std::weak_ptr<bool> alive = alive_;
  std::unique_ptr<plat::TapPort> port = plat::eventTaps().createHeadTap(
      kTapMask, [this, alive](plat::TapEvent& e) { return alive.expired() ? true : handle(e); },
      *loop);
  if (!port) return false;
  tap_ = std::move(port);
  tap_->setEnabled(true);
  syncSwallowed();
  plat::logf(kLog, plat::Level::Default, "HID tap installed");
  return true;
}

void HotkeyManager::removeTap() {
  if (!tap_) return;
  tap_->setEnabled(false);
  tap_->invalidate();
  tap_.reset();
  plat::eventTaps().swallowShortcuts({});
  plat::eventTaps().holdInput(false);
  plat::eventTaps().holdKeys(false);
}

void HotkeyManager::watchdog() {
  bool console, on;
  {
    plat::LockGuard guard(lock_);
    console = desk_.onConsole;
  }
  {
    plat::LockGuard guard(lock_);
    on = desk_.enabled;
  }
  if (console && on) {
    if (!tap_) {
      installTap();
    } else if (!tap_->enabled() || tapOutranked()) {
      plat::logf(kLog, plat::Level::Default, "HID tap disabled or outranked; reinstalling");
      installTap();
    }
    // Settings change the shortcuts on the main thread; the grabs follow here.
    if (tap_) syncSwallowed();
  } else if (tap_) {
    removeTap();
  }
}

bool HotkeyManager::tapOutranked() {
  auto taps = plat::eventTaps().list(128);
  if (!taps) return false;
  constexpr uint64_t kKeyDownBit = 0x400;
  Pid self = plat::apps().self().pid();
  for (const plat::TapListEntry& t : *taps)
    if (t.hidPoint && t.enabled && t.activeFilter && (t.mask & kKeyDownBit))
      return t.tappingPid != self;
  return false;
}

// ---- The console ----

void HotkeyManager::setOnConsole(bool on) {
  {
    plat::LockGuard guard(lock_);
    desk_.onConsole = on;
  }
  plat::logf(kLog, plat::Level::Default, "session %{public}@ the console", on ? "got" : "left");
  std::weak_ptr<bool> alive = alive_;
  onTapThread([this, alive, on] {
    if (alive.expired()) return;
    if (on)
      installTap();
    else
      removeTap();
  });
}

bool HotkeyManager::sessionIsOnConsole() {
  std::shared_ptr<const Dict> dict = plat::windowServer().sessionDictionary();
  if (!dict) return true;
  const Value* v = dict->find("kCGSSessionOnConsoleKey");
  if (!v) return true;
  return asBool(*v).value_or(true);
}

// ---- The callback ----

bool HotkeyManager::handle(plat::TapEvent& e) {
  if (e.type == plat::EvType::TapDisabledTimeout || e.type == plat::EvType::TapDisabledUser) {
    // Answered without the lock: the notice must not wait behind a writer.
    if (tap_) tap_->setEnabled(true);
    return true;
  }
  // Another program's Caps Lock (a hyper key's trailing toggle) tells nothing of the lock.
  const bool capsLockKey =
      e.type == plat::EvType::FlagsChanged && e.key == key::kCapsLock && e.sourcePid == 0;
  // The system toggles the lock before any tap sees the key: the flags hold the lock after it.
  const bool lockWasOn = !(e.flags & kCapsLockFlag);
  bool pass, open, recording;
  {
    plat::LockGuard guard(lock_);
    pass = decide(e) == Verdict::pass;
    open = hold_.session.has_value();
    recording = static_cast<bool>(rec_.recorder);
    // Caps Lock taken as a pie key puts the lock back to what it was before the first of such
    // presses; one that went on to the applications is the user's own.
    if (capsLockKey && !pass && !capsLockBefore_) capsLockBefore_ = lockWasOn;
    if (capsLockKey && pass) capsLockBefore_.reset();
  }
  // At once, not only when its pie ends, so that the words typed while it is open are as before.
  if (capsLockKey && !pass) main(restoreCapsLock);
  plat::eventTaps().holdInput(open);
  plat::eventTaps().holdKeys(recording);
  return pass;
}

std::vector<std::pair<int64_t, uint64_t>> HotkeyManager::swallowedShortcuts() const {
  std::vector<std::pair<int64_t, uint64_t>> out;
  auto add = [&out](const Shortcut& s) {
    if (s.key >= 0) out.emplace_back(s.key, s.mods);
  };
  for (const auto& [action, s] : config_.bindings) {
    if (action == HotkeyAction::workspaceNumber && s.key >= 0) {
      // Every top-row digit with the binding's modifiers goes to a workspace.
      for (const auto& [digit, n] : Shortcut::digitKeys()) out.emplace_back(digit, s.mods);
      continue;
    }
    add(s);
  }
  for (const Shortcut& s : config_.moreWorkspaceKeys) add(s);
  if (config_.windowSwitcher) add(*config_.windowSwitcher);
  if (config_.cmdTabPie) out.emplace_back(key::kTab, kSwitcherMod);
  return out;
}

void HotkeyManager::syncSwallowed() {
  std::vector<std::pair<int64_t, uint64_t>> keys;
  bool open;
  {
    plat::LockGuard guard(lock_);
    keys = swallowedShortcuts();
    open = hold_.session.has_value();
  }
  const std::vector<std::pair<int64_t, uint64_t>> refused =
      plat::eventTaps().swallowShortcuts(keys);
  plat::eventTaps().holdInput(open);
  std::vector<std::pair<int64_t, uint64_t>> fresh;
  for (const auto& k : refused)
    if (toldTaken_.insert(k).second) fresh.push_back(k);
  {
    plat::LockGuard guard(lock_);
    desk_.taken = {refused.begin(), refused.end()};
  }
  // Asked again every few seconds: each key is told once. Named on the main thread, where the
  // keyboard layout is read.
  if (!fresh.empty())
    main([fresh] {
      for (const auto& [key, flags] : fresh)
        plat::logf(kLog, plat::Level::Error,
                   "%{public}@ is taken by another program (the window manager?): it stays with "
                   "that program",
                   Shortcut{key, flags}.text(false));
    });
}

}  // namespace vemble
