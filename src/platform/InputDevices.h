#pragma once

// Input read from the devices themselves, beside the event taps: the keyboards' own keys, the
// access that reading them needs, and the trackpads' raw contact frames.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/Types.h"

namespace vemble::plat {

// The keyboards' own modifier keys (keyboard usages 224–231) and Caps Lock (57), read from every
// keyboard device, whatever other tools make of them.
struct KeyboardDevices {
  virtual ~KeyboardDevices() = default;
  // Opens the reader on the calling thread's run loop (its default mode): `changed` runs there
  // once per key change per keyboard. Answers 0 when open, else a status (no access, no devices
  // readable). [tap]
  virtual int open(RunLoop& loop, std::function<void(uint32_t usage, bool down)> changed) = 0;
  // No further changes after it returns. [tap]
  virtual void close() = 0;
};

// Whether the program may read the input devices (the Input Monitoring grant). [main]
struct ListenAccess {
  virtual ~ListenAccess() = default;
  virtual bool granted() = 0;
  // Asks for it (the system may ask the user); answers whether it is granted now.
  virtual bool request() = 0;
  // Shows the place where the user grants it, when the system has one.
  virtual void openSettings() = 0;
};

// One touch as a trackpad reports it.
struct Contact {
  int32_t id = 0;
  int32_t state = 0;   // 3 and 4: touching the surface
  float x = 0, y = 0;  // fractions of the surface, from the left and from the bottom
};
// Contacts in the trackpad's frame layout: 96 bytes each, back to back; the identifier at +16, the
// state at +20, x at +32 and y at +36, everything else zero.
inline constexpr size_t kContactRecordSize = 96;
std::vector<uint8_t> encodeContacts(const std::vector<Contact>& contacts);
std::vector<Contact> parseContacts(const uint8_t* records, int count);

// The trackpads' raw contact frames.
struct Multitouch {
  using DeviceRef = uintptr_t;
  // One frame of a device: `count` records in the layout above (null when none). Runs on the
  // devices' own thread.
  using FrameFn = std::function<void(DeviceRef device, const uint8_t* records, int count)>;

  virtual ~Multitouch() = default;
  // Makes the device interface available; false with the reason when it cannot be. [main]
  virtual bool load(std::string* whyNot) = 0;
  // The devices present now; none when there are none. [main]
  virtual std::optional<std::vector<DeviceRef>> devices() = 0;
  // The device's family; none when it cannot be read. [main]
  virtual std::optional<int32_t> family(DeviceRef device) = 0;
  // Frames of the device go to `frames` from its start on, until unregistered. [main]
  virtual void registerFrames(DeviceRef device, FrameFn frames) = 0;
  virtual void unregisterFrames(DeviceRef device) = 0;
  virtual void start(DeviceRef device) = 0;
  virtual void stop(DeviceRef device) = 0;
  // A multitouch device arrived; runs on the main loop in its default mode. An empty token when
  // arrivals cannot be watched. [main]
  virtual Token onArrival(Task onMain) = 0;
};

// What the system's look asks of the program. [main]
struct SystemLook {
  virtual ~SystemLook() = default;
  // The user asked for less motion; read at the moment of use.
  virtual bool reduceMotion() = 0;
  // The desktop's colour scheme prefers dark; read at the moment of use.
  virtual bool prefersDark() { return false; }
  // Runs `changed` on the main thread each time the colour scheme may have changed, until the
  // token ends; a desktop that never tells never runs it. [main]
  virtual Token observeScheme(Task changed) {
    (void)changed;
    return Token([] {});
  }
};

}  // namespace vemble::plat
