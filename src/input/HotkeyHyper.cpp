// Caps Lock when other tools stand in the way: applying the Caps Lock check's report, the
// keyboards' own Caps Lock read from the devices, and a hyper key recognised from the timing of
// the modifier changes it produces.

#include <algorithm>
#include <cstdio>
#include <string>

#include "input/HotkeyInternals.h"
#include "input/HotkeyPie.h"
#include "platform/Clock.h"
#include "platform/InputDevices.h"
#include "platform/Platform.h"

namespace vemble {

using namespace hotkeys;

namespace {

// Modifiers that arrive closer together than this came from one tool's chord.
constexpr double kChordGap = 0.022;
// After the keyboard's own Caps Lock is let go, the lock state is put back this much later.
constexpr double kPhysicalRestoreDelay = 0.25;

constexpr uint32_t kCapsLockUsage = 57;

// The modifiers held on the keyboards themselves (usages 224–231), as the modifier table reads
// them: the same keys give the same flags as the events do.
uint64_t ownModifiers(const std::map<uint32_t, int>& down) {
  // Usage 0 in the table never counts as held, and a missing entry counts as up.
  auto held = [&down](uint32_t usage) {
    auto it = down.find(usage);
    return usage != 0 && it != down.end() && it->second > 0;
  };
  uint64_t own = 0;
  for (const mods::ModifierKey& m : mods::kModifierKeys)
    if (held(m.leftUsage) || held(m.rightUsage)) own |= m.flag;
  return own;
}

std::string hexText(uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(v));
  return b;
}

}  // namespace

// ---- The Caps Lock check's report ----

bool HotkeyManager::remapsKeys(const std::optional<std::string>& bundleID) {
  if (!bundleID) return false;
  // Any identifier with this prefix matches; the ones below must match in full.
  if (bundleID->rfind("org.pqrs.", 0) == 0) return true;  // Karabiner-Elements
  for (const char* id : {"com.knollsoft.Hyperkey", "com.knollsoft.Superkey", "com.raycast.macos",
                         "com.hegenberg.BetterTouchTool"})
    if (*bundleID == id) return true;
  return false;
}

void HotkeyManager::refreshCapsLock(std::function<void(const CapsLockCheck::Report&)> then) {
  std::weak_ptr<bool> alive = alive_;
  CapsLockCheck::detect([this, alive, then = std::move(then)](const CapsLockCheck::Report& r) {
    if (alive.expired()) return;
    applyCapsReport(r);
    if (then) then(r);
  });
}

void HotkeyManager::applyCapsReport(const CapsLockCheck::Report& r) {
  // The devices are read only when no tool was found to take Caps Lock over; otherwise one press
  // could be seen twice, as the remapped key and as the keyboard's own. It also needs the Input
  // Monitoring grant.
  const bool reading =
      r.aliases.empty() && !r.raycastF20 && !r.karabinerOn && !r.keydOn && r.listenGranted;
  bool changed;
  {
    plat::LockGuard guard(lock_);
    // Compared before the old values are overwritten. The result only decides about the log line;
    // the devices are started or stopped on each report.
    changed = caps_.aliases != r.aliases || caps_.escapeIsCaps != r.escapeAlone ||
              caps_.karabinerHyper != r.karabinerHyper || caps_.physicalCaps != reading;
    caps_.aliases = r.aliases;
    caps_.escapeIsCaps = r.escapeAlone;
    caps_.karabinerHyper = r.karabinerHyper;
    caps_.physicalCaps = reading;
  }
  std::weak_ptr<bool> alive = alive_;
  // start() and stop() both run on the tap's thread and ignore a repeat, so a report that changes
  // nothing leaves the devices as they are.
  onTapThread([this, alive, reading] {
    if (alive.expired()) return;
    if (reading) {
      if (plat::RunLoop* loop = tapLoop()) physicalKeys().start(*loop);
      return;
    }
    physicalKeys().stop();
    plat::LockGuard guard(lock_);
    // No releases arrive once the devices are closed, so counts left over would show keys as held
    // for ever.
    hold_.physDown.clear();
    hold_.physSession = false;
  });
  if (!changed && !r.finding) return;
  std::string aliases;
  for (int64_t code : r.aliases) aliases += "keycode " + std::to_string(code) + " ";
  const std::string hyper =
      r.karabinerHyper ? "Karabiner hyper " + hexText(r.karabinerHyper) + " " : "";
  const char* how = reading ? "the keyboard's own Caps Lock"
                    : (!r.aliases.empty() || r.raycastF20 || !r.finding || r.karabinerOn ||
                       r.keydOn || r.listenGranted)
                        ? ""
                        : "(needs Input Monitoring)";
  plat::logf(kLog, plat::Level::Default,
             "Caps Lock: %{public}@, read as Caps Lock: %{public}@%{public}@%{public}@%{public}@",
             r.finding ? std::string(CapsLockCore::rawValue(*r.finding)) : "not remapped", aliases,
             hyper, r.escapeAlone ? "⌘Esc (Karabiner tap = Esc) " : "", how);
}

