#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/Lifetime.h"
#include "input/core/SwipeRecognizer.h"
#include "platform/InputDevices.h"
#include "platform/Sync.h"
#include "platform/Types.h"

namespace vemble {

// A horizontal multi-finger swipe on a trackpad switches to the previous or next workspace.
// Every multitouch device but the mice with a touch surface is started; its contact frames arrive
// on the devices' own thread, where one recogniser per device (a slot) turns them into progress
// and fired swipes, and the newest result crosses to the main queue through a one-slot mailbox.
// On the main thread a fired swipe switches workspace and the progress drags the switch display
// toward the neighbour. When macOS's own swipe between Spaces uses the same fingers and the
// display under the pointer has two or more Spaces, the swipe is left to it.
//
// Main thread only, except the slot table and the mailbox (each under its own unfair lock, never
// both held together), which the frames reach on the devices' thread.
class Gestures {
 public:
  using DeviceRef = plat::Multitouch::DeviceRef;
  using Direction = SwipeRecognizer::Direction;
  enum class Following { idle, showing, blocked };

  // What crosses to the main queue: the swipe's progress (none: nothing to show any more) or a
  // fired swipe.
  struct Event {
    bool fired = false;
    std::optional<float> progress;          // progress events
    Direction direction = Direction::left;  // fired events
  };

  // One recogniser per started device, 8 at most.
  class Slots {
   public:
    static constexpr size_t kCount = 8;
    struct Fed {
      std::optional<Direction> fired;
      std::optional<float> progress;
      bool moved = false;  // the progress appeared, went, or changed by 0.004 or more
    };
    Slots();
    // Takes the first free slot for the device with a fresh recogniser; false when all are taken.
    bool add(DeviceRef device, SwipeRecognizer::Fingers fingers);
    // Frees every slot; the recognisers go idle with nothing to show.
    void removeAll();
    // Recognisers of another finger range take this one and go idle; the others keep their swipe.
    void setFingers(SwipeRecognizer::Fingers fingers);
    // One frame of a device (devices' thread); none for a device without a slot.
    std::optional<Fed> feed(DeviceRef device, const uint8_t* records, int64_t count);

   private:
    plat::UnfairLock lock_{"Gestures.slots"};
    std::array<std::optional<DeviceRef>, kCount> devices_ VEMBLE_GUARDED_BY(lock_);
    std::array<SwipeRecognizer, kCount> recognizers_ VEMBLE_GUARDED_BY(lock_);
    std::array<std::optional<float>, kCount> sent_ VEMBLE_GUARDED_BY(lock_);
  };

  // The one-slot mailbox: a newer progress replaces an older one, a fired swipe is kept until it
  // is delivered; at most one delivery is queued on the main queue at a time.
  class Latest : public std::enable_shared_from_this<Latest> {
   public:
    explicit Latest(std::function<void(const Event&)> deliverTo) : to_(std::move(deliverTo)) {}
    void post(const Event& event);  // any thread
    void deliver();                 // main queue

   private:
    plat::UnfairLock lock_{"Gestures.latest"};
    std::optional<Event> event_ VEMBLE_GUARDED_BY(lock_);
    bool queued_ VEMBLE_GUARDED_BY(lock_) = false;
    std::function<void(const Event&)> to_;
  };

  Gestures();
  ~Gestures();
  Gestures(const Gestures&) = delete;
  Gestures& operator=(const Gestures&) = delete;

  // The program's single instance, created on first use.
  static Gestures& shared();

  // Turns the swipe on at launch; later calls apply the settings again.
  void start();
  // Stops every running device.
  void stopDevices();
  // The Spaces of the display under the pointer when macOS's own Spaces swipe takes the swipe.
  static std::optional<int> spacesSwipePausedCount();
  // The number of Spaces of the display under the pointer.
  static std::optional<int> spacesOnPointerDisplay();

  // Set by quit and reset before they stop the devices, so that nothing starts them again.
  bool stopped = false;

 private:
  bool api();
  void apply();
  void startDevices();
  void watchForNewDevices();
  void scheduleRestart();
  static bool sessionIsOnConsole();
  void swiped(Direction direction);
  void followed(std::optional<float> progress);
  void delivered(const Event& event);
  bool swipeAllowed() const;

  bool started_ = false;
  std::vector<std::vector<DeviceRef>> lists_;  // the device lists since the last stop
  std::vector<DeviceRef> running_;
  bool onConsole_ = true;
  plat::Token arrivals_;
  bool restartPending_ = false;
  Following following_ = Following::idle;
  std::optional<bool> api_;  // resolved on first use
  std::shared_ptr<Slots> slots_;
  std::shared_ptr<Latest> latest_;
  std::vector<plat::Token> observers_;
  Lifetime alive_;
};

}  // namespace vemble
