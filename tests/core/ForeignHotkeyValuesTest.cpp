// macOS's next-window key as stored in the symbolic hot keys: booleans there are numbers.

#include <gtest/gtest.h>

#include <vector>

#include "base/Value.h"
#include "input/core/PieKeyMap.h"

namespace vemble {
namespace {

// The key's settings sit nested under "27". The parameters are the character, the key code and the
// modifier flags, in that order.
Dict symbolicHotkeys(Value enabled, Array parameters) {
  return Dict{{"27", Dict{{"enabled", std::move(enabled)},
                          {"value", Dict{{"parameters", std::move(parameters)}}}}}};
}

TEST(ForeignHotkeyValuesTest, BooleansCountAsOneAndZero) {
  // Expected whenever the stored entry is disabled, whatever key it holds.
  const std::vector<int64_t> kDefault = {50, 0x40000};  // Super+`
  struct Case {
    const char* what;
    Dict hotkeys;
    std::vector<int64_t> key;
  } cases[] = {
      {"enabled as 1", symbolicHotkeys(1, {65535, 122, 0x40000}), {122, 0x40000}},
      {"disabled as false", symbolicHotkeys(false, {65535, 122, 0x40000}), kDefault},
      {"a boolean key code reads as key 1",
       symbolicHotkeys(true, {65535, true, 0x40000}),
       {1, 0x40000}},
      {"a boolean character reads as a number",
       symbolicHotkeys(true, {false, 122, 0x80000}),
       {122, 0x80000}},
      {"a boolean flag word reads as 1: no modifiers",
       symbolicHotkeys(true, {65535, 122, true}),
       {122, 0}},
  };
  // The result leaves the character out and holds key code and modifiers. A flag word of true
  // reads as 1, which contains no modifier bit and so comes out as 0, while 0x40000 passes through
  // unchanged.
  for (const Case& c : cases) EXPECT_EQ(MacWindowCycleKey::resolve(&c.hotkeys), c.key) << c.what;
}

}  // namespace
}  // namespace vemble
