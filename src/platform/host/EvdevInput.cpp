/*
 * Finds the event nodes under /dev/input, picks out keyboards and touchpads by the capability bits
 * they report, and turns their events into modifier key changes and contact frames. Devices are
 * opened non-blocking and handed to the io loop with watchFd, whose handler reads until nothing
 * waits and returns false once the device is gone. Key changes are posted on to the caller's loop,
 * while contact frames are delivered from inside the io handler. A touchpad has to be listed by
 * devices() and given a callback by registerFrames() before start() does anything.
 */
#include "platform/host/EvdevInput.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/Log.h"
#include "platform/Platform.h"

namespace vemble::plat::host {

namespace {

constexpr const char* kInputDir = "/dev/input";

// The event device nodes, in name order.
std::vector<std::string> eventNodes() {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(kInputDir)) {
    while (dirent* e = ::readdir(d))
      if (std::strncmp(e->d_name, "event", 5) == 0)
        out.push_back(std::string(kInputDir) + "/" + e->d_name);
    ::closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// O_NONBLOCK matters to drainEvents(), which reads until EAGAIN: on a blocking descriptor its last
// read would hang the io thread. The error is written only on failure, and the pointer may be
// null.
UniqueFd openNode(const std::string& path, int* error) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid() && error) *error = errno;
  return fd;
}

// With 64-bit words, bit 70 is bit 6 of word 1. A bit past the end of the vector reads as not set.
bool hasBit(const std::vector<unsigned long>& bits, unsigned bit) {
  constexpr unsigned kPer = sizeof(unsigned long) * CHAR_BIT;
  return bit / kPer < bits.size() && (bits[bit / kPer] >> (bit % kPer)) & 1UL;
}

// A type of 0xFFFF asks for the device's property bits, any other value for that event type's
// codes. A failed ioctl gives all zeros, so the hasBit() tests simply answer no.
std::vector<unsigned long> bitsOf(int fd, unsigned type, unsigned max) {
  constexpr unsigned kPer = sizeof(unsigned long) * CHAR_BIT;
  std::vector<unsigned long> bits(max / kPer + 1, 0);
  const int n =
      type == 0xFFFF
          ? ::ioctl(fd, EVIOCGPROP(bits.size() * sizeof(unsigned long)), bits.data())
          : ::ioctl(fd, EVIOCGBIT(type, bits.size() * sizeof(unsigned long)), bits.data());
  if (n < 0) std::fill(bits.begin(), bits.end(), 0);
  return bits;
}

// Asking for a letter as well as Caps Lock or Shift leaves out devices that report a few keys
// only, such as power buttons.
bool isKeyboard(int fd) {
  const auto keys = bitsOf(fd, EV_KEY, KEY_MAX);
  return hasBit(keys, KEY_A) && (hasBit(keys, KEY_CAPSLOCK) || hasBit(keys, KEY_LEFTSHIFT));
}

// Slots plus both multitouch positions mean protocol B. The direct property marks a touchscreen,
// which is refused even though it reports the same axes.
bool isTouchpad(int fd) {
  const auto abs = bitsOf(fd, EV_ABS, ABS_MAX);
  const auto props = bitsOf(fd, 0xFFFF, INPUT_PROP_MAX);
  return hasBit(abs, ABS_MT_SLOT) && hasBit(abs, ABS_MT_POSITION_X) &&
         hasBit(abs, ABS_MT_POSITION_Y) && !hasBit(props, INPUT_PROP_DIRECT) &&
         (hasBit(props, INPUT_PROP_POINTER) || hasBit(props, INPUT_PROP_BUTTONPAD));
}

// Reads every waiting event; false when the device is gone.
template <class F>
bool drainEvents(int fd, F&& each) {
  input_event events[64];
  for (;;) {
    const ssize_t n = ::read(fd, events, sizeof events);
    // EAGAIN means the queue is empty and EINTR that a signal came in; both keep the watch, and
    // what still waits is read at the next wake. Other errors end it.
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    if (n == 0) return false;
    for (size_t i = 0; i < static_cast<size_t>(n) / sizeof(input_event); ++i) each(events[i]);
  }
}

}  // namespace

// The empty result for other codes is what keeps ordinary typing inside the io handler, as open()
// posts only keys that have a usage.
std::optional<uint32_t> keyboardUsage(uint16_t code) {
  switch (code) {
    case KEY_LEFTCTRL:
      return 224;
    case KEY_LEFTSHIFT:
      return 225;
    case KEY_LEFTALT:
      return 226;
    case KEY_LEFTMETA:
      return 227;
    case KEY_RIGHTCTRL:
      return 228;
    case KEY_RIGHTSHIFT:
      return 229;
    case KEY_RIGHTALT:
      return 230;
    case KEY_RIGHTMETA:
      return 231;
    case KEY_CAPSLOCK:
      return 57;
  }
  return std::nullopt;
}

