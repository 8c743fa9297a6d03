#include <gtest/gtest.h>

#include <set>

#include "platform/x11/core/KeyCodes.h"

namespace vemble::X11Core {
namespace {

// Keys as a standard keyboard's X server numbers them (xmodmap -pk on a US layout).
TEST(X11KeyCodes, KnownKeysMatchTheXServersNumbers) {
  struct Case {
    int64_t mac;
    int x;
    const char* what;
  };
  const Case cases[] = {
      {0, 38, "A"},         {12, 24, "Q"},          {18, 10, "1"},         {25, 18, "9"},
      {29, 19, "0"},        {36, 36, "Return"},     {48, 23, "Tab"},       {49, 65, "Space"},
      {50, 49, "grave"},    {51, 22, "BackSpace"},  {53, 9, "Escape"},     {55, 133, "Super_L"},
      {54, 134, "Super_R"}, {56, 50, "Shift_L"},    {60, 62, "Shift_R"},   {57, 66, "Caps_Lock"},
      {58, 64, "Alt_L"},    {61, 108, "Alt_R"},     {59, 37, "Control_L"}, {62, 105, "Control_R"},
      {122, 67, "F1"},      {111, 96, "F12"},       {105, 191, "F13"},     {79, 196, "F18"},
      {123, 113, "Left"},   {124, 114, "Right"},    {125, 116, "Down"},    {126, 111, "Up"},
      {115, 110, "Home"},   {119, 115, "End"},      {116, 112, "Prior"},   {121, 117, "Next"},
      {117, 119, "Delete"}, {114, 118, "Insert"},   {76, 104, "KP_Enter"}, {82, 90, "KP_0"},
      {71, 77, "Num_Lock"}, {10, 94, "less (ISO)"}, {42, 51, "backslash"}, {110, 135, "Menu"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xKeycodeOf(c.mac), std::optional<uint8_t>(uint8_t(c.x))) << c.what;
    EXPECT_EQ(macKeyOf(uint8_t(c.x)), std::optional<uint16_t>(uint16_t(c.mac))) << c.what;
  }
}

TEST(X11KeyCodes, TheTableIsOneToOne) {
  std::set<uint16_t> macs;
  std::set<uint8_t> xs;
  for (auto [mac, x] : keyTable()) {
    EXPECT_TRUE(macs.insert(mac).second) << "virtual key " << mac << " twice";
    EXPECT_TRUE(xs.insert(x).second) << "X key " << int(x) << " twice";
    EXPECT_GE(x, 8) << "X key codes start at 8";
    EXPECT_EQ(macKeyOf(x), std::optional<uint16_t>(mac));
    EXPECT_EQ(xKeycodeOf(mac), std::optional<uint8_t>(x));
  }
  // Every letter, digit and punctuation key of the main block is in it.
  for (int64_t mac = 0; mac <= 50; ++mac) EXPECT_TRUE(xKeycodeOf(mac)) << mac;
}

TEST(X11KeyCodes, KeysXCannotHaveHaveNoCode) {
  for (int64_t mac : {int64_t{63} /* fn */, int64_t{52}, int64_t{66}, int64_t{127}, int64_t{-1},
                      int64_t{-2}, int64_t{65536}, int64_t{1} << 40})
    EXPECT_FALSE(xKeycodeOf(mac)) << mac;
  for (int x : {0, 7, 92, 255}) EXPECT_FALSE(macKeyOf(uint8_t(x))) << x;
}

TEST(X11KeyCodes, ModifierKeysAndFlags) {
  EXPECT_EQ(modifierFlagOf(55), 0x100000u);
  EXPECT_EQ(modifierFlagOf(54), 0x100000u);
  EXPECT_EQ(modifierFlagOf(56), 0x20000u);
  EXPECT_EQ(modifierFlagOf(62), 0x40000u);
  EXPECT_EQ(modifierFlagOf(61), 0x80000u);
  EXPECT_EQ(modifierFlagOf(57), 0x10000u);
  EXPECT_EQ(modifierFlagOf(63), 0x800000u);
  EXPECT_EQ(modifierFlagOf(0), 0u);
  EXPECT_EQ(modifierFlagOf(36), 0u);

  EXPECT_EQ(xModsOf(0), std::optional<uint16_t>(0));
  EXPECT_EQ(xModsOf(0x100000 | 0x80000), std::optional<uint16_t>(kXMod4 | kXMod1));
  EXPECT_EQ(xModsOf(0x20000 | 0x40000), std::optional<uint16_t>(kXShift | kXControl));
  EXPECT_FALSE(xModsOf(0x800000 | 0x100000)) << "fn has no X modifier";
  EXPECT_EQ(flagsOfXMods(kXShift | kXLock | kXControl | kXMod1 | kXMod4 | kXMod2),
            uint64_t{0x20000 | 0x10000 | 0x40000 | 0x80000 | 0x100000});
  EXPECT_EQ(flagsOfXMods(kXMod2), 0u) << "Num Lock is no event flag";
}

TEST(X11KeyCodes, GrabsCoverTheLockModifiersAndRefuseWhatXCannotGrab) {
  // ⌘1 and ⌥Space: four grabs each, with and without Caps Lock and Num Lock.
  auto grabs = grabsFor({{18, 0x100000}, {49, 0x80000}});
  std::vector<KeyGrab> want;
  for (uint16_t locks : {0, 2, 16, 18}) {
    want.push_back({10, uint16_t(kXMod4 | locks)});
    want.push_back({65, uint16_t(kXMod1 | locks)});
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(grabs, want);

  // The same shortcut twice grabs once.
  EXPECT_EQ(grabsFor({{18, 0x100000}, {18, 0x100000}}).size(), 4u);

  struct Bad {
    int64_t key;
    uint64_t flags;
    const char* why;
  };
  const Bad bad[] = {
      {-1, 0x100000, "Caps Lock is observed, not grabbed"},
      {-2, 0x180000, "a modifier-only shortcut has no key"},
      {55, 0x80000, "a modifier key alone"},
      {18, 0x800000, "fn"},
      {18, 0x100000 | 0x4000000, "an unknown flag"},
      {18, ~uint64_t{0}, "every flag"},
      {70000, 0x100000, "beyond 65535"},
      {-7, 0x100000, "a negative code"},
      {52, 0x100000, "a code with no key"},
  };
  for (const Bad& b : bad) EXPECT_TRUE(grabsFor({{b.key, b.flags}}).empty()) << b.why;
}

}  // namespace
}  // namespace vemble::X11Core
