#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "platform/sim/InputChain.h"

namespace vemble::test {

// Keys by the names the key scripts use: letters "A"…"Z", digits "0"…"9", "Tab", "Esc", "Space",
// "Return", "Enter", "Del", "FwdDel", ",", "`", "←", "→", "F18", "F20", "Globe"; "#n" is key code
// n.
std::optional<int64_t> keyCode(std::string_view name);
std::string keyName(int64_t code);
// Modifiers by their symbols: "⇧", "⌃", "⌥", "⌘", "fn".
std::optional<uint64_t> modifierFlag(std::string_view symbol);

// Drives the simulated keyboard and pointer from a line of steps separated by spaces, running the
// main loop after each step so that the program's tap decides before the next one:
//   ⌘+  ⌘-     a modifier goes down, up (any of ⇧ ⌃ ⌥ ⌘ fn)
//   K          key K pressed and let go;  K↓  K↑  down, up;  K↻  an auto-repeated key-down
//   ⇪          the Caps Lock key
//   wait:0.3   0.3 s pass
//   click  right  down  up     the left button clicked, the right one pressed, the left one
//                              pressed or let go, at the pointer
//   move:dx,dy                 the pointer moves by (dx, dy); with the left button down, a drag
//   at:x,y                     the pointer moves to (x, y) (window-server space)
//   tool:K↓  tool:K↑           another process (pid KeyScript::kToolPid) posts K's key-down, key-up
// A step that cannot be read fails the test.
class KeyScript {
 public:
  static constexpr Pid kToolPid = 4242;
  KeyScript(plat::sim::InputChain& input, std::function<void(double)> advance)
      : input_(input), advance_(std::move(advance)) {}
  void run(std::string_view steps);

 private:
  void step(std::string_view token);
  plat::sim::InputChain& input_;
  std::function<void(double)> advance_;
  bool leftDown_ = false;
};

// An event as the journal writes it ("keyDown 0 flags=0x100000 to=7"), the way the scripts name it:
// "A↓", "A↑", "⌘+" style for a modifier change is "flags", mouse events by their type.
std::string shortEvent(const std::string& journalArgs);

}  // namespace vemble::test
