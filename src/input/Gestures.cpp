// The trackpad swipe: devices started and stopped as the settings, the console and arrivals
// say; frames fed to the slot table on the devices' thread; the mailbox to the main queue; and
// what a fired swipe and its progress do there.

#include "input/Gestures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Text.h"
#include "input/InputCalls.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/WindowServer.h"
#include "store/SettingsManager.h"
#include "workspaces/Displays.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

constexpr std::string_view kGesturesLog = "Gestures";
constexpr int32_t kMouseWithTouchFamily = 112;
constexpr float kProgressStep = 0.004f;
constexpr double kRestartDelay = 1.0, kListsOutliveStop = 2.0;

constexpr const char* kTrackpad = "com.apple.AppleMultitouchTrackpad";
constexpr const char* kBluetoothTrackpad = "com.apple.driver.AppleBluetoothMultitouch.trackpad";

SwipeRecognizer::Fingers swipeFingers() {
  const SettingsManager::FingerRange r = SettingsManager::shared().resolvedSwipeFingers();
  return {r.lower, r.upper};
}

// Whether macOS's own Spaces swipe uses n fingers: its setting reads 2 in the trackpad's domain,
// or else in the Bluetooth trackpad's.
bool spacesSwipeUses(int n) {
  const char* key =
      n == 3 ? "TrackpadThreeFingerHorizSwipeGesture" : "TrackpadFourFingerHorizSwipeGesture";
  if (n != 3 && n != 4) return false;
  for (const char* domain : {kTrackpad, kBluetoothTrackpad}) {
    // Another value or type in the first domain does not end the search: a 1 for the first
    // trackpad and a 2 for the Bluetooth one still give true.
    std::optional<Value> v = plat::prefs().read(domain, key);
    if (v && std::holds_alternative<int64_t>(*v) && std::get<int64_t>(*v) == 2) return true;
  }
  return false;
}

// The user scrolls "naturally" unless the setting says otherwise.
bool naturalScrolling() {
  std::optional<Value> v = plat::defaults().get("com.apple.swipescrolldirection");
  std::optional<bool> b = v ? asBool(*v) : std::nullopt;
  return b.value_or(true);
}

const char* directionName(SwipeRecognizer::Direction d) {
  return d == SwipeRecognizer::Direction::left ? "left" : "right";
}

}  // namespace

// ---- The slot table ----

Gestures::Slots::Slots() {
  // The range is only a starting value. feed() reaches a recogniser through its device, and add()
  // puts in a new one with the caller's fingers whenever it stores a device.
  recognizers_.fill(SwipeRecognizer({4, 4}));
}

bool Gestures::Slots::add(DeviceRef device, SwipeRecognizer::Fingers fingers) {
  plat::LockGuard guard(lock_);
  // A device that already has a slot is not looked for: its second entry would never be fed, as
  // feed() stops at the first match. startDevices() adds only while running_ is empty, and
  // stopDevices() empties both together.
  for (size_t i = 0; i < kCount; ++i)
    if (!devices_[i]) {
      devices_[i] = device;
      recognizers_[i] = SwipeRecognizer(fingers);
      return true;
    }
  return false;
}

void Gestures::Slots::removeAll() {
  plat::LockGuard guard(lock_);
  for (size_t i = 0; i < kCount; ++i) {
    devices_[i].reset();
    recognizers_[i].reset(recognizers_[i].fingers);
  }
}

void Gestures::Slots::setFingers(SwipeRecognizer::Fingers fingers) {
  plat::LockGuard guard(lock_);
  for (SwipeRecognizer& r : recognizers_)
    if (!(r.fingers == fingers)) r.reset(fingers);
}

std::optional<Gestures::Slots::Fed> Gestures::Slots::feed(DeviceRef device, const uint8_t* records,
                                                          int64_t count) {
  // Held for the whole frame, so that setFingers() or removeAll() on the main thread cannot change
  // the recogniser while it is working.
  plat::LockGuard guard(lock_);
  size_t slot = 0;
  while (slot < kCount && devices_[slot] != device) ++slot;
  if (slot == kCount) return std::nullopt;
  SwipeRecognizer& r = recognizers_[slot];
  // Copied before feed() may overwrite it; the release is logged only when this frame leaves one
  // that differs from the copy.
  const std::optional<SwipeRecognizer::Release> before = r.lastRelease;
  const std::optional<float> previous = r.progress;
  Fed fed;
  fed.fired = r.feed(records, count, plat::clock().media());
  if (r.lastRelease && r.lastRelease != before)
    plat::logf(kGesturesLog, plat::Level::Default,
               "swipe released: dx %.3f dy %.3f speed %.2f/s → %{public}@",
               static_cast<double>(r.lastRelease->dx), static_cast<double>(r.lastRelease->dy),
               static_cast<double>(r.lastRelease->speed), r.lastRelease->fired ? "switch" : "stay");
  fed.progress = r.progress;
  fed.moved = previous.has_value() != r.progress.has_value() ||
              (previous && r.progress && std::fabs(*previous - *r.progress) >= kProgressStep);
  if (fed.moved || fed.fired) sent_[slot] = r.progress;
  return fed;
}

