/*
 * Carries keyboard and pointer events through an ordered chain of taps to the simulated
 * applications. Events from the hardware calls, from other processes and from the program enter
 * flow(), which offers them to each enabled tap whose mask fits; an active tap may change or
 * swallow them. At a program tap the walk stops, and a task on that tap's source resumes it
 * through afterProgramTap(). What gets through reaches arrive(), which feeds the monitors, drives
 * the application switcher and hands keys to the frontmost application. Held modifiers, caps lock
 * and the switcher persist between events.
 */
#include "platform/sim/InputChain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/sim/JournalText.h"

namespace vemble::plat::sim {

namespace {

constexpr uint64_t kCmd = 0x100000, kCtrl = 0x40000, kOpt = 0x80000, kShiftFlag = 0x20000;

const char* typeName(EvType t) {
  switch (t) {
    case EvType::LeftDown:
      return "leftDown";
    case EvType::LeftUp:
      return "leftUp";
    case EvType::RightDown:
      return "rightDown";
    case EvType::MouseMoved:
      return "mouseMoved";
    case EvType::LeftDragged:
      return "leftDragged";
    case EvType::KeyDown:
      return "keyDown";
    case EvType::KeyUp:
      return "keyUp";
    case EvType::FlagsChanged:
      return "flagsChanged";
    case EvType::TapDisabledTimeout:
      return "tapDisabledByTimeout";
    case EvType::TapDisabledUser:
      return "tapDisabledByUserInput";
  }
  return "?";
}

bool isKeyboard(EvType t) {
  return t == EvType::KeyDown || t == EvType::KeyUp || t == EvType::FlagsChanged;
}

// Compares the whole value, so several flags combined, or an unlisted one, give key 0.
int64_t modifierKey(uint64_t flag) {
  switch (flag) {
    case kCmd:
      return keys::kCommand;
    case kShiftFlag:
      return keys::kShift;
    case kOpt:
      return keys::kOption;
    case kCtrl:
      return keys::kControl;
    case 0x800000:
      return keys::kFunction;
  }
  return 0;
}

}  // namespace

// One tap of the chain: another tool's (its filter runs where the event is) or the program's (its
// callback runs on its run loop's thread).
struct InputChain::Tap {
  // The dead flag is for those who still hold the tap after it has left the chain: its port and
  // the tasks already delivered to its source.
  int id = 0;
  Pid pid = 0;
  uint64_t mask = 0;
  bool active = true, hid = true, enabled = true, dead = false;
  bool program = false;
  std::function<bool(TapEvent&)> filter;
  TapCallback callback;
  std::shared_ptr<Source> source;
};

// The program's handle on its tap: destroying the handle removes the tap. It may outlive the
// chain, so the methods that touch the chain first check that it is still alive. Invalidating
// twice does nothing the second time, because the tap is dead by then.
class InputChain::Port final : public TapPort {
 public:
  Port(InputChain& chain, std::shared_ptr<Tap> tap, std::weak_ptr<bool> alive)
      : chain_(chain), tap_(std::move(tap)), alive_(std::move(alive)) {}
  ~Port() override { invalidate(); }
  bool enabled() override { return !tap_->dead && tap_->enabled; }
  void setEnabled(bool on) override {
    // Setting the state the tap already has leaves no journal entry.
    if (tap_->dead || alive_.expired() || tap_->enabled == on) return;
    tap_->enabled = on;
    chain_.ctx_.record("input", "tap", chain_.tapName(*tap_) + (on ? " enabled" : " disabled"));
  }
  void invalidate() override {
    if (tap_->dead || alive_.expired()) return;
    chain_.remove(tap_);
  }

