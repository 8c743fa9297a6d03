#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vemble::plat {

// The current keyboard layout. Key codes are macOS virtual key codes whatever the keyboard.
struct KeyLayout {
  virtual ~KeyLayout() = default;
  // What the key types with no modifiers (display action, fresh dead-key state, room for four
  // UTF-16 units); none when there is no layout or the key translates to nothing. [main]
  virtual std::optional<std::u16string> translate(uint16_t macKeyCode) = 0;
  // The keyboard description in effect as the X server names it (the root window's
  // _XKB_RULES_NAMES: rules, model, layout, variant and options, each ended by a zero byte); none
  // where there is no such thing. [any]
  virtual std::optional<std::string> rulesNames() { return std::nullopt; }
};

}  // namespace vemble::plat
