/*
 * Plays the keyboards, the touch devices and the listen permission for tests. Script calls such as
 * key, addDevice and play journal what happens and then hand the program its events through a run
 * loop source or a timed task. Opening the keyboards depends on the listen access object. Touch
 * devices sit in a map by reference, and a frame is passed on only if its device is present,
 * started and registered when the frame falls due.
 */
#include "platform/sim/SimInputDevices.h"

#include <algorithm>

#include "platform/sim/JournalText.h"

namespace vemble::plat::sim {

// ---- Listen access ----

bool SimListenAccess::granted() {
  ctx_.check();
  return granted_;
}

bool SimListenAccess::request() {
  ctx_.check();
  ctx_.record("input", "listen", "request");
  if (!granted_ && grantAfter_) {
    const double delay = *grantAfter_;
    // One delay serves one request: it is cleared here so that a second request does not schedule
    // another grant.
    grantAfter_.reset();
    ctx_.after(
        delay, [this] { setGranted(true); }, "listen access granted");
  }
  return granted_;
}

void SimListenAccess::openSettings() {
  ctx_.check();
  ctx_.record("input", "listen", "openSettings");
}

void SimListenAccess::setGranted(bool granted) {
  ctx_.check();
  // Setting the same state again leaves no journal line.
  if (granted_ == granted) return;
  granted_ = granted;
  ctx_.record("input", "listen", granted ? "granted" : "refused");
}

// ---- Keyboards ----

int SimKeyboards::open(RunLoop& loop, std::function<void(uint32_t, bool)> changed) {
  ctx_.check();
  if (!loop.isCurrent()) ctx_.fault("keyboard devices opened off the thread of their run loop");
  // Access is tested only here, so taking it away later does not close a reader that is already
  // open.
  if (!listen_.granted()) {
    ctx_.record("input", "hid", "refused " + hex(static_cast<uint32_t>(kNotPermitted)));
    return kNotPermitted;
  }
  source_ = loop.addSource(modeBit(Mode::Default), "keyboard devices");
  changed_ = std::make_shared<std::function<void(uint32_t, bool)>>(std::move(changed));
  ctx_.record("input", "hid", "open");
  return 0;
}

void SimKeyboards::close() {
  ctx_.check();
  if (!source_) return;
  source_.reset();  // with it, changes not yet delivered
  changed_.reset();
  ctx_.record("input", "hid", "close");
}

void SimKeyboards::key(uint32_t usage, bool down, int keyboard) {
  ctx_.check();
  ctx_.record(
      "input", "hid",
      "kb" + std::to_string(keyboard) + " " + std::to_string(usage) + (down ? " down" : " up"));
  // The journal line above is written even when nothing is open, so a test sees the key change
  // either way.
  if (!source_) return;
  // The task shares ownership of the handler, so a handler that calls close, which resets
  // changed_, is not destroyed while it runs.
  source_->deliver([changed = changed_, usage, down] { (*changed)(usage, down); });
}

// ---- Multitouch ----

struct SimMultitouch::Device {
  DeviceRef ref = 0;
  // Empty when the family cannot be read.
  std::optional<int32_t> family;
  // A removed device stays in the map with present false, so its reference is still found.
  bool present = true, started = false;
  std::shared_ptr<FrameFn> frames;
};

// Held through a shared pointer so that a token's function can find out whether the SimMultitouch
// still exists. Observers are erased by the id taken from next, which counts up and is not reused.
struct SimMultitouch::Arrivals {
  std::vector<std::pair<int, std::shared_ptr<Task>>> observers;
  int next = 1;
  std::shared_ptr<Source> source;
};

SimMultitouch::SimMultitouch(DesktopContext& ctx)
    : ctx_(ctx), arrivals_(std::make_shared<Arrivals>()) {}

SimMultitouch::~SimMultitouch() = default;

bool SimMultitouch::load(std::string* whyNot) {
  ctx_.check();
  ctx_.record("touch", "load", loadFails_ ? *loadFails_ : "ok");
  if (loadFails_ && whyNot) *whyNot = *loadFails_;
  return !loadFails_;
}

std::optional<std::vector<Multitouch::DeviceRef>> SimMultitouch::devices() {
  ctx_.check();
  std::vector<DeviceRef> out;
  for (const auto& [ref, d] : devices_)
    if (d->present) out.push_back(ref);
  // With no device present the answer is nullopt, not an empty list.
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<int32_t> SimMultitouch::family(DeviceRef device) {
  ctx_.check();
  auto it = devices_.find(device);
  // An unknown device and one whose family is unreadable give the same empty answer.
  return it == devices_.end() ? std::nullopt : it->second->family;
}

void SimMultitouch::registerFrames(DeviceRef device, FrameFn frames) {
  ctx_.requireMain("Multitouch::registerFrames");
  auto it = devices_.find(device);
  if (it == devices_.end()) return;
  // Registering again replaces the earlier handler; a frame being delivered keeps its own
  // reference to the old one.
  it->second->frames = std::make_shared<FrameFn>(std::move(frames));
  ctx_.record("touch", "register", hex(device));
}

void SimMultitouch::unregisterFrames(DeviceRef device) {
  ctx_.requireMain("Multitouch::unregisterFrames");
  auto it = devices_.find(device);
  if (it == devices_.end()) return;
  it->second->frames.reset();
  ctx_.record("touch", "unregister", hex(device));
}

void SimMultitouch::start(DeviceRef device) {
  ctx_.requireMain("Multitouch::start");
  auto it = devices_.find(device);
  if (it == devices_.end()) return;
  it->second->started = true;
  ctx_.record("touch", "start", hex(device));
}

void SimMultitouch::stop(DeviceRef device) {
  ctx_.requireMain("Multitouch::stop");
  auto it = devices_.find(device);
  if (it == devices_.end()) return;
  it->second->started = false;
  ctx_.record("touch", "stop", hex(device));
}

Token SimMultitouch::onArrival(Task onMain) {
  ctx_.requireMain("Multitouch::onArrival");
  // The source is made for the first observer and then kept, even if the observers leave. Until it
  // exists, addDevice has nowhere to report an arrival.
  if (!arrivals_->source)
    arrivals_->source = ctx_.main().addSource(modeBit(Mode::Default), "multitouch arrivals");
  const int id = arrivals_->next++;
  arrivals_->observers.emplace_back(id, std::make_shared<Task>(std::move(onMain)));
  std::weak_ptr<Arrivals> weak = arrivals_;
  return Token([weak, id] {
    if (auto a = weak.lock())
      std::erase_if(a->observers, [id](const auto& o) { return o.first == id; });
  });
}

Multitouch::DeviceRef SimMultitouch::addDevice(std::optional<int32_t> familyID, bool announce) {
  ctx_.check();
  auto d = std::make_shared<Device>();
  d->ref = next_;
  // References run 0x1000, 0x1010, 0x1020 and so on, and a removed device's reference is not given
  // out again.
  next_ += 0x10;
  d->family = familyID;
  devices_[d->ref] = d;
  ctx_.record("touch", "arrive",
              hex(d->ref) + " family=" + (familyID ? std::to_string(*familyID) : "?"));
  if (announce && arrivals_->source)
    for (const auto& [id, fn] : arrivals_->observers) {
      // The observer list holds the only lasting reference, so an observer erased before the
      // delivery runs is not called.
      std::weak_ptr<Task> weak = fn;
      arrivals_->source->deliver([weak] {
        if (auto f = weak.lock()) (*f)();
      });
    }
  return d->ref;
}

void SimMultitouch::removeDevice(DeviceRef device) {
  ctx_.check();
  auto it = devices_.find(device);
  if (it == devices_.end()) return;
  it->second->present = false;
  it->second->started = false;
  ctx_.record("touch", "remove", hex(device));
}

bool SimMultitouch::running(DeviceRef device) const {
  auto it = devices_.find(device);
  return it != devices_.end() && it->second->started && it->second->frames;
}

void SimMultitouch::play(DeviceRef device, std::vector<Frame> frames) {
  ctx_.check();
  auto it = devices_.find(device);
  if (it == devices_.end()) return;
  ctx_.record("touch", "frames", hex(device) + " n=" + std::to_string(frames.size()));
  std::weak_ptr<Device> weak = it->second;
  // The contacts are encoded now and one task is scheduled per frame, with times counted from this
  // call.
  for (Frame& f : frames) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(encodeContacts(f.contacts));
    const int count = static_cast<int>(f.contacts.size());
    ctx_.after(
        f.at,
        [weak, bytes, count] {
          auto d = weak.lock();
          // Checked when the frame is due, not when play was called: stopping, unregistering or
          // removing the device midway drops the frames that fall due after that.
          if (!d || !d->present || !d->started || !d->frames) return;
          // This copy keeps the handler alive if it unregisters itself during the call.
          std::shared_ptr<FrameFn> fn = d->frames;
          (*fn)(d->ref, bytes->empty() ? nullptr : bytes->data(), count);
        },
        "touch frame");
  }
}

void SimMultitouch::swipe(DeviceRef device, int n, float dx, double seconds) {
  // Rounds to whole frames: 0.25 seconds gives 15 steps, hence 16 touching frames. The minimum of
  // 1 keeps the divisions below valid when seconds is 0.
  const int steps = std::max(1, static_cast<int>(seconds * 60 + 0.5));
  std::vector<Frame> frames;
  for (int i = 0; i <= steps; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(steps);
    Frame frame{seconds * i / steps, {}};
    // Fingers are 0.05 apart around a centre that goes from 0.5 - dx/2 to 0.5 + dx/2. With n = 3
    // and dx = 0.2 they start at 0.35, 0.40 and 0.45 and end at 0.55, 0.60 and 0.65.
    for (int k = 0; k < n; ++k)
      frame.contacts.push_back(
          {k + 1, 4, 0.5f - dx / 2 + dx * f + 0.05f * (static_cast<float>(k) - (n - 1) / 2.0f),
           0.5f});
    frames.push_back(std::move(frame));
  }
  // A last frame without contacts, a sixtieth of a second later, reports the fingers lifted.
  frames.push_back({seconds + 1 / 60.0, {}});
  play(device, std::move(frames));
}

}  // namespace vemble::plat::sim