// ---- The mailbox ----

void Gestures::Latest::post(const Event& event) {
  bool wasQueued;
  {
    plat::LockGuard guard(lock_);
    // A fired swipe is never lost to later progress.
    if (!event_ || !event_->fired) event_ = event;
    // Only the post that finds queued_ false queues a delivery; later ones just replace the event.
    // Progress 0.1, 0.2 and 0.3 posted before the main queue gets there lead to one delivery, of
    // 0.3.
    wasQueued = queued_;
    queued_ = true;
  }
  if (wasQueued) return;
  std::weak_ptr<Latest> self = weak_from_this();
  plat::mainLoop().post(
      [self] {
        if (auto latest = self.lock()) latest->deliver();
      },
      "swipe");
}

void Gestures::Latest::deliver() {
  std::optional<Event> event;
  {
    plat::LockGuard guard(lock_);
    event = std::move(event_);
    // Moving from an optional leaves it holding a value. Without the reset, a delivered fired
    // swipe would still look pending and post() would turn away every later event.
    event_.reset();
    // Cleared in the same locked section that takes the event, so a post that comes while to_ runs
    // queues a new delivery and is not left waiting.
    queued_ = false;
  }
  // Runs without the lock: a workspace switch here must not hold up the devices' thread in post().
  if (event && to_) to_(*event);
}

// ---- The service ----

Gestures::Gestures() : onConsole_(sessionIsOnConsole()), slots_(std::make_shared<Slots>()) {
  std::weak_ptr<bool> alive = alive_;
  latest_ = std::make_shared<Latest>([this, alive](const Event& e) {
    if (!alive.expired()) delivered(e);
  });
}

Gestures::~Gestures() {
  alive_.end();
}

Gestures& Gestures::shared() {
  return plat::services().get<Gestures>();
}

bool Gestures::api() {
  if (!api_) {
    std::string why;
    // The result is kept either way: a failed load is logged once and not tried again.
    api_ = plat::multitouch().load(&why);
    if (!*api_)
      plat::logf(kGesturesLog, plat::Level::Error,
                 why == "a symbol is missing" ? "swipe off: a MultitouchSupport symbol is missing"
                                              : "swipe off: MultitouchSupport not found");
  }
  return *api_;
}

bool Gestures::sessionIsOnConsole() {
  // No dictionary, no key or a value that asBool() cannot read counts as on the console. This
  // gives only the starting value; the session notifications set onConsole_ from then on.
  std::shared_ptr<const Dict> dict = plat::windowServer().sessionDictionary();
  if (!dict) return true;
  const Value* v = dict->find("kCGSSessionOnConsoleKey");
  if (!v) return true;
  return asBool(*v).value_or(true);
}

void Gestures::start() {
  stopped = false;
  if (started_) {
    apply();
    return;
  }
  // Set before the library is loaded, so the observers are registered once at most; after a failed
  // load later calls end in apply(), where swipeAllowed() is false.
  started_ = true;
  if (!api()) return;
  std::weak_ptr<bool> alive = alive_;
  observers_.push_back(plat::notes().observe(std::string(SettingsManager::swipeSettingsChanged),
                                             [this, alive](const plat::Note&) {
                                               if (!alive.expired()) apply();
                                             }));
  plat::WorkspaceEvents& events = plat::workspaceEvents();
  observers_.push_back(
      events.observe(plat::WsEvent::SessionResignedActive, [this, alive](const auto&) {
        if (alive.expired()) return;
        onConsole_ = false;
        apply();
      }));
  observers_.push_back(
      events.observe(plat::WsEvent::SessionBecameActive, [this, alive](const auto&) {
        if (alive.expired()) return;
        onConsole_ = true;
        apply();
      }));
  observers_.push_back(events.observe(plat::WsEvent::DidWake, [this, alive](const auto&) {
    if (!alive.expired()) scheduleRestart();
  }));
  // Leaving System Settings may have changed the trackpad's settings.
  observers_.push_back(events.observe(
      plat::WsEvent::DidDeactivate, [this, alive](const std::optional<plat::AppRef>& app) {
        if (!alive.expired() && app && app->snapshot.bundleID == "com.apple.systempreferences")
          apply();
      }));
  watchForNewDevices();
  apply();
}