 private:
  InputChain& chain_;
  std::shared_ptr<Tap> tap_;
  std::weak_ptr<bool> alive_;
};

InputChain::InputChain(DesktopContext& ctx, AppTable& apps, DisplayLayout& layout, AXTree& ax)
    : ctx_(ctx), apps_(apps), layout_(layout), ax_(ax) {}

InputChain::~InputChain() {
  alive_.end();
}

std::string InputChain::tapName(const Tap& tap) const {
  return "#" + std::to_string(tap.id) + " " + pidText(tap.pid);
}

std::string InputChain::eventText(const TapEvent& e) {
  std::string s = typeName(e.type);
  if (isKeyboard(e.type)) {
    s += " " + std::to_string(e.key) + " flags=" + hex(e.flags);
    if (e.autorepeat) s += " repeat";
  } else {
    s += " " + pointText(e.location) + " flags=" + hex(e.flags);
  }
  if (e.sourcePid) s += " from=" + std::to_string(e.sourcePid);
  return s;
}

// ---- EventTaps ----

std::unique_ptr<TapPort> InputChain::createHeadTap(uint64_t mask, TapCallback callback,
                                                   RunLoop& loop) {
  ctx_.check();
  if (!loop.isCurrent())
    ctx_.fault("an event tap is created on a thread that does not run its loop");
  // A refusal is journaled and returned as null before an id is taken, so it leaves the numbering
  // of taps unchanged.
  if (refuseTaps_ || !ax_.trusted()) {
    ctx_.record("input", "tap", "refused mask=" + hex(mask));
    return nullptr;
  }
  auto tap = std::make_shared<Tap>();
  tap->id = nextId_++;
  tap->pid = ctx_.selfPid();
  tap->mask = mask;
  tap->program = true;
  tap->callback = std::move(callback);
  tap->source = loop.addSource(kCommonModes, "event tap");
  // At the head, the tap is offered events before those installed earlier. Events waiting at
  // another tap now have an outdated index, which afterProgramTap() corrects.
  chain_.insert(chain_.begin(), tap);
  ctx_.record("input", "tap", tapName(*tap) + " installed mask=" + hex(mask));
  return std::make_unique<Port>(*this, tap, alive_);
}

std::optional<std::vector<TapListEntry>> InputChain::list(size_t max) {
  ctx_.check();
  if (listFails_) return std::nullopt;
  std::vector<TapListEntry> out;
  for (const auto& t : chain_) {
    if (out.size() >= max) break;
    out.push_back({t->hid, t->enabled, t->active, t->mask, t->pid});
  }
  return out;
}

void InputChain::postHID(int64_t key, bool down, uint64_t flags) {
  ctx_.check();
  TapEvent e = keyEvent(down ? EvType::KeyDown : EvType::KeyUp, key, false);
  // Replaces the flags that keyEvent() filled in, so the event carries exactly what the caller
  // gave, whatever modifiers are held. The held state itself does not change.
  e.flags = flags;
  e.sourcePid = ctx_.selfPid();
  ctx_.record("input", "post", eventText(e));
  // Starts at the head of the chain, so the program's own taps are offered the event as well.
  flow(e, 0);
}

std::vector<std::pair<int64_t, uint64_t>> InputChain::swallowShortcuts(
    const std::vector<std::pair<int64_t, uint64_t>>& shortcuts) {
  // Reports the requested shortcuts found in heldElsewhere_, in the order requested, and changes
  // nothing.
  std::vector<std::pair<int64_t, uint64_t>> taken;
  for (const auto& s : shortcuts)
    if (heldElsewhere_.contains(s)) taken.push_back(s);
  return taken;
}

uint64_t InputChain::hidFlags() {
  ctx_.check();
  return held_ | (capsOn_ ? keys::kAlphaShift : 0);
}

// ---- EventMonitors ----

Token InputChain::global(uint64_t mask, std::function<void(const TapEvent&)> fn) {
  ctx_.requireMain("EventMonitors::global");
  auto m = std::make_shared<Monitor>(Monitor{mask, std::move(fn)});
  monitors_.push_back(m);
  ctx_.record("input", "monitor", "global mask=" + hex(mask) + " added");
  std::weak_ptr<bool> alive = alive_;
  // The token may outlive the chain, so the alive flag is checked before anything is reached
  // through this. The monitor is held weakly: the list owns it, and once it is gone the action
  // ends without a second journal entry.
  return Token([this, alive, weak = std::weak_ptr<Monitor>(m), mask] {
    if (auto a = alive.lock(); !a || !*a) return;
    auto live = weak.lock();
    if (!live) return;
    std::erase(monitors_, live);
    ctx_.record("input", "monitor", "global mask=" + hex(mask) + " removed");
  });
}

// ---- CapsLockState ----

bool InputChain::set(bool on) {
  ctx_.requireMain("CapsLockState::set");
  if (capsRefuses_) return false;
  // The entry is written only on a real change. No event enters the chain from here, unlike with
  // capsLock().
  if (capsOn_ != on) {
    capsOn_ = on;
    ctx_.record("input", "capsLock", capsOn_ ? "on" : "off");
  }
  return true;
}

// ---- Hardware ----

TapEvent InputChain::keyEvent(EvType type, int64_t key, bool autorepeat) const {
  TapEvent e;
  e.type = type;
  e.key = key;
  // Events carry the state at the moment they are built, so callers update the held modifiers or
  // caps lock first.
  e.flags = held_ | (capsOn_ ? keys::kAlphaShift : 0);
  e.autorepeat = autorepeat;
  e.location = layout_.pointer();
  return e;
}

TapEvent InputChain::pointerEvent(EvType type, Point p) {
  // The pointer moves before the event enters the chain, so it stays moved even if a tap swallows
  // the event.
  layout_.setPointer(p);
  TapEvent e = keyEvent(type, 0, false);
  e.location = p;
  return e;
}

void InputChain::hardware(TapEvent e) {
  ctx_.check();
  flow(e, 0);
}

void InputChain::keyDown(int64_t key, bool autorepeat) {
  hardware(keyEvent(EvType::KeyDown, key, autorepeat));
}

void InputChain::keyUp(int64_t key) {
  hardware(keyEvent(EvType::KeyUp, key, false));
}

void InputChain::press(int64_t key) {
  keyDown(key);
  keyUp(key);
}

void InputChain::modifierDown(uint64_t flag) {
  setModifiers(held_ | flag, modifierKey(flag));
}

void InputChain::modifierUp(uint64_t flag) {
  setModifiers(held_ & ~flag, modifierKey(flag));
}

void InputChain::setModifiers(uint64_t flags, int64_t key) {
  // Updated before the event is built, so that a FlagsChanged event shows the new state: pressing
  // a modifier includes its flag and releasing it does not. A tap that swallows the event does not
  // undo the change.
  held_ = flags;
  hardware(keyEvent(EvType::FlagsChanged, key, false));
}

void InputChain::capsLock() {
  ctx_.check();
  // The key toggles the state directly; capsRefuses_ is consulted only by set().
  capsOn_ = !capsOn_;
  ctx_.record("input", "capsLock", capsOn_ ? "on" : "off");
  hardware(keyEvent(EvType::FlagsChanged, keys::kCapsLock, false));
}

void InputChain::leftDown(Point p) {
  hardware(pointerEvent(EvType::LeftDown, p));
}

void InputChain::leftDragged(Point p) {
  hardware(pointerEvent(EvType::LeftDragged, p));
}

void InputChain::leftUp(Point p) {
  hardware(pointerEvent(EvType::LeftUp, p));
}

void InputChain::rightDown(Point p) {
  hardware(pointerEvent(EvType::RightDown, p));
}

void InputChain::click(Point p) {
  leftDown(p);
  leftUp(p);
}

void InputChain::drag(Point from, Point to, int steps) {
  leftDown(from);
  for (int i = 1; i <= steps; ++i) {
    // The last step has fraction 1 and lands on the end point. From x 0 to 100 in 4 steps the
    // drags are at 25, 50, 75 and 100. With 0 steps the loop does not run, and only the press and
    // the release are sent.
    double f = static_cast<double>(i) / steps;
    leftDragged({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
  }
  leftUp(to);
}

void InputChain::post(Pid from, TapEvent event) {
  ctx_.check();
  // Set here over whatever the caller's event held, so the journal and the taps see the posting
  // process.
  event.sourcePid = from;
  ctx_.record("input", "post", eventText(event));
  flow(event, 0);
}

// ---- Other tools' taps ----

int InputChain::addTap(ToolTap spec, bool atHead) {
  ctx_.check();
  auto tap = std::make_shared<Tap>();
  tap->id = nextId_++;
  tap->pid = spec.pid;
  tap->mask = spec.mask;
  tap->active = spec.active;
  tap->hid = spec.hid;
  tap->filter = std::move(spec.filter);
  chain_.insert(atHead ? chain_.begin() : chain_.end(), tap);
  ctx_.record(
      "input", "tap",
      tapName(*tap) + " installed mask=" + hex(tap->mask) + (tap->active ? "" : " listening"));
  return tap->id;
}

void InputChain::removeTap(int id) {
  ctx_.check();
  for (const auto& t : chain_)
    if (t->id == id) {
      remove(t);
      return;
    }
}

void InputChain::remove(const std::shared_ptr<Tap>& tap) {
  // Tasks already delivered to the source still hold the tap; the flag tells them not to call it.
  tap->dead = true;
  tap->source.reset();
  chain_.erase(std::remove(chain_.begin(), chain_.end(), tap), chain_.end());
  ctx_.record("input", "tap", tapName(*tap) + " removed");
}

// ---- The system ----

void InputChain::disableProgramTaps(EvType notice, bool notify) {
  ctx_.check();
  for (const auto& t : chain_) {
    // Other tools' taps are left alone, and a program tap that is already off gets neither an
    // entry nor a second notice.
    if (!t->program || !t->enabled) continue;
    t->enabled = false;
    ctx_.record("input", "tap", tapName(*t) + " disabled by " + typeName(notice));
    if (notify) this->notify(t, notice);
  }
}

size_t InputChain::programTaps() const {
  return static_cast<size_t>(
      std::count_if(chain_.begin(), chain_.end(), [](const auto& t) { return t->program; }));
}

size_t InputChain::enabledProgramTaps() const {
  return static_cast<size_t>(std::count_if(chain_.begin(), chain_.end(),
                                           [](const auto& t) { return t->program && t->enabled; }));
}

// Tells the program that its tap was turned off. The notice goes straight to the callback and
// ignores the mask and the enabled flag, since the tap is already disabled by then; only removal
// stops it. The callback's answer is not used.
void InputChain::notify(const std::shared_ptr<Tap>& tap, EvType notice) {
  if (!tap->source) return;
  std::weak_ptr<Tap> weak = tap;
  tap->source->deliver([weak, notice, where = layout_.pointer()] {
    auto t = weak.lock();
    if (!t || t->dead) return;
    TapEvent e;
    e.type = notice;
    e.location = where;
    t->callback(e);
  });
}

// ---- The chain ----

void InputChain::flow(TapEvent e, size_t from) {
  for (size_t i = from; i < chain_.size(); ++i) {
    // A copy of the pointer keeps the tap alive even if its own filter removes it from the chain.
    std::shared_ptr<Tap> t = chain_[i];
    if (t->dead || !t->enabled || !(t->mask & maskBit(e.type))) continue;
    if (!t->program) {
      if (!t->active) {
        // A listening tap gets a copy and its answer is ignored, so it can neither change nor stop
        // the event.
        TapEvent seen = e;
        t->filter(seen);
        continue;
      }
      if (!t->filter(e)) {
        ctx_.record("input", "swallow", eventText(e) + " by=" + tapName(*t));
        return;
      }
      continue;
    }
    // The program's callback runs on its own thread; the event waits there for the answer.
    double arrived = ctx_.now();
    std::weak_ptr<bool> alive = alive_;
    t->source->deliver([this, alive, t, i, e, arrived]() mutable {
      if (alive.expired()) return;
      // Turned off or removed while the event was waiting: the event goes on as if this tap had
      // let it pass.
      if (t->dead || !t->enabled) {
        afterProgramTap(t, i, e);
        return;
      }
      // Kept because the callback may edit the event, and an answer that comes too late must not
      // count.
      TapEvent before = e;
      bool pass = t->callback(e);
      // Measured from the event's arrival at the tap, so time spent waiting for the program's
      // thread counts as well as the callback itself. A callback that removed its own tap is not
      // reported as timed out.
      if (ctx_.now() - arrived > timeout_ && !t->dead) {
        // Too late: the system went on without the answer and turned the tap off.
        t->enabled = false;
        ctx_.record("input", "tap",
                    tapName(*t) + " disabled by " + typeName(EvType::TapDisabledTimeout));
        notify(t, EvType::TapDisabledTimeout);
        e = before;
        pass = true;
      }
      if (!pass) {
        ctx_.record("input", "swallow", eventText(e) + " by=" + tapName(*t));
        return;
      }
      afterProgramTap(t, i, e);
    });
    // The delivered task now owns the rest of the walk. Going on here would send the event past
    // the tap before it had answered.
    return;
  }
  arrive(e);
}

// Finds where to resume, since the chain may have changed during the wait. If the tap was at index
// 2 and another was added at the head, it is now at 3 and the walk goes on at 4. If it was
// removed, index 2 already holds the next tap. The limit covers a chain that has become shorter
// than the index.
void InputChain::afterProgramTap(const std::shared_ptr<Tap>& tap, size_t index, TapEvent e) {
  auto at = std::find(chain_.begin(), chain_.end(), tap);
  // A tap removed meanwhile: the taps after it moved up into its place.
  size_t next = at != chain_.end() ? static_cast<size_t>(at - chain_.begin()) + 1
                                   : std::min(index, chain_.size());
  flow(e, next);
}

// Handles an event that passed all the taps. The monitors come first, so they also see keys that
// the switcher keeps from the application.
void InputChain::arrive(const TapEvent& e) {
  Pid front = apps_.frontmost();
  std::string text = eventText(e);
  if (isKeyboard(e.type)) text += " to=" + std::to_string(front);
  ctx_.record("input", "pass", text);
  for (const auto& m : monitors_) {
    if (!(m->mask & maskBit(e.type))) continue;
    // Held weakly, so a monitor removed before the main loop gets to this task is not called.
    std::weak_ptr<Monitor> weak = m;
    ctx_.main().post(
        [weak, e] {
          if (auto live = weak.lock()) live->fn(e);
        },
        "InputChain.monitor");
  }

  const bool cmd = e.flags & kCmd;
  if (e.type == EvType::KeyDown && e.key == 48 && cmd && !(e.flags & (kCtrl | kOpt))) {
    std::vector<Pid> order = apps_.activationOrder();
    if (order.empty()) return;
    if (!switcher_.shown) {
      // Opens on the second entry of the activation order, or on the first when there is only one.
      switcher_ = {true, order.size() > 1 ? size_t{1} : size_t{0}};
      ctx_.record("input", "switcher", "show " + pidText(order[switcher_.index]));
    } else {
      size_t n = order.size();
      // Wraps around at both ends: with three entries, stepping back from 0 gives 2 and stepping
      // forward from 2 gives 0. Adding n before subtracting keeps the unsigned index from going
      // below zero.
      switcher_.index =
          (e.flags & kShiftFlag) ? (switcher_.index + n - 1) % n : (switcher_.index + 1) % n;
      ctx_.record("input", "switcher", "step " + pidText(order[switcher_.index]));
    }
    return;
  }
  if (switcher_.shown) {
    // Letting go of the command flag makes the choice. The order is read afresh and may have
    // become shorter since the last step; if the index no longer fits, the switcher closes without
    // activating anything.
    if (e.type == EvType::FlagsChanged && !cmd) {
      std::vector<Pid> order = apps_.activationOrder();
      switcher_.shown = false;
      if (switcher_.index < order.size()) {
        Pid chosen = order[switcher_.index];
        ctx_.record("input", "switcher", "choose " + pidText(chosen));
        apps_.activate(chosen);
      }
      return;
    }
    if (e.type == EvType::KeyDown && e.key == 53) {
      switcher_.shown = false;
      ctx_.record("input", "switcher", "cancel");
    }
    // While the switcher is up, no key reaches an application, not even the one that cancels it.
    return;
  }
  // The range check makes the later cast to 16 bits lossless. With no frontmost application the
  // key goes nowhere.
  if ((e.type == EvType::KeyDown || e.type == EvType::KeyUp) && front && e.key >= 0 &&
      e.key <= 0xFFFF) {
    int64_t key = e.key;
    // Keeps the shift, control, option and command flags (0x20000 + 0x40000 + 0x80000 + 0x100000)
    // and drops the rest.
    uint64_t flags = e.flags & 0x1E0000;
    bool down = e.type == EvType::KeyDown;
    // The pid is captured by value, so the key goes to the application that was frontmost on
    // arrival, whichever is in front when the callback runs.
    apps_.whenRunning(front, [this, front, key, flags, down] {
      apps_.handleKey(front, static_cast<uint16_t>(key), flags, down);
    });
  }
}

}  // namespace vemble::plat::sim
