// Keys sorted by window: the order a stable sort by window gives, for lists short and long, with
// windows repeated and windows whose numbers differ only in their high bytes.
#include "visibility/core/WindowOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vemble {
namespace {

std::vector<uint64_t> keysOf(const std::vector<WindowID>& windows) {
  std::vector<uint64_t> keys;
  for (size_t i = 0; i < windows.size(); ++i)
    keys.push_back(WindowOrder::key(windows[i], static_cast<uint32_t>(i)));
  return keys;
}

std::vector<uint64_t> stablySorted(std::vector<uint64_t> keys) {
  std::stable_sort(keys.begin(), keys.end(), [](uint64_t a, uint64_t b) {
    return WindowOrder::window(a) < WindowOrder::window(b);
  });
  return keys;
}

// A repeatable spread of windows: `n` of them drawn from `distinct` numbers scaled by `step`.
std::vector<WindowID> spread(size_t n, uint32_t distinct, uint32_t step) {
  std::vector<WindowID> out;
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out.push_back((x >> 8) % distinct * step);
  }
  return out;
}

TEST(WindowOrder, SortsByWindowKeepingTheOrderOfOneWindowsKeys) {
  struct Case {
    const char* name;
    std::vector<WindowID> windows;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"one", {7}},
      {"short, repeats", {5, 3, 5, 1, 3, 5}},
      {"short, reversed", {9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {"long, few windows many times", spread(500, 20, 1)},
      {"long, distinct", spread(1000, 1u << 20, 1)},
      {"long, high bytes only", spread(300, 200, 1u << 24)},
      {"long, every byte", spread(2000, 4000000, 1000)},
      {"long, one window", std::vector<WindowID>(100, 42)},
      {"long, largest numbers",
       {0xffffffffu, 0,  0xffffffffu, 1,  0x80000000u, 0xff000000u, 2,  3,  4,  5,  6,  7,  8,
        9,           10, 11,          12, 13,          14,          15, 16, 17, 18, 19, 20, 21,
        22,          23, 24,          25, 26,          27,          28, 29, 30, 31, 32, 33}},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> keys = keysOf(c.windows), scratch;
    const std::vector<uint64_t> want = stablySorted(keys);
    WindowOrder::sortByWindow(keys, scratch);
    EXPECT_EQ(keys, want) << c.name;
  }
}

TEST(WindowOrder, KeyKeepsWindowAndLowHalfApart) {
  const uint64_t k = WindowOrder::key(0xfffffffeu, 0xffffffffu);
  EXPECT_EQ(WindowOrder::window(k), 0xfffffffeu);
  EXPECT_EQ(WindowOrder::low(k), 0xffffffffu);
}

}  // namespace
}  // namespace vemble