bool Gestures::swipeAllowed() const {
  return api_.value_or(false) && onConsole_ && !stopped && SettingsManager::shared().swipeEnabled();
}

void Gestures::apply() {
  if (swipeAllowed()) {
    // Devices that already run only take the finger range; new hardware is not looked for here.
    if (!running_.empty())
      slots_->setFingers(swipeFingers());
    else
      startDevices();
  } else if (!running_.empty()) {
    stopDevices();
  }
}

void Gestures::startDevices() {
  if (!api() || !running_.empty()) return;
  plat::Multitouch& touch = plat::multitouch();
  std::optional<std::vector<DeviceRef>> list = touch.devices();
  if (!list) {
    plat::logf(kGesturesLog, plat::Level::Default, "no multitouch devices");
    return;
  }
  lists_.push_back(*list);
  const SwipeRecognizer::Fingers fingers = swipeFingers();
  // The callback holds its own references and not this, since it runs on the devices' thread and a
  // late frame must still find the table and the mailbox.
  std::shared_ptr<Slots> slots = slots_;
  std::shared_ptr<Latest> latest = latest_;
  // The devices' thread: the recogniser's arithmetic and two short locked sections, never both
  // locks at once.
  plat::Multitouch::FrameFn frames = [slots, latest](DeviceRef device, const uint8_t* records,
                                                     int count) {
    if (!device) return;
    std::optional<Slots::Fed> fed = slots->feed(device, records, count);
    if (!fed) return;
    // A frame that fires posts nothing else, even if its progress changed too: swiped() ends the
    // following itself.
    if (fed->fired)
      latest->post(Event{true, std::nullopt, *fed->fired});
    else if (fed->moved)
      latest->post(Event{false, fed->progress, Direction::left});
  };
  for (DeviceRef device : *list) {
    if (!device) continue;
    const std::optional<int32_t> family = touch.family(device);
    if (family && *family == kMouseWithTouchFamily) continue;
    // The slot is taken before frames are registered, so the first frame already finds its
    // recogniser. With 8 slots, a ninth device ends the loop and is not started.
    if (!slots_->add(device, fingers)) break;
    touch.registerFrames(device, frames);
    touch.start(device);
    running_.push_back(device);
    plat::logf(kGesturesLog, plat::Level::Default, "swipe: started multitouch device, family %d",
               int64_t{family.value_or(0)});
  }
}

void Gestures::stopDevices() {
  if (!api()) return;
  plat::Multitouch& touch = plat::multitouch();
  for (DeviceRef device : running_) {
    touch.unregisterFrames(device);
    touch.stop(device);
  }
  slots_->removeAll();
  running_.clear();
  // Frames already on their way may still look for their device a little longer.
  auto lists = std::make_shared<std::vector<std::vector<DeviceRef>>>(std::move(lists_));
  // The old lists now belong to the delayed task, so a start within the next 2.0 s fills a fresh
  // lists_ that the task does not clear.
  lists_.clear();
  plat::mainLoop().postAfter(
      kListsOutliveStop, [lists] { lists->clear(); }, "multitouch lists");
}

void Gestures::watchForNewDevices() {
  std::weak_ptr<bool> alive = alive_;
  arrivals_ = plat::multitouch().onArrival([this, alive] {
    if (!alive.expired()) scheduleRestart();
  });
}

void Gestures::scheduleRestart() {
  // Requests during the wait join the first and do not extend it: a wake at 0 s and an arrival at
  // 0.4 s give one restart at 1.0 s.
  if (restartPending_) return;
  restartPending_ = true;
  std::weak_ptr<bool> alive = alive_;
  plat::mainLoop().postAfter(
      kRestartDelay,
      [this, alive] {
        if (alive.expired()) return;
        restartPending_ = false;
        // While devices run, apply() would only pass on the finger range, so they are stopped
        // first to have the device list read anew.
        if (!running_.empty()) stopDevices();
        apply();
      },
      "multitouch restart");
}

