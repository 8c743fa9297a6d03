#include <gtest/gtest.h>

#include <set>

#include "input/core/Modifiers.h"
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
      {0, 38, "A"},          {12, 24, "Q"},         {18, 10, "1"},        {25, 18, "9"},
      {29, 19, "0"},         {36, 36, "Return"},    {48, 23, "Tab"},      {49, 65, "Space"},
      {50, 49, "grave"},     {51, 22, "BackSpace"}, {53, 9, "Escape"},    {56, 50, "Shift_L"},
      {60, 62, "Shift_R"},   {57, 66, "Caps_Lock"}, {122, 67, "F1"},      {111, 96, "F12"},
      {105, 191, "F13"},     {79, 196, "F18"},      {123, 113, "Left"},   {124, 114, "Right"},
      {125, 116, "Down"},    {126, 111, "Up"},      {115, 110, "Home"},   {119, 115, "End"},
      {116, 112, "Prior"},   {121, 117, "Next"},    {117, 119, "Delete"}, {114, 118, "Insert"},
      {76, 104, "KP_Enter"}, {82, 90, "KP_0"},      {71, 77, "Num_Lock"}, {10, 94, "less (ISO)"},
      {42, 51, "backslash"}, {110, 135, "Menu"},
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

// The stored flags keep their meaning; on X11 each is held by the key that usually does the job
// there: ⌘ by Alt, ⌃ by Super, ⌥ by Ctrl, ⇧ by Shift. Keys, flags, masks and names in one row.
TEST(X11KeyCodes, EachStoredFlagIsHeldByItsLinuxKey) {
  struct Row {
    uint64_t flag;
    uint16_t xMask;
    const char* name;
    int64_t leftKey, rightKey;  // virtual key codes of the keys holding it
    int leftX, rightX;          // their X key codes on a standard keyboard
    const char* keysyms;
  };
  const Row rows[] = {
      {0x100000, kXMod1, "Alt", 55, 54, 64, 108, "Alt_L Alt_R"},
      {0x40000, kXMod4, "Super", 59, 62, 133, 134, "Super_L Super_R"},
      {0x80000, kXControl, "Ctrl", 58, 61, 37, 105, "Control_L Control_R"},
      {0x20000, kXShift, "Shift", 56, 60, 50, 62, "Shift_L Shift_R"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(xModsOf(r.flag), std::optional<uint16_t>(r.xMask)) << r.name;
    EXPECT_EQ(flagsOfXMods(r.xMask), r.flag) << r.name;
    EXPECT_EQ(mods::names(r.flag), r.name);
    EXPECT_EQ(xKeycodeOf(r.leftKey), std::optional<uint8_t>(uint8_t(r.leftX))) << r.keysyms;
    EXPECT_EQ(xKeycodeOf(r.rightKey), std::optional<uint8_t>(uint8_t(r.rightX))) << r.keysyms;
    EXPECT_EQ(macKeyOf(uint8_t(r.leftX)), std::optional<uint16_t>(uint16_t(r.leftKey)));
    EXPECT_EQ(macKeyOf(uint8_t(r.rightX)), std::optional<uint16_t>(uint16_t(r.rightKey)));
    // A key held down gives the flag the same grab then matches.
    EXPECT_EQ(modifierFlagOf(r.leftKey), r.flag) << r.keysyms;
    EXPECT_EQ(modifierFlagOf(r.rightKey), r.flag) << r.keysyms;
  }
  EXPECT_EQ(mods::names(0x100000 | 0x40000 | 0x80000 | 0x20000), "Ctrl+Alt+Shift+Super");
  EXPECT_EQ(mods::names(0x800000), "Fn");
  EXPECT_EQ(modifierFlagOf(57), 0x10000u);
  EXPECT_EQ(modifierFlagOf(63), 0x800000u);
  EXPECT_EQ(modifierFlagOf(0), 0u);
  EXPECT_EQ(modifierFlagOf(36), 0u);
}

// The defaults go where Linux desktops keep these jobs, and leave Ctrl to the applications.
TEST(X11KeyCodes, TheDefaultShortcutsGrabSuperAndAltNeverCtrl) {
  struct Default {
    int64_t key;
    uint64_t flags;
    int x;
    uint16_t mods;
    const char* what;
  };
  const Default defaults[] = {
      {18, 0x40000, 10, kXMod4, "Super+1"},      {25, 0x40000, 18, kXMod4, "Super+9"},
      {123, 0x40000, 113, kXMod4, "Super+Left"}, {124, 0x40000, 114, kXMod4, "Super+Right"},
      {48, 0x40000, 23, kXMod4, "Super+Tab"},    {50, 0x40000, 49, kXMod4, "Super+`"},
  };
  for (const Default& d : defaults) {
    std::vector<KeyGrab> want;
    for (uint16_t locks : {0, 2, 16, 18}) want.push_back({uint8_t(d.x), uint16_t(d.mods | locks)});
    EXPECT_EQ(grabsFor({{d.key, d.flags}}), want) << d.what;
    for (const KeyGrab& g : grabsFor({{d.key, d.flags}}))
      EXPECT_FALSE(g.mods & kXControl) << d.what << " takes Ctrl from the applications";
  }
}

TEST(X11KeyCodes, ModifierStatesAndFlags) {
  EXPECT_EQ(xModsOf(0), std::optional<uint16_t>(0));
  EXPECT_EQ(xModsOf(0x100000 | 0x80000), std::optional<uint16_t>(kXMod1 | kXControl));
  EXPECT_EQ(xModsOf(0x20000 | 0x40000), std::optional<uint16_t>(kXShift | kXMod4));
  EXPECT_FALSE(xModsOf(0x800000 | 0x100000)) << "fn has no X modifier";
  EXPECT_EQ(flagsOfXMods(kXShift | kXLock | kXControl | kXMod1 | kXMod4 | kXMod2),
            uint64_t{0x20000 | 0x10000 | 0x40000 | 0x80000 | 0x100000});
  EXPECT_EQ(flagsOfXMods(kXMod2), 0u) << "Num Lock is no event flag";
}

// Num Lock and Scroll Lock sit where the keymap puts them: the modifier whose keys type them.
TEST(X11KeyCodes, TheLockModifiersComeFromTheModifierMap) {
  // A usual keymap: Num_Lock (77) on Mod2, Scroll_Lock (78) on no modifier.
  std::vector<std::vector<uint8_t>> usual = {{50, 62}, {66, 0}, {37, 105},  {64, 108},
                                             {77, 0},  {0, 0},  {133, 134}, {92, 0}};
  LockMasks masks = lockMasksOf(usual, {77}, {78});
  EXPECT_EQ(masks.numLock, kXMod2);
  EXPECT_EQ(masks.scrollLock, 0);
  EXPECT_EQ(masks.combinations(), (std::vector<uint16_t>{0, kXLock, kXMod2, kXLock | kXMod2}));
  // Scroll Lock on Mod3, Num Lock nowhere; a lock key listed under Shift, Lock or Control does
  // not count.
  std::vector<std::vector<uint8_t>> other = {{77}, {66}, {37}, {64}, {0}, {78}, {133}, {92}};
  masks = lockMasksOf(other, {77}, {78});
  EXPECT_EQ(masks.numLock, 0);
  EXPECT_EQ(masks.scrollLock, 32);
  EXPECT_EQ(masks.combinations(), (std::vector<uint16_t>{0, kXLock, 32, kXLock | 32}));
  // Both: eight grabs a shortcut.
  LockMasks both{kXMod2, 32};
  EXPECT_EQ(grabsFor({{50, 0x40000}}, both).size(), 8u);
  for (const KeyGrab& g : grabsFor({{50, 0x40000}}, both)) EXPECT_TRUE(g.mods & kXMod4);
}

TEST(X11KeyCodes, GrabsCoverTheLockModifiersAndRefuseWhatXCannotGrab) {
  // ⌘1 and ⌥Space: four grabs each, with and without Caps Lock and Num Lock.
  auto grabs = grabsFor({{18, 0x100000}, {49, 0x80000}});
  std::vector<KeyGrab> want;
  for (uint16_t locks : {0, 2, 16, 18}) {
    want.push_back({10, uint16_t(kXMod1 | locks)});
    want.push_back({65, uint16_t(kXControl | locks)});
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
