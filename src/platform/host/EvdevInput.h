#pragma once

// The input devices on Linux, through evdev (/dev/input/event*): the keyboards' own modifier keys
// and Caps Lock, and the touchpads' contacts (multitouch protocol B) as contact frames. Reading
// them needs read access to the device nodes (the "input" group); without it nothing opens and the
// log says why. The Input Monitoring grant is that access. Reduce Motion is the desktop's
// animation setting.

#include <linux/input.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/InputDevices.h"
#include "platform/host/PollRunLoop.h"

namespace vemble::plat::host {

// The keyboard usage (page 7) of an evdev key code among the modifiers and Caps Lock; none for
// other keys.
std::optional<uint32_t> keyboardUsage(uint16_t evdevCode);

// Turns one touchpad's evdev events (multitouch protocol B) into contact frames: on each
// synchronisation, every slot with a contact, positions as fractions of the axes' ranges (y from
// the bottom, as the trackpad frames count it).
class TouchFrames {
 public:
  struct Axis {
    int32_t min = 0, max = 0;
  };
  TouchFrames(Axis x, Axis y, int slots);
  // One event; a finished frame on EV_SYN/SYN_REPORT.
  std::optional<std::vector<Contact>> feed(const input_event& e);

 private:
  struct Slot {
    int32_t tracking = -1, x = 0, y = 0;
  };
  float fraction(int32_t v, Axis a) const;
  Axis x_, y_;
  std::vector<Slot> slots_;
  size_t current_ = 0;
  bool dropped_ = false;  // the kernel dropped events: wait for the next report to resync
};

class EvdevListenAccess final : public ListenAccess {
 public:
  bool granted() override;
  bool request() override { return granted(); }  // nothing to ask: access is group membership
  void openSettings() override {}                // there is no such place on Linux
};

class EvdevKeyboards final : public KeyboardDevices {
 public:
  explicit EvdevKeyboards(PollRunLoop& io) : io_(io) {}
  ~EvdevKeyboards() override;
  int open(RunLoop& loop, std::function<void(uint32_t usage, bool down)> changed) override;
  void close() override;

 private:
  PollRunLoop& io_;
  std::vector<Token> watches_;
  std::shared_ptr<bool> live_;
};

class EvdevMultitouch final : public Multitouch {
 public:
  EvdevMultitouch(PollRunLoop& io, MainLoop& main) : io_(io), main_(main) {}
  ~EvdevMultitouch() override;
  bool load(std::string* whyNot) override;
  std::optional<std::vector<DeviceRef>> devices() override;
  std::optional<int32_t> family(DeviceRef) override { return 0; }
  void registerFrames(DeviceRef device, FrameFn frames) override;
  void unregisterFrames(DeviceRef device) override;
  void start(DeviceRef device) override;
  void stop(DeviceRef device) override;
  Token onArrival(Task onMain) override;

 private:
  struct Device {
    std::string path;
    std::shared_ptr<FrameFn> frames;
    Token watch;
  };
  PollRunLoop& io_;
  MainLoop& main_;
  std::map<DeviceRef, Device> devices_;  // main thread only
  DeviceRef next_ = 1;
};

// Every input family of the host, owned together.
struct EvdevInput {
  EvdevInput(PollRunLoop& io, MainLoop& main) : keyboards(io), touch(io, main) {}
  EvdevListenAccess listen;
  EvdevKeyboards keyboards;
  EvdevMultitouch touch;
};

}  // namespace vemble::plat::host
