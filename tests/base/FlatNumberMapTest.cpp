// The flat table of numbers: against a hash map through long runs of changes, with numbers made to
// crowd the same slots, so that erasures land inside runs and runs wrap past the table's end.
#include "base/FlatNumberMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace vemble {
namespace {

using Map = FlatNumberMap<int64_t>;

// The table starts each number's run where the top bits of number × this constant point; the
// numbers below are made from chosen products, so their runs start where a case wants them.
constexpr uint64_t kFibonacci = 0x9E3779B97F4A7C15ull;
constexpr uint64_t inverse(uint64_t odd) {
  uint64_t x = odd;
  for (int i = 0; i < 6; ++i) x *= 2 - odd * x;  // Newton's step doubles the correct low bits
  return x;
}
static_assert(inverse(kFibonacci) * kFibonacci == 1);

// A number whose product has these bits: the top ones pick its first slot in any table.
int64_t withProduct(uint64_t product) {
  return static_cast<int64_t>(product * inverse(kFibonacci));
}

struct Rng {
  uint64_t seed;
  uint64_t operator()(uint64_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % n;
  }
};

// The numbers a case draws from.
std::vector<int64_t> pool(const std::string& kind, size_t count) {
  std::vector<int64_t> out;
  for (uint64_t j = 1; out.size() < count; ++j) {
    int64_t n = 0;
    if (kind == "one run") {
      n = withProduct(j);  // every one starts at the first slot, whatever the size
    } else if (kind == "eight runs, one wrapping") {
      // Eight starts spaced evenly, the last one at the table's last slot.
      const uint64_t group = j % 8;
      n = withProduct(group == 7 ? ~0ull - j : (group << 61) | j);
    } else if (kind == "in a row from 0") {
      n = static_cast<int64_t>(j - 1);
    } else {  // "anywhere", negative numbers included
      n = withProduct(j * 0xD1B54A32D192ED03ull);
    }
    if (n != Map::kFree) out.push_back(n);
  }
  return out;
}

void expectSame(const Map& map, const std::unordered_map<int64_t, int64_t>& want,
                const std::vector<int64_t>& numbers) {
  ASSERT_EQ(map.size(), want.size());
  ASSERT_EQ(map.empty(), want.empty());
  for (int64_t n : numbers) {
    auto it = want.find(n);
    const int64_t* got = map.find(n);
    ASSERT_EQ(got != nullptr, it != want.end()) << n;
    if (got) ASSERT_EQ(*got, it->second) << n;
  }
  EXPECT_EQ(map.find(Map::kFree), nullptr);
}

// Random inserts, erasures, changes through found values and, now and then, an emptying with the
// table used again; compared after every step for the number touched and all of them now and
// then. The pools run from a few numbers to a table grown several times over crowded runs.
TEST(FlatNumberMap, AgreesWithAHashMap) {
  struct Case {
    std::string kind;
    size_t numbers;
  };
  for (const Case& c :
       {Case{"one run", 12}, Case{"one run", 200}, Case{"eight runs, one wrapping", 40},
        Case{"eight runs, one wrapping", 1500}, Case{"in a row from 0", 3000},
        Case{"anywhere", 3000}}) {
    SCOPED_TRACE(testing::Message() << c.numbers << " numbers, " << c.kind);
    const std::vector<int64_t> numbers = pool(c.kind, c.numbers);
    Map map;
    std::unordered_map<int64_t, int64_t> want;
    Rng next{7};
    for (int step = 0; step < 40000; ++step) {
      const int64_t n = numbers[next(numbers.size())];
      const int64_t value = static_cast<int64_t>(next(1000));
      // Inserts outweigh erasures in the first half, so the table fills and grows; then the
      // other way round, so it empties through long runs.
      const uint64_t op = next(10);
      const bool filling = step < 20000;
      if (op < (filling ? 6u : 3u)) {
        auto [at, added] = map.insert(n, value);
        auto [it, wantAdded] = want.try_emplace(n, value);
        ASSERT_EQ(added, wantAdded);
        ASSERT_EQ(*at, it->second);
      } else if (op < 9) {
        ASSERT_EQ(map.erase(n), want.erase(n) == 1);
      } else if (int64_t* at = map.find(n)) {
        *at = value;
        want[n] = value;
      }
      if (step % 9973 == 9972) {
        map.clear();
        want.clear();
      }
      const int64_t* got = map.find(n);
      ASSERT_EQ(got != nullptr, want.contains(n));
      if (got) ASSERT_EQ(*got, want[n]);
      ASSERT_EQ(map.size(), want.size());
      if (step % 997 == 0) expectSame(map, want, numbers);
    }
    expectSame(map, want, numbers);
  }
}

// One run of numbers with the same first slot, every one of them erased in turn, the first, the
// middle and the last included: the rest are still found, so the run closed up behind it. The same
// for a run that wraps from the last slot to the first, and for one that grew the table while it
// was one unbroken run.
TEST(FlatNumberMap, ErasingFromARunKeepsTheRestFound) {
  struct Case {
    const char* name;
    uint64_t product;  // of the first number; the others follow it
    size_t numbers;
  };
  for (const Case& c :
       {Case{"from the first slot", 1, 8}, Case{"wrapping", ~0ull - 20, 8},
        Case{"grown while one run", 1, 9}, Case{"wrapping, grown", ~0ull - 20, 9}}) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> run;
    for (uint64_t j = 0; j < c.numbers; ++j) run.push_back(withProduct(c.product + j));
    for (size_t gone = 0; gone < run.size(); ++gone) {
      Map map;
      for (size_t i = 0; i < run.size(); ++i) map.insert(run[i], static_cast<int64_t>(i));
      ASSERT_TRUE(map.erase(run[gone]));
      EXPECT_FALSE(map.erase(run[gone]));
      EXPECT_EQ(map.size(), run.size() - 1);
      for (size_t i = 0; i < run.size(); ++i) {
        const int64_t* at = map.find(run[i]);
        if (i == gone) {
          EXPECT_EQ(at, nullptr);
        } else {
          ASSERT_NE(at, nullptr) << i;
          EXPECT_EQ(*at, static_cast<int64_t>(i));
        }
      }
      // The freed slot takes a number again.
      EXPECT_TRUE(map.insert(run[gone], -1).second);
      EXPECT_EQ(*map.find(run[gone]), -1);
    }
  }
}

