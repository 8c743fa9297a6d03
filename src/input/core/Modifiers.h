#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vemble {

// Modifier bits, with the values of the window server's event flags.
namespace mods {
inline constexpr uint64_t kShift = 0x20000, kControl = 0x40000, kOption = 0x80000,
                          kCommand = 0x100000, kFunction = 0x800000;
// What a keyed shortcut keeps (⇧⌃⌥⌘), and what a modifier-only one may keep (plus fn).
inline constexpr uint64_t kKeyed = 0x1E0000, kModifierOnly = 0x9E0000;

// How each stored flag is held on a Linux keyboard: the one table that grabbing, reading, posting
// and naming use. The stored flags keep their meaning; the keys they stand for are the ones the
// jobs usually have on Linux, so that the defaults leave Ctrl (the applications' modifier) alone:
// Command is Alt, Control is Super, Option is Ctrl. fn has no X11 counterpart.
struct ModifierKey {
  uint64_t flag;
  std::string_view name;  // as key caps and menus show it
  uint16_t xMask;         // the X11 modifier mask; 0 for none
  // The virtual key codes of the left and right keys that hold it, their evdev codes on a PC
  // keyboard (0: none) and their HID usages (0: none).
  uint16_t leftKey, rightKey;
  uint16_t leftEvdev, rightEvdev;
  uint32_t leftUsage, rightUsage;
};

// The modifier of the keys that open the app and window pies as switchers unless the user chose
// others, Super+Tab and Super+` (the stored ⌃). macOS keeps its switchers on ⌘, Alt here, but an
// X11 window manager keeps Alt+Tab for its own switcher, and Alt+` types into the focused
// application.
inline constexpr uint64_t kSwitcher = kControl;

// In the order names are shown: "Ctrl+Alt+Shift+Super".
inline constexpr std::array<ModifierKey, 5> kModifierKeys = {{
    {kFunction, "Fn", 0, 63, 63, 0, 0, 0, 0},
    {kOption, "Ctrl", 4 /* Control */, 58, 61, 29, 97, 224, 228},
    {kCommand, "Alt", 8 /* Mod1 */, 55, 54, 56, 100, 226, 230},
    {kShift, "Shift", 1 /* Shift */, 56, 60, 42, 54, 225, 229},
    {kControl, "Super", 64 /* Mod4 */, 59, 62, 125, 126, 227, 231},
}};

// The names of the modifiers in `flags`, in table order.
inline std::string names(uint64_t flags, std::string_view separator = "+") {
  std::string out;
  for (const ModifierKey& m : kModifierKeys)
    if (flags & m.flag) {
      if (!out.empty()) out += separator;
      out += m.name;
    }
  return out;
}

}  // namespace mods

}  // namespace vemble