// ---- Touch frames ----

TouchFrames::TouchFrames(Axis x, Axis y, int slots)
    : x_(x), y_(y), slots_(static_cast<size_t>(std::clamp(slots, 1, 64))) {}

// The subtraction is done in 64 bits so that extreme axis limits cannot overflow. On an axis from
// 0 to 1000, 250 gives 0.25. An empty range gives the middle, and values outside the range are not
// clamped.
float TouchFrames::fraction(int32_t v, Axis a) const {
  if (a.max <= a.min) return 0.5f;
  return static_cast<float>(static_cast<double>(v - static_cast<int64_t>(a.min)) /
                            (static_cast<double>(a.max) - a.min));
}

// The kernel sends only what changed, so slots_ and current_ carry over from one report to the
// next, and a frame is built from the slots as they stand at SYN_REPORT.
std::optional<std::vector<Contact>> TouchFrames::feed(const input_event& e) {
  if (e.type == EV_SYN) {
    if (e.code == SYN_DROPPED) {
      dropped_ = true;
      return std::nullopt;
    }
    if (e.code != SYN_REPORT) return std::nullopt;
    if (dropped_) {  // what was lost is made good by the next complete report
      dropped_ = false;
      return std::nullopt;
    }
    std::vector<Contact> frame;
    // With no finger down this gives an empty frame rather than no frame, which is how the
    // listener learns of the last lift. Evdev counts y from the top, so 0.25 becomes 0.75.
    for (const Slot& s : slots_)
      if (s.tracking >= 0)
        frame.push_back({s.tracking, 4, fraction(s.x, x_), 1 - fraction(s.y, y_)});
    return frame;
  }
  if (e.type != EV_ABS || dropped_) return std::nullopt;
  if (e.code == ABS_MT_SLOT) {
    // A negative slot becomes SIZE_MAX, which fails the bounds check below, so its events are
    // ignored until a valid slot is chosen.
    current_ = e.value >= 0 ? static_cast<size_t>(e.value) : SIZE_MAX;
    return std::nullopt;
  }
  if (current_ >= slots_.size()) return std::nullopt;
  Slot& s = slots_[current_];
  if (e.code == ABS_MT_TRACKING_ID)
    s.tracking = e.value < 0 ? -1 : e.value;
  else if (e.code == ABS_MT_POSITION_X)
    s.x = e.value;
  else if (e.code == ABS_MT_POSITION_Y)
    s.y = e.value;
  return std::nullopt;
}

// ---- Access ----

bool EvdevListenAccess::granted() {
  for (const std::string& node : eventNodes())
    if (openNode(node, nullptr).valid()) return true;
  return false;
}

// ---- Keyboards ----

EvdevKeyboards::~EvdevKeyboards() {
  close();
}

// Returns 0 when at least one keyboard is watched. Otherwise it is the negative errno of the last
// node that refused access, or -ENODEV if none did.
int EvdevKeyboards::open(RunLoop& loop, std::function<void(uint32_t, bool)> changed) {
  close();
  // A fresh flag for each open(): key tasks posted under an earlier one hold a weak pointer to the
  // old flag and drop themselves when they run.
  live_ = std::make_shared<bool>(true);
  auto fn = std::make_shared<std::function<void(uint32_t, bool)>>(std::move(changed));
  int refused = 0;
  for (const std::string& node : eventNodes()) {
    int error = 0;
    UniqueFd fd = openNode(node, &error);
    if (!fd.valid()) {
      if (error == EACCES || error == EPERM) refused = error;
      continue;
    }
    if (!isKeyboard(fd.get())) continue;
    // Taken before the descriptor is moved into watchFd, since the handler still needs the number
    // to read from.
    const int raw = fd.get();
    std::weak_ptr<bool> live = live_;
    // Read on the io thread; each change goes to the reader's own loop.
    watches_.push_back(io_.watchFd(std::move(fd), [raw, &loop, live, fn] {
      return drainEvents(raw, [&](const input_event& e) {
        if (e.type != EV_KEY || e.value == 2) return;  // 2: auto-repeat
        std::optional<uint32_t> usage = keyboardUsage(e.code);
        if (!usage) return;
        loop.post(
            [live, fn, u = *usage, down = e.value != 0] {
              if (!live.expired()) (*fn)(u, down);
            },
            "keyboard key");
      });
    }));
  }
  if (!watches_.empty()) return 0;
  live_.reset();
  return refused ? -refused : -ENODEV;
}

void EvdevKeyboards::close() {
  watches_.clear();  // waits for a handler that is running
  live_.reset();
}

// ---- Touchpads ----

EvdevMultitouch::~EvdevMultitouch() {
  for (auto& [ref, d] : devices_) d.watch.reset();
}

bool EvdevMultitouch::load(std::string*) {
  return true;  // evdev is part of every Linux kernel; devices are looked for later
}

