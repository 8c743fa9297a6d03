#pragma once

// The input devices as the program reads them directly: the keyboards' own keys (several
// keyboards, each with its own stream of key changes), the access reading them needs, the
// trackpads with their contact frames, and the system look's Reduce Motion.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/InputDevices.h"
#include "platform/sim/DesktopContext.h"

namespace vemble::plat::sim {

// Input Monitoring: refused until a test grants it, at once or some time after the program asks.
// Journal (family "input"): "listen" (request, granted, openSettings).
class SimListenAccess final : public ListenAccess {
 public:
  explicit SimListenAccess(DesktopContext& ctx) : ctx_(ctx) {}
  bool granted() override;
  bool request() override;
  void openSettings() override;

  void setGranted(bool granted);
  // The user grants it `seconds` after the program's next request.
  void grantAfterRequest(double seconds) { grantAfter_ = seconds; }

 private:
  DesktopContext& ctx_;
  bool granted_ = false;
  std::optional<double> grantAfter_;
};

// The keyboards' own keys. The reader opens only with listen access; each key change of any
// keyboard is delivered to it on the run loop it was opened on (default mode). What the keys do
// in the tap chain is the InputChain's: tests drive both, as the hardware does.
// Journal (family "input"): "hid" (open, refused, close, and each change "kb1 57 down").
class SimKeyboards final : public KeyboardDevices {
 public:
  // What opening without access answers (the system's not-permitted status).
  static constexpr int kNotPermitted = static_cast<int>(0xE00002E2u);

  SimKeyboards(DesktopContext& ctx, SimListenAccess& listen) : ctx_(ctx), listen_(listen) {}
  int open(RunLoop& loop, std::function<void(uint32_t usage, bool down)> changed) override;
  void close() override;

  // A key of keyboard `keyboard` goes down or up.
  void key(uint32_t usage, bool down, int keyboard = 1);
  bool isOpen() const { return source_ != nullptr; }

 private:
  DesktopContext& ctx_;
  SimListenAccess& listen_;
  std::shared_ptr<Source> source_;
  std::shared_ptr<std::function<void(uint32_t, bool)>> changed_;
};

// Trackpads (and mice with a touch surface) and their contact frames. Frames of a started device
// whose frames are registered reach the program on the desktop's own thread, at their times.
// Journal (family "touch"): "load", "register", "unregister", "start", "stop", "arrive",
// "frames" (one line per played sequence).
class SimMultitouch final : public Multitouch {
 public:
  // A family of mice with a touch surface.
  static constexpr int32_t kMouseFamily = 112;
  struct Frame {
    double at = 0;  // seconds after the sequence starts
    std::vector<Contact> contacts;
  };

  explicit SimMultitouch(DesktopContext& ctx);
  ~SimMultitouch() override;
  bool load(std::string* whyNot) override;
  std::optional<std::vector<DeviceRef>> devices() override;
  std::optional<int32_t> family(DeviceRef device) override;
  void registerFrames(DeviceRef device, FrameFn frames) override;
  void unregisterFrames(DeviceRef device) override;
  void start(DeviceRef device) override;
  void stop(DeviceRef device) override;
  Token onArrival(Task onMain) override;

  // ---- Script ----
  // The interface cannot be loaded, for this reason ("not found", "a symbol is missing").
  void setLoadFails(std::optional<std::string> why) { loadFails_ = std::move(why); }
  // A device present from now on; with `announce` the arrival is reported. Its family may be
  // unreadable.
  DeviceRef addDevice(std::optional<int32_t> family = 0, bool announce = true);
  void removeDevice(DeviceRef device);
  bool running(DeviceRef device) const;
  // Plays frames on the device, from now.
  void play(DeviceRef device, std::vector<Frame> frames);
  // `n` fingers side by side moving horizontally by dx (surface widths) over `seconds` at 60
  // frames a second from the middle of the surface, then lifting together.
  void swipe(DeviceRef device, int n, float dx, double seconds);

 private:
  struct Device;
  DesktopContext& ctx_;
  std::map<DeviceRef, std::shared_ptr<Device>> devices_;
  DeviceRef next_ = 0x1000;
  std::optional<std::string> loadFails_;
  struct Arrivals;
  std::shared_ptr<Arrivals> arrivals_;
};

// The system look. Journal: nothing.
class SimSystemLook final : public SystemLook {
 public:
  bool reduceMotion() override { return reduceMotion_; }
  void setReduceMotion(bool on) { reduceMotion_ = on; }
  bool prefersDark() override { return dark_; }
  // The desktop's scheme changes: its observers run at once.
  void setPrefersDark(bool on) {
    dark_ = on;
    auto list = *observers_;
    for (const auto& o : list)
      if (*o) (*o)();
  }
  Token observeScheme(Task changed) override {
    auto o = std::make_shared<Task>(std::move(changed));
    observers_->push_back(o);
    std::weak_ptr<std::vector<std::shared_ptr<Task>>> weak = observers_;
    return Token([weak, o] {
      *o = nullptr;
      if (auto list = weak.lock()) std::erase(*list, o);
    });
  }

 private:
  bool reduceMotion_ = false, dark_ = false;
  std::shared_ptr<std::vector<std::shared_ptr<Task>>> observers_ =
      std::make_shared<std::vector<std::shared_ptr<Task>>>();
};

}  // namespace vemble::plat::sim