// ---- The keyboards' own keys ----

PhysicalKeys& HotkeyManager::physicalKeys() {
  if (!physicalKeys_) {
    std::weak_ptr<bool> alive = alive_;
    physicalKeys_ = std::make_unique<PhysicalKeys>([this, alive](uint32_t usage, bool down) {
      if (!alive.expired()) physicalKey(usage, down);
    });
  }
  return *physicalKeys_;
}

void PhysicalKeys::start(plat::RunLoop& loop) {
  if (open_) return;
  open_ = true;
  const int status = plat::keyboardDevices().open(loop, changed_);
  plat::logf(kLog, plat::Level::Default, "keyboard's own keys: %{public}@",
             status == 0 ? std::string("reading") : "can't open (" + std::to_string(status) + ")");
}

void PhysicalKeys::stop() {
  if (!open_) return;
  open_ = false;
  plat::keyboardDevices().close();
  plat::logf(kLog, plat::Level::Default, "keyboard's own keys: stopped");
}

void HotkeyManager::physicalKey(uint32_t usage, bool down) {
  plat::LockGuard guard(lock_);
  const int previous = hold_.physDown.count(usage) ? hold_.physDown[usage] : 0;
  // A count, not just up or down: Caps Lock pressed on two keyboards goes 0, 1, 2, 1, 0, and only
  // the outer steps pass the test below. A release whose press was not seen stays at 0 instead of
  // -1.
  hold_.physDown[usage] = std::max(0, previous + (down ? 1 : -1));
  if (usage != kCapsLockUsage || !caps_.physicalCaps) return;
  // Only the first press and the last release across keyboards count.
  if (down ? previous != 0 : previous != 1) return;
  const uint64_t own = ownModifiers(hold_.physDown);

  if (!down) {
    sendEcho(plat::EvType::KeyUp, key::kF20, own);
    // Only a press that opened or closed a pie has anything to undo.
    if (!hold_.physSession) return;
    hold_.physSession = false;
    hold_.hyperMask = 0;
    hold_.hyperUpAt = plat::clock().uptime();
    plat::mainLoop().postAfter(kPhysicalRestoreDelay, restoreCapsLock, "restoreCapsLock");
    capsLetGo(own, "release: keyboard's Caps Lock let go", std::nullopt);
    return;
  }

  sendEcho(plat::EvType::KeyDown, key::kF20, own);
  // The keyboard's own Caps Lock opens a pie only together with a modifier.
  if (rec_.recorder || own == 0) return;
  const std::optional<Requested> r = requestedPie(key::kF20, own, false);
  // A second press closes a sticky pie that Caps Lock itself releases, or a sticky workspace pie
  // when this press asks for the workspace pie too.
  if (hold_.session && hold_.session->sticky &&
      (hold_.session->release.isKey(key::kF20) ||
       (hold_.session->kind == PieKind::workspace() && r && r->kind == PieKind::workspace()))) {
    const bool caps = endSession();
    // Set although no pie is open, so that letting go still puts the lock state back.
    hold_.physSession = true;
    plat::logf(kLog, plat::Level::Default, "keyboard's Caps Lock pressed again: close");
    postPie([this] { pie().cancel(); }, caps);
    return;
  }
  if (!r) return;
  endSession();
  hold_.physSession = true;
  hold_.hyperMask = kKeyed & ~own;
  plat::logf(kLog, plat::Level::Default, "keyboard's Caps Lock over %{public}llx: pie", own);
  begin(*r, ReleaseKey::key(key::kF20));
}

void HotkeyManager::capsLetGo(uint64_t own, const char* releaseLine, std::optional<Point> at) {
  // A sticky pie, or one held by another key, outlives this release; only the pending swallow of
  // F20's key-up is dropped.
  if (!hold_.session || hold_.session->sticky || !hold_.session->release.isKey(key::kF20)) {
    hold_.swallowKeyUps.erase(key::kF20);
    return;
  }
  // Modifiers held on the keyboard that did not open the pie act on the pick.
  const uint64_t opening = hold_.session->modifier;
  // If Command opened the pie and Shift was added, shift is true; had Shift helped to open it, it
  // would be false.
  const bool shift = (own & kShift) && !(opening & kShift);
  const bool ctrl = (own & kCtrl) && !(opening & kCtrl);
  const bool opt = (own & kOpt) && !(opening & kOpt);
  if (stayOpen(shift, ctrl, opt, at)) return;
  // Ended before the pie's release is posted, so events that follow no longer see the session
  // while that release waits for its turn.
  hold_.session.reset();
  plat::logf(kLog, plat::Level::Default, releaseLine);
  postLetGo([this, shift, ctrl, opt, at] { pie().release(shift, ctrl, opt, true, letGoPoint(at)); },
            false);
}