// Inserts, erasures and sweeps in any mix, over numbers close together and far apart (long runs of
// slots, runs that wrap around the table's end): the table answers as a map does.
TEST(FlatNumberMapTest, AnswersAsAMapThroughInsertsErasuresAndSweeps) {
  std::mt19937 random(20261218);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  FlatNumberMap<std::string> table;
  std::map<int64_t, std::string> expected;
  auto anyNumber = [&]() -> int64_t {
    return pick(2) == 0 ? 1 + pick(300) : int64_t{pick(40)} * 0x10000 + 0xFFFF0000;
  };
  for (int step = 0; step < 4000; ++step) {
    const int op = pick(10);
    if (op <= 5) {
      const int64_t n = anyNumber();
      const std::string value = "value " + std::to_string(step);
      auto [held, added] = table.insert(n, value);
      EXPECT_EQ(added, !expected.contains(n)) << step;
      *held = value;
      expected[n] = value;
    } else if (op <= 8) {
      const int64_t n = anyNumber();
      EXPECT_EQ(table.erase(n), expected.erase(n) == 1) << step;
    } else {
      const int cut = pick(4000);
      auto old = [&](const std::string& v) { return std::stoi(v.substr(6)) < cut; };
      const size_t went = std::erase_if(expected, [&](const auto& e) { return old(e.second); });
      EXPECT_EQ(table.eraseIf([&](int64_t, const std::string& v) { return old(v); }), went);
    }
    ASSERT_EQ(table.size(), expected.size()) << step;
    for (int64_t n = 0; n <= 300; ++n) {
      auto it = expected.find(n);
      const std::string* got = table.find(n);
      ASSERT_EQ(got != nullptr, it != expected.end()) << step << " " << n;
      if (got) ASSERT_EQ(*got, it->second) << step << " " << n;
    }
    for (const auto& [n, v] : expected) {
      ASSERT_NE(table.find(n), nullptr) << step << " " << n;
      ASSERT_EQ(*table.find(n), v) << step << " " << n;
    }
  }
}

}  // namespace
}  // namespace vemble
