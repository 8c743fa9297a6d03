// The flat table of values keyed by window.
#include "visibility/core/WindowTable.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <string>

namespace vemble {
namespace {

// Puts, erasures and sweeps in any mix, over window numbers close together and far apart (long
// runs of slots, runs that wrap around the table's end): the table answers as a map does.
TEST(WindowTableTest, AnswersAsAMapThroughPutsErasuresAndSweeps) {
  std::mt19937 random(20261218);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  WindowTable<std::string> table;
  std::map<WindowID, std::string> expected;
  auto anyWindow = [&]() -> WindowID {
    return pick(2) == 0 ? static_cast<WindowID>(1 + pick(300))
                        : static_cast<WindowID>(pick(40)) * 0x10000u + 0xFFFF0000u;
  };
  for (int step = 0; step < 4000; ++step) {
    const int op = pick(10);
    if (op <= 5) {
      const WindowID w = anyWindow();
      const std::string value = "value " + std::to_string(step);
      EXPECT_EQ(table.put(w, value), value);
      expected[w] = value;
    } else if (op <= 8) {
      const WindowID w = anyWindow();
      EXPECT_EQ(table.erase(w), expected.erase(w) == 1) << step;
    } else {
      const int cut = pick(4000);
      auto old = [&](const std::string& v) { return std::stoi(v.substr(6)) < cut; };
      const size_t went = std::erase_if(expected, [&](const auto& e) { return old(e.second); });
      EXPECT_EQ(table.eraseIf([&](WindowID, const std::string& v) { return old(v); }), went);
    }
    ASSERT_EQ(table.size(), expected.size()) << step;
    for (WindowID w = 0; w <= 300; ++w) {
      auto it = expected.find(w);
      const std::string* got = table.find(w);
      ASSERT_EQ(got != nullptr, it != expected.end()) << step << " " << w;
      if (got) ASSERT_EQ(*got, it->second) << step << " " << w;
    }
    for (const auto& [w, v] : expected) {
      ASSERT_TRUE(table.contains(w)) << step << " " << w;
      ASSERT_EQ(*table.find(w), v) << step << " " << w;
    }
  }
}

}  // namespace
}  // namespace vemble
