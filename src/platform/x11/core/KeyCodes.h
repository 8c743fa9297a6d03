#pragma once

// The program's key codes are macOS virtual key codes on every desktop. On X11 a key is its X key
// code (the kernel's evdev code + 8); these tables translate both ways, and between the event
// flags and the X modifier state.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vemble::X11Core {

// The X key code of a virtual key code; none for a key X cannot have (fn) or an unknown code.
std::optional<uint8_t> xKeycodeOf(int64_t macKey);
// The virtual key code of an X key code; none for keys without one.
std::optional<uint16_t> macKeyOf(uint8_t xKeycode);
// The whole table, virtual key code → X key code, in virtual key order.
const std::vector<std::pair<uint16_t, uint8_t>>& keyTable();

// The event-flag bit a modifier key holds (⇧ 0x20000, ⌃ 0x40000, ⌥ 0x80000, ⌘ 0x100000, Caps Lock
// 0x10000); 0 for every other key. Modifier keys arrive as flag changes, not as key events. The
// virtual key codes of the modifier keys name the X keys of the modifier table: 55 is Alt_L.
uint64_t modifierFlagOf(int64_t macKey);

// X modifier masks as the usual keymaps bind them: Alt is Mod1, Super is Mod4, Num Lock Mod2.
inline constexpr uint16_t kXShift = 1, kXLock = 2, kXControl = 4, kXMod1 = 8, kXMod2 = 16,
                          kXMod4 = 64;

// The X modifiers of ⇧⌃⌥⌘ in `flags` by the modifier table (⌘ Alt, ⌃ Super, ⌥ Ctrl, ⇧ Shift); none
// when the flags hold a modifier X has no mask for (fn).
std::optional<uint16_t> xModsOf(uint64_t flags);
// The event flags of an X modifier state (Lock gives the Caps Lock bit).
uint64_t flagsOfXMods(uint16_t state);

// One passive key grab.
struct KeyGrab {
  uint8_t keycode = 0;
  uint16_t mods = 0;
  friend bool operator==(const KeyGrab&, const KeyGrab&) = default;
  friend auto operator<=>(const KeyGrab&, const KeyGrab&) = default;
};

// The X modifier masks of the keys that lock: Caps Lock (always Lock), and Num Lock and Scroll
// Lock where the keymap gives them a modifier (0 where it does not).
struct LockMasks {
  uint16_t numLock = kXMod2;
  uint16_t scrollLock = 0;
  // Every combination of them, none first.
  std::vector<uint16_t> combinations() const;
  // The lock bits of all three.
  uint16_t all() const { return uint16_t(kXLock | numLock | scrollLock); }
};
// The masks that the modifier map gives the keys (X key codes) that type Num Lock and Scroll Lock:
// `modifierKeys` lists each modifier's key codes (Shift first, 0 for none) as the server reports
// them, `keysOf` the key codes that type a keysym.
LockMasks lockMasksOf(const std::vector<std::vector<uint8_t>>& modifierKeys,
                      const std::vector<uint8_t>& numLockKeys,
                      const std::vector<uint8_t>& scrollLockKeys);

// The grabs that catch the shortcuts (virtual key code, event flags): each once for every
// combination of the lock modifiers, on or off, since X matches them too. Shortcuts X cannot grab
// are left out: Caps Lock and modifier-only shortcuts (observed, never grabbed), fn, codes outside
// the table or outside 0…65535, flags outside ⇧⌃⌥⌘fn. Sorted, without duplicates.
std::vector<KeyGrab> grabsFor(const std::vector<std::pair<int64_t, uint64_t>>& shortcuts,
                              const LockMasks& locks = {});

}  // namespace vemble::X11Core