// ---- On the main thread: a fired swipe and its progress ----

void Gestures::delivered(const Event& event) {
  if (event.fired)
    swiped(event.direction);
  else
    followed(event.progress);
}

void Gestures::swiped(Direction direction) {
  // The mailbox may have dropped the empty progress that followed this swipe, so the state is
  // reset here; otherwise the next swipe would take over showing or blocked.
  following_ = Following::idle;
  if (!swipeAllowed()) {
    InputCalls::swipeEnded();
    return;
  }
  const bool natural = naturalScrolling();
  if (std::optional<int> paused = spacesSwipePausedCount()) {
    plat::logf(kGesturesLog, plat::Level::Default,
               "swipe %{public}@ left to macOS: its Spaces swipe uses these fingers and the "
               "display has %d Spaces",
               directionName(direction), int64_t{*paused});
    InputCalls::swipeEnded();
    return;
  }
  const bool left = direction == Direction::left;
  // With natural scrolling left gives 1 and right -1; without it left gives -1 and right 1.
  const int step = natural == left ? 1 : -1;
  WorkspaceManager& wm = WorkspaceManager::shared();
  const std::optional<Uuid> current =
      wm.perDisplay() ? wm.currentWorkspace(Displays::underPointer()) : wm.activeWorkspaceID();
  const auto& list = wm.workspaces();
  int64_t position = 0;
  for (size_t i = 0; i < list.size(); ++i)
    if (current && list[i].id == *current) position = static_cast<int64_t>(i) + 1;
  plat::logf(kGesturesLog, plat::Level::Default,
             "swipe %{public}@ from workspace %d of %d, step %d", directionName(direction),
             position, static_cast<int64_t>(list.size()), int64_t{step});
  // Both are read before the switch, to tell afterwards whether one happened. With a workspace per
  // display the serial decides, otherwise the active workspace; if it is unchanged, the swipe's
  // display has to be ended here.
  const std::optional<Uuid> before = wm.activeWorkspaceID();
  const int64_t serial = wm.switchSerial();
  wm.switchRelative(step);
  // A real switch updates the display through the switch's own notification.
  if (wm.perDisplay() ? wm.switchSerial() == serial : wm.activeWorkspaceID() == before)
    InputCalls::swipeEnded();
}

void Gestures::followed(std::optional<float> progress) {
  // No progress means that the swipe is over. Only a swipe that was shown has a display to end; a
  // blocked one just returns to idle.
  if (!progress) {
    if (following_ == Following::showing) InputCalls::swipeEnded();
    following_ = Following::idle;
    return;
  }
  if (following_ == Following::blocked) return;
  if (following_ == Following::idle) {
    // Decided once per swipe.
    const bool show =
        swipeAllowed() && !spacesSwipePausedCount() && !plat::systemLook().reduceMotion();
    following_ = show ? Following::showing : Following::blocked;
    if (!show) return;
  }
  const bool natural = naturalScrolling();
  // The same rule as in swiped(), with negative progress in the place of left: under natural
  // scrolling -0.3 gives step 1 and an amount of 0.3.
  const int step = (*progress < 0) == natural ? 1 : -1;
  InputCalls::followSwipe(step, std::fabs(static_cast<double>(*progress)));
}

// ---- macOS's own Spaces swipe ----

std::optional<int> Gestures::spacesSwipePausedCount() {
  const SwipeRecognizer::Fingers fingers = swipeFingers();
  for (int64_t n = fingers.lower; n <= fingers.upper; ++n) {
    // The first finger count that macOS uses settles the answer, since the number of Spaces does
    // not depend on it. With a range of 3 to 4 and both in use, only 3 is followed up.
    if (!spacesSwipeUses(static_cast<int>(n))) continue;
    std::optional<int> count = spacesOnPointerDisplay();
    if (count && *count >= 2) return count;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<int> Gestures::spacesOnPointerDisplay() {
  std::optional<std::vector<std::pair<std::string, int>>> spaces =
      plat::windowServer().displaySpaces();
  if (!spaces) return std::nullopt;
  const std::string display = Displays::underPointer().value_or("");
  for (const auto& [uuid, count] : *spaces)
    if (text::equalsIgnoringCase(uuid, display)) return count;
  // A single entry is taken for the pointer's display even when its name does not match; with
  // several and no match the count is unknown, and the swipe is not left to macOS.
  if (spaces->size() == 1) return spaces->front().second;
  return std::nullopt;
}

}  // namespace vemble