// A ref stays with its path: if event5 got 1 and event9 appears later as 2, the next call gives 1
// and 2 again. Entries of vanished nodes are kept, so a returning path gets its old ref.
std::optional<std::vector<Multitouch::DeviceRef>> EvdevMultitouch::devices() {
  std::vector<DeviceRef> out;
  std::string unreadable;
  for (const std::string& node : eventNodes()) {
    int error = 0;
    UniqueFd fd = openNode(node, &error);
    if (!fd.valid()) {
      if (error == EACCES || error == EPERM) unreadable += (unreadable.empty() ? "" : ", ") + node;
      continue;
    }
    if (!isTouchpad(fd.get())) continue;
    auto known = std::find_if(devices_.begin(), devices_.end(),
                              [&node](const auto& d) { return d.second.path == node; });
    DeviceRef ref = known != devices_.end() ? known->first : next_++;
    devices_[ref].path = node;
    out.push_back(ref);
  }
  if (out.empty() && !unreadable.empty())
    logf("Gestures", Level::Default,
         "swipe: no readable touchpad; %{public}@ cannot be read (the input devices need the "
         "\"input\" group)",
         unreadable);
  if (out.empty()) return std::nullopt;
  return out;
}

// start() copies this shared pointer into its handler, so registering or unregistering affects the
// next start(), not a watch that is already running.
void EvdevMultitouch::registerFrames(DeviceRef device, FrameFn frames) {
  auto it = devices_.find(device);
  if (it != devices_.end()) it->second.frames = std::make_shared<FrameFn>(std::move(frames));
}

void EvdevMultitouch::unregisterFrames(DeviceRef device) {
  auto it = devices_.find(device);
  if (it != devices_.end()) it->second.frames.reset();
}

void EvdevMultitouch::start(DeviceRef device) {
  auto it = devices_.find(device);
  if (it == devices_.end() || !it->second.frames) return;
  int error = 0;
  UniqueFd fd = openNode(it->second.path, &error);
  if (!fd.valid()) {
    logf("Gestures", Level::Default, "swipe: can't read %{public}@: %{public}@", it->second.path,
         std::string(std::strerror(error)));
    return;
  }
  input_absinfo x{}, y{}, slots{};
  if (::ioctl(fd.get(), EVIOCGABS(ABS_MT_POSITION_X), &x) < 0 ||
      ::ioctl(fd.get(), EVIOCGABS(ABS_MT_POSITION_Y), &y) < 0 ||
      ::ioctl(fd.get(), EVIOCGABS(ABS_MT_SLOT), &slots) < 0)
    return;
  // The slot axis counts from 0, so a maximum of 4 means 5 slots. The frame state belongs to the
  // handler, and each start() begins with empty slots.
  auto frames =
      std::make_shared<TouchFrames>(TouchFrames::Axis{x.minimum, x.maximum},
                                    TouchFrames::Axis{y.minimum, y.maximum}, slots.maximum + 1);
  const int raw = fd.get();
  std::shared_ptr<FrameFn> fn = it->second.frames;
  it->second.watch = io_.watchFd(std::move(fd), [raw, frames, fn, device] {
    return drainEvents(raw, [&](const input_event& e) {
      if (std::optional<std::vector<Contact>> frame = frames->feed(e)) {
        // The callback gets a pointer into this local buffer, which is good only until the
        // callback returns.
        const std::vector<uint8_t> bytes = encodeContacts(*frame);
        (*fn)(device, bytes.empty() ? nullptr : bytes.data(), static_cast<int>(frame->size()));
      }
    });
  });
}

void EvdevMultitouch::stop(DeviceRef device) {
  auto it = devices_.find(device);
  if (it != devices_.end()) it->second.watch.reset();
}

// IN_ATTRIB is watched too because a new node may become readable only when its group or mode is
// set after creation. An empty token means the folder could not be watched.
Token EvdevMultitouch::onArrival(Task onMain) {
  UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd.valid() || ::inotify_add_watch(fd.get(), kInputDir, IN_CREATE | IN_ATTRIB) < 0)
    return Token();
  const int raw = fd.get();
  MainLoop* main = &main_;
  auto fn = std::make_shared<Task>(std::move(onMain));
  return io_.watchFd(std::move(fd), [raw, main, fn] {
    alignas(inotify_event) char buffer[4096];
    bool arrived = false;
    for (;;) {
      const ssize_t n = ::read(raw, buffer, sizeof buffer);
      if (n <= 0) break;
      // Records vary in length: a 16-byte header and len bytes of name, so a name field of 16
      // bytes moves on by 32.
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len && std::strncmp(e->name, "event", 5) == 0) arrived = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    // One task per wake, however many nodes appeared, and on the main loop because devices_
    // belongs to the main thread.
    if (arrived) main->post([fn] { (*fn)(); }, "multitouch arrival");
    return true;
  });
}

}  // namespace vemble::plat::host
