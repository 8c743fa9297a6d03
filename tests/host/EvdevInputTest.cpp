// The evdev input backend: touchpad events (multitouch protocol B) turned into contact frames, the
// keys read from keyboards, and what happens where the input devices cannot be read.

#include <gtest/gtest.h>

#include <linux/input.h>
#include <unistd.h>

#include <vector>

#include "platform/host/EvdevInput.h"
#include "platform/host/PollRunLoop.h"

namespace vemble::plat::host {
namespace {

// The timestamp stays zero; the tests set just the type, code and value.
input_event ev(uint16_t type, uint16_t code, int32_t value) {
  input_event e{};
  e.type = type;
  e.code = code;
  e.value = value;
  return e;
}

// Feeds the events one at a time and keeps what comes back. An event that completes no frame
// yields nothing, so the result can be shorter than the number of reports.
std::vector<std::vector<Contact>> play(TouchFrames& t, const std::vector<input_event>& events) {
  std::vector<std::vector<Contact>> frames;
  for (const input_event& e : events)
    if (auto f = t.feed(e)) frames.push_back(*f);
  return frames;
}

TEST(EvdevInput, TouchpadEventsBecomeContactFrames) {
  TouchFrames t({0, 1000}, {0, 500}, 5);
  // The chosen slot stays in force until the next slot event, also across reports: the move to 900
  // names no slot and still belongs to slot 2.
  const auto frames = play(
      t, {ev(EV_ABS, ABS_MT_SLOT, 0), ev(EV_ABS, ABS_MT_TRACKING_ID, 7),
          ev(EV_ABS, ABS_MT_POSITION_X, 250), ev(EV_ABS, ABS_MT_POSITION_Y, 100),
          ev(EV_ABS, ABS_MT_SLOT, 2), ev(EV_ABS, ABS_MT_TRACKING_ID, 9),
          ev(EV_ABS, ABS_MT_POSITION_X, 1000), ev(EV_ABS, ABS_MT_POSITION_Y, 500),
          ev(EV_SYN, SYN_REPORT, 0),
          // slot 2 moves; slot 0 lifts
          ev(EV_ABS, ABS_MT_POSITION_X, 900), ev(EV_ABS, ABS_MT_SLOT, 0),
          ev(EV_ABS, ABS_MT_TRACKING_ID, -1), ev(EV_SYN, SYN_REPORT, 0), ev(EV_ABS, ABS_MT_SLOT, 2),
          ev(EV_ABS, ABS_MT_TRACKING_ID, -1), ev(EV_SYN, SYN_REPORT, 0)});
  ASSERT_EQ(frames.size(), 3u);
  ASSERT_EQ(frames[0].size(), 2u);
  // Contacts come in slot order and carry the tracking id, not the slot number.
  EXPECT_EQ(frames[0][0].id, 7);
  EXPECT_EQ(frames[0][0].state, 4);
  // 250 on an axis from 0 to 1000 gives 0.25. For y, 100 of 500 is 0.2 from the top, hence 0.8.
  EXPECT_FLOAT_EQ(frames[0][0].x, 0.25f);
  EXPECT_FLOAT_EQ(frames[0][0].y, 0.8f);  // counted from the bottom
  EXPECT_FLOAT_EQ(frames[0][1].x, 1.0f);
  EXPECT_FLOAT_EQ(frames[0][1].y, 0.0f);
  // With slot 0 lifted, the contact in slot 2 moves up to index 0, so an index does not identify a
  // finger from one frame to the next; the id does.
  ASSERT_EQ(frames[1].size(), 1u);
  EXPECT_EQ(frames[1][0].id, 9);
  EXPECT_FLOAT_EQ(frames[1][0].x, 0.9f);
  EXPECT_TRUE(frames[2].empty());  // every finger lifted
}

TEST(EvdevInput, OddTouchpadEventsAreHarmless) {
  // With equal ends the x axis has a width of zero, which cannot be divided by; the middle, 0.5,
  // is expected instead. Slot 1000000 lies below the declared 1048576, yet its contact must not
  // appear either, so the declared count is not taken at face value.
  TouchFrames t({100, 100}, {0, 10}, 1 << 20);  // an axis without a range, absurdly many slots
  const auto frames = play(
      t, {ev(EV_ABS, ABS_MT_SLOT, -5), ev(EV_ABS, ABS_MT_TRACKING_ID, 3),
          ev(EV_ABS, ABS_MT_SLOT, 1000000), ev(EV_ABS, ABS_MT_TRACKING_ID, 4),
          ev(EV_ABS, ABS_MT_SLOT, 0), ev(EV_ABS, ABS_MT_TRACKING_ID, 5),
          ev(EV_ABS, ABS_MT_POSITION_X, 100), ev(EV_SYN, SYN_REPORT, 0),
          // lost events: the frame after the drop is skipped, the next one counts
          ev(EV_SYN, SYN_DROPPED, 0), ev(EV_ABS, ABS_MT_POSITION_Y, 10), ev(EV_SYN, SYN_REPORT, 0),
          ev(EV_ABS, ABS_MT_POSITION_Y, 10), ev(EV_SYN, SYN_REPORT, 0)});
  // Three reports give two frames, because the one that ends the dropped stretch yields none.
  ASSERT_EQ(frames.size(), 2u);
  ASSERT_EQ(frames[0].size(), 1u);
  EXPECT_EQ(frames[0][0].id, 5);
  EXPECT_FLOAT_EQ(frames[0][0].x, 0.5f);
  EXPECT_FLOAT_EQ(frames[1][0].y, 0.0f);
}

TEST(EvdevInput, ModifierKeysAndCapsLockHaveKeyboardUsages) {
  // These numbers are usages from the USB HID keyboard page: 224 to 231 run control, shift, alt,
  // meta for the left side, then the same for the right.
  EXPECT_EQ(keyboardUsage(KEY_CAPSLOCK), 57u);
  EXPECT_EQ(keyboardUsage(KEY_LEFTCTRL), 224u);
  EXPECT_EQ(keyboardUsage(KEY_LEFTSHIFT), 225u);
  EXPECT_EQ(keyboardUsage(KEY_LEFTALT), 226u);
  EXPECT_EQ(keyboardUsage(KEY_LEFTMETA), 227u);
  EXPECT_EQ(keyboardUsage(KEY_RIGHTCTRL), 228u);
  EXPECT_EQ(keyboardUsage(KEY_RIGHTSHIFT), 229u);
  EXPECT_EQ(keyboardUsage(KEY_RIGHTALT), 230u);
  EXPECT_EQ(keyboardUsage(KEY_RIGHTMETA), 231u);
  // An ordinary letter has no usage here, so callers must handle an empty result.
  EXPECT_EQ(keyboardUsage(KEY_A), std::nullopt);
}

TEST(EvdevInput, WithoutReadableDevicesNothingOpens) {
  EvdevListenAccess access;
  // The outcome depends on the machine's permissions, so the test applies only where access is
  // refused.
  if (access.granted()) GTEST_SKIP() << "this machine lets the tests read its input devices";
  IoThread io("test.io");
  EvdevKeyboards keyboards(io.loop());
  PollRunLoop loop("test.keys");
  // The loop is never run in this test; the refusal has to come from the return value, not from a
  // callback.
  const int status = keyboards.open(loop, [](uint32_t, bool) {});
  EXPECT_LT(status, 0);  // a status saying why, never "open"
  // Closing after a failed open must be harmless.
  keyboards.close();
  EXPECT_FALSE(access.request());
}

}  // namespace
}  // namespace vemble::plat::host
