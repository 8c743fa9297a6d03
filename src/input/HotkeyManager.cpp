// The manager's state and life: its configuration from the settings store, start and stop, the
// tap thread with its run loop and watchdog, installing and removing the tap, the console, and the
// tap callback's entry.

#include "input/HotkeyManager.h"

#include "input/HotkeyInternals.h"
#include "input/InputCalls.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"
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
  onConsole = sessionIsOnConsole();
  // Nobody else can see the instance yet: no lock.
  SettingsManager& settings = SettingsManager::shared();
  for (HotkeyAction a : kAllHotkeyActions)
    if (auto s = settings.shortcut(a)) bindings[a] = *s;
  moreWorkspaceKeys = settings.moreWorkspacePieKeys();
  pieKeys = settings.pieKeyMap();
  hyperNumbers = settings.hyperNumbers();
  cmdTabPie = settings.cmdTabAppPie();
  if (settings.windowPieSwitcher()) windowSwitcher = settings.windowSwitcherKey();
}

HotkeyManager::~HotkeyManager() {
  *alive_ = false;
}

HotkeyManager& HotkeyManager::shared() {
  return plat::services().get<HotkeyManager>();
}

void HotkeyManager::usePie(HotkeyPie& pie) {
  plat::LockGuard guard(lock);
  pie_ = &pie;
}

void HotkeyManager::main(plat::Task work) {
  plat::mainLoop().post(std::move(work), "hotkeys");
}

// ---- Start and stop ----

void HotkeyManager::start() {
  {
    plat::LockGuard guard(lock);
    enabled = true;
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
  plat::dispatch().spawnThread(kThreadName, plat::Qos::UserInteractive, [this, alive] {
    if (!alive.expired()) runTapThread();
  });
}

void HotkeyManager::stop() {
  {
    plat::LockGuard guard(lock);
    enabled = false;
    session.reset();
    swallowKeyUps.clear();
    cmdTabbing = heldTab = swallowMouseUp = dragging = capsHeld = false;
    capsDigits.clear();
    heldMods = 0;
    modsUsed = false;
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
  plat::LockGuard guard(lock);
  tipClose = box;
}

// ---- The tap thread ----

void HotkeyManager::onTapThread(plat::Task work) {
  if (plat::RunLoop* loop = tapRunLoop_.load()) loop->post(std::move(work), "hotkeys");
}

void HotkeyManager::runTapThread() {
  std::unique_ptr<plat::RunLoop> loop = plat::dispatch().makeThreadRunLoop(kThreadName);
  tapRunLoop_.store(loop.get());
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
          plat::LockGuard guard(lock);
          reading = physicalCaps;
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
}

bool HotkeyManager::installTap() {
  removeTap();
  bool console, on;
  {
    plat::LockGuard guard(lock);
    console = onConsole;
  }
  if (!console) return false;
  {
    plat::LockGuard guard(lock);
    on = enabled;
  }
  if (!on) return false;
  if (!plat::accessibility().processTrusted()) return false;
  plat::RunLoop* loop = tapRunLoop_.load();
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
}

void HotkeyManager::watchdog() {
  bool console, on;
  {
    plat::LockGuard guard(lock);
    console = onConsole;
  }
  {
    plat::LockGuard guard(lock);
    on = enabled;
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
    plat::LockGuard guard(lock);
    onConsole = on;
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
  std::optional<Dict> dict = plat::windowServer().sessionDictionary();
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
  bool pass, open;
  {
    plat::LockGuard guard(lock);
    pass = decide(e) == Verdict::pass;
    open = session.has_value();
  }
  plat::eventTaps().holdInput(open);
  return pass;
}

std::vector<std::pair<int64_t, uint64_t>> HotkeyManager::swallowedShortcuts() const {
  std::vector<std::pair<int64_t, uint64_t>> out;
  auto add = [&out](const Shortcut& s) {
    if (s.key >= 0) out.emplace_back(s.key, s.mods);
  };
  for (const auto& [action, s] : bindings) {
    if (action == HotkeyAction::workspaceNumber && s.key >= 0) {
      // Every top-row digit with the binding's modifiers goes to a workspace.
      for (const auto& [digit, n] : Shortcut::digitKeys()) out.emplace_back(digit, s.mods);
      continue;
    }
    add(s);
  }
  for (const Shortcut& s : moreWorkspaceKeys) add(s);
  if (windowSwitcher) add(*windowSwitcher);
  if (cmdTabPie) out.emplace_back(48, kCmd);
  return out;
}

void HotkeyManager::syncSwallowed() {
  std::vector<std::pair<int64_t, uint64_t>> keys;
  bool open;
  {
    plat::LockGuard guard(lock);
    keys = swallowedShortcuts();
    open = session.has_value();
  }
  const std::vector<std::pair<int64_t, uint64_t>> refused =
      plat::eventTaps().swallowShortcuts(keys);
  plat::eventTaps().holdInput(open);
  std::vector<std::pair<int64_t, uint64_t>> fresh;
  for (const auto& k : refused)
    if (toldTaken_.insert(k).second) fresh.push_back(k);
  {
    plat::LockGuard guard(lock);
    taken = {refused.begin(), refused.end()};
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
