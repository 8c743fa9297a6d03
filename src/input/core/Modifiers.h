#pragma once

#include <cstdint>

namespace vemble {

// Modifier bits, with the values of the window server's event flags.
namespace mods {
inline constexpr uint64_t kShift = 0x20000, kControl = 0x40000, kOption = 0x80000,
                          kCommand = 0x100000, kFunction = 0x800000;
// What a keyed shortcut keeps (⇧⌃⌥⌘), and what a modifier-only one may keep (plus fn).
inline constexpr uint64_t kKeyed = 0x1E0000, kModifierOnly = 0x9E0000;
}  // namespace mods

}  // namespace vemble
