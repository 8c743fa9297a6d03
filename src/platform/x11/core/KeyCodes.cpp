/*
 * Translates between virtual key codes and X key codes and between event flags and X modifier
 * masks, then uses both to work out key grabs. One sorted table, built on first use, serves the
 * forward lookup by binary search and is the source of the reverse array. grabsFor joins the
 * parts: it filters the shortcuts, translates key and flags, and repeats each result for every set
 * of lock modifiers that LockMasks yields.
 */
#include "platform/x11/core/KeyCodes.h"

#include <algorithm>
#include <array>

#include "input/core/Modifiers.h"

namespace vemble::X11Core {

namespace {

// Virtual key code → evdev code (linux/input-event-codes.h). Apple's Kana and Eisu keys are the
// keyboard's LANG1 and LANG2, which the kernel reports as Hangeul and Hanja. fn never reaches X.
// The modifier keys come from the modifier table (mods::kModifierKeys).
constexpr std::pair<uint16_t, uint16_t> kMacToEvdev[] = {
    {0, 30},    {1, 31},    {2, 32},    {3, 33},    {4, 35},    {5, 34},    {6, 44},    {7, 45},
    {8, 46},    {9, 47},    {10, 86},   {11, 48},   {12, 16},   {13, 17},   {14, 18},   {15, 19},
    {16, 21},   {17, 20},   {18, 2},    {19, 3},    {20, 4},    {21, 5},    {22, 7},    {23, 6},
    {24, 13},   {25, 10},   {26, 8},    {27, 12},   {28, 9},    {29, 11},   {30, 27},   {31, 24},
    {32, 22},   {33, 26},   {34, 23},   {35, 25},   {36, 28},   {37, 38},   {38, 36},   {39, 40},
    {40, 37},   {41, 39},   {42, 43},   {43, 51},   {44, 53},   {45, 49},   {46, 50},   {47, 52},
    {48, 15},   {49, 57},   {50, 41},   {51, 14},   {53, 1},    {57, 58},   {64, 187},  {65, 83},
    {67, 55},   {69, 78},   {71, 69},   {72, 115},  {73, 114},  {74, 113},  {75, 98},   {76, 96},
    {78, 74},   {79, 188},  {80, 189},  {81, 117},  {82, 82},   {83, 79},   {84, 80},   {85, 81},
    {86, 75},   {87, 76},   {88, 77},   {89, 71},   {90, 190},  {91, 72},   {92, 73},   {93, 124},
    {94, 89},   {95, 121},  {96, 63},   {97, 64},   {98, 65},   {99, 61},   {100, 66},  {101, 67},
    {102, 123}, {103, 87},  {104, 122}, {105, 183}, {106, 186}, {107, 184}, {109, 68},  {110, 127},
    {111, 88},  {113, 185}, {114, 110}, {115, 102}, {116, 104}, {117, 111}, {118, 62},  {119, 107},
    {120, 60},  {121, 109}, {122, 59},  {123, 105}, {124, 106}, {125, 108}, {126, 103},
};

// X key codes are 8 bits wide, so the largest evdev code that still fits is 247.
constexpr uint8_t kEvdevOffset = 8;

std::vector<std::pair<uint16_t, uint8_t>> buildKeyTable() {
  std::vector<std::pair<uint16_t, uint8_t>> t;
  auto add = [&](uint16_t mac, uint16_t evdev) {
    if (evdev + kEvdevOffset <= 255) t.emplace_back(mac, uint8_t(evdev + kEvdevOffset));
  };
  for (auto [mac, evdev] : kMacToEvdev) add(mac, evdev);
  for (const mods::ModifierKey& m : mods::kModifierKeys) {
    // A zero evdev code means there is no key to add for that side.
    if (m.leftEvdev) add(m.leftKey, m.leftEvdev);
    if (m.rightEvdev) add(m.rightKey, m.rightEvdev);
  }
  // xKeycodeOf searches by bisection and needs this order.
  std::sort(t.begin(), t.end());
  return t;
}

constexpr uint64_t kShiftFlag = 0x20000, kControlFlag = 0x40000, kOptionFlag = 0x80000,
                   kCommandFlag = 0x100000, kFnFlag = 0x800000, kCapsFlag = 0x10000;

}  // namespace

const std::vector<std::pair<uint16_t, uint8_t>>& keyTable() {
  static const auto table = buildKeyTable();
  return table;
}

std::optional<uint8_t> xKeycodeOf(int64_t macKey) {
  // The range is checked before the cast below; 65536 would otherwise wrap to 0 and find the key
  // with code 0.
  if (macKey < 0 || macKey > 0xFFFF) return std::nullopt;
  const auto& t = keyTable();
  // Paired with 0, the lowest second value, the probe sorts no later than any pair of the same
  // key, so the search lands on that key's first pair if it has one.
  auto it = std::lower_bound(t.begin(), t.end(), std::pair<uint16_t, uint8_t>{uint16_t(macKey), 0});
  if (it == t.end() || it->first != macKey) return std::nullopt;
  return it->second;
}

std::optional<uint16_t> macKeyOf(uint8_t xKeycode) {
  static const auto reverse = [] {
    // Wider than a key code so that -1 can mark a gap: 0 is a real virtual key code.
    std::array<int32_t, 256> r;
    r.fill(-1);
    // Should two virtual keys share an X key code, the higher one stays, as the table runs
    // upwards.
    for (auto [mac, x] : keyTable()) r[x] = mac;
    return r;
  }();
  if (reverse[xKeycode] < 0) return std::nullopt;
  return uint16_t(reverse[xKeycode]);
}

uint64_t modifierFlagOf(int64_t macKey) {
  if (macKey == 57) return kCapsFlag;
  for (const mods::ModifierKey& m : mods::kModifierKeys)
    if (macKey == m.leftKey || macKey == m.rightKey) return m.flag;
  return 0;
}

std::optional<uint16_t> xModsOf(uint64_t flags) {
  uint16_t m = 0;
  // Flag bits that no table entry has are passed over silently, which is why grabsFor rejects
  // unknown flags itself. A result of 0 means no modifiers and differs from none.
  for (const mods::ModifierKey& k : mods::kModifierKeys) {
    if (!(flags & k.flag)) continue;
    if (!k.xMask) return std::nullopt;
    m |= k.xMask;
  }
  return m;
}

uint64_t flagsOfXMods(uint16_t state) {
  // Lock is handled apart from the table loop, and state bits that belong to no entry are dropped.
  uint64_t f = (state & kXLock) ? kCapsFlag : 0;
  for (const mods::ModifierKey& k : mods::kModifierKeys)
    if (k.xMask && (state & k.xMask)) f |= k.flag;
  return f;
}

std::vector<uint16_t> LockMasks::combinations() const {
  std::vector<uint16_t> out{0};
  for (uint16_t bit : {kXLock, numLock, scrollLock}) {
    // A lock the keymap has no modifier for, or one that shares another's, adds nothing.
    if (!bit || std::find(out.begin(), out.end(), bit) != out.end()) continue;
    // Each new bit doubles the list, and the size is fixed first because the loop grows it. With
    // Lock 2 and Num Lock 16 it goes from 0 to 0, 2 and then to 0, 2, 16, 18.
    const size_t n = out.size();
    for (size_t i = 0; i < n; ++i) out.push_back(uint16_t(out[i] | bit));
  }
  return out;
}

LockMasks lockMasksOf(const std::vector<std::vector<uint8_t>>& modifierKeys,
                      const std::vector<uint8_t>& numLockKeys,
                      const std::vector<uint8_t>& scrollLockKeys) {
  auto maskOf = [&](const std::vector<uint8_t>& keys) -> uint16_t {
    // Shift, Lock and Control are never a lock of these: only Mod1…Mod5 count.
    for (size_t m = 3; m < modifierKeys.size() && m < 8; ++m)
      for (uint8_t k : modifierKeys[m])
        if (k && std::find(keys.begin(), keys.end(), k) != keys.end()) return uint16_t(1u << m);
    return 0;
  };
  return {maskOf(numLockKeys), maskOf(scrollLockKeys)};
}

std::vector<KeyGrab> grabsFor(const std::vector<std::pair<int64_t, uint64_t>>& shortcuts,
                              const LockMasks& locks) {
  const std::vector<uint16_t> lockSets = locks.combinations();
  constexpr uint64_t kKnown = kShiftFlag | kControlFlag | kOptionFlag | kCommandFlag | kFnFlag;
  std::vector<KeyGrab> out;
  for (auto [key, flags] : shortcuts) {
    // The Caps Lock bit is not among the known flags, so a shortcut that carries it is dropped
    // here. The fn bit passes and is left to xModsOf.
    if (flags & ~kKnown) continue;
    if (modifierFlagOf(key) != 0) continue;
    auto code = xKeycodeOf(key);
    auto mods = xModsOf(flags);
    if (!code || !mods) continue;
    // A shortcut that holds a lock's modifier itself (Super on a keymap that puts Scroll Lock on
    // Mod4) is grabbed with that bit whatever the lock.
    for (uint16_t set : lockSets) out.push_back({*code, uint16_t(*mods | set)});
  }
  // unique removes only neighbours, so sorting has to come first. Duplicates arise when a lock bit
  // is already in the shortcut's mask.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace vemble::X11Core