// ---- Hyper keys ----

bool HotkeyManager::hyperFlagsChanged(uint64_t flags, Point at) {
  const uint64_t g = flags & kKeyed, h = caps_.karabinerHyper;
  const double now = plat::clock().uptime();
  // The climb records modifiers being added, in order. A lost modifier or an unchanged set starts
  // it again with one entry, so each entry holds more than the one before.
  if (hold_.climb.empty() || (hold_.climb.back().held & ~g) || hold_.climb.back().held == g)
    hold_.climb.assign(1, Climb{now, g});
  else
    hold_.climb.push_back({now, g});

  if (hold_.hyperCaps) {
    // The key is down as long as all of the tool's modifiers are; losing one of them is its
    // release. The user's own are not in the mask and may change freely.
    if ((g & hold_.hyperMask) == hold_.hyperMask) return false;
    hold_.hyperCaps = false;
    hold_.hyperUpAt = now;
    sendEcho(plat::EvType::KeyUp, key::kF20, hold_.hyperBase);
    // The tool's modifiers are not the user's: none of them acts on the pick.
    capsLetGo(0, "release: hyper let go", at);
    return true;
  }

  if (!(g & hold_.hyperMask)) hold_.hyperMask = 0;
  // True just once per chord, on the event that adds the last modifier of h; the entry before it
  // still lacked one.
  const bool completed = (g & h) == h && hold_.climb.size() >= 2 &&
                         (hold_.climb[hold_.climb.size() - 2].held & h) != h;
  if (!completed || rec_.recorder) return false;
  const bool capsSticky =
      hold_.session && hold_.session->sticky && hold_.session->release.isKey(key::kF20);

  // Walk back to what the user held before the tool's chord arrived.
  std::optional<uint64_t> own;
  std::optional<Requested> r;
  // With Command at 0 ms and the chord at 500, 505 and 510 ms, the gaps of 5 ms are under 22 ms
  // and skipped; the 500 ms gap makes Command the user's own. Reaching no modifiers at all ends
  // the walk, and the hyper key is not read as Caps Lock.
  for (size_t i = hold_.climb.size() - 1; i >= 1; --i) {
    const Climb& earlier = hold_.climb[i - 1];
    if (hold_.climb[i].t - earlier.t < kChordGap) continue;
    if (earlier.held == 0 || (earlier.held & h) == h) break;
    r = requestedPie(key::kF20, earlier.held, false);
    if (r || capsSticky) {
      own = earlier.held;
      break;
    }
  }
  if (!own) {
    std::string steps;
    for (const Climb& c : hold_.climb) {
      char step[64];
      std::snprintf(step, sizeof step, "%llx@%.0fms", static_cast<unsigned long long>(c.held),
                    (c.t - now) * 1000);
      steps += (steps.empty() ? "" : " ") + std::string(step);
    }
    plat::logf(kLog, plat::Level::Default, "hyper not read as Caps Lock: %{public}@", steps);
    return false;
  }

  hold_.hyperCaps = true;
  hold_.hyperBase = *own;
  // If h is Control, Option, Shift and Command and the user holds Command, the mask is the first
  // three: letting go of Command does not end the press.
  hold_.hyperMask = h & ~*own;
  // Leaves out the tool's modifiers, which would otherwise count as held by the user.
  hold_.heldMods = *own | (hold_.fnDown ? kFn : 0);
  sendEcho(plat::EvType::KeyDown, key::kF20, *own);
  if (hold_.session &&
      (capsSticky || (hold_.session->sticky && hold_.session->kind == PieKind::workspace() && r &&
                      r->kind == PieKind::workspace()))) {
    const bool caps = endSession();
    plat::logf(kLog, plat::Level::Default, "hyper (Caps Lock) pressed again: close");
    postPie([this] { pie().cancel(); }, caps);
    // True keeps decide() from handling the same change again.
    return true;
  }
  if (!r) return true;
  // Any session still open ends before begin() starts the new one.
  endSession();
  plat::logf(kLog, plat::Level::Default, "hyper over %{public}llx read as Caps Lock: pie", *own);
  begin(*r, ReleaseKey::key(key::kF20));
  return true;
}

}  // namespace vemble
