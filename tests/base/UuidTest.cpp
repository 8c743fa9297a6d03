/*
 * Checks how Uuid values are made, parsed, printed, ordered and hashed. Random values go through
 * string() and back through parse() to show that nothing is lost. Two tests replace the
 * process-wide byte source behind Uuid::random() to get predictable values, and their fixture
 * removes it again afterwards.
 */
#include "base/Uuid.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

namespace vemble {
namespace {

// Resetting the source matters beyond tidiness: one test installs a lambda that refers to its own
// local counter, which must not be called once that test is over.
class UuidSource : public testing::Test {
 protected:
  void TearDown() override { Uuid::setSource(nullptr); }
};

std::string upperCased(std::string s) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// The version is the high half of byte 6, and the variant is the top two bits of byte 8, which
// must be binary 10. In "495A-93FC" those bytes are 0x49 and 0x93, so both tests pass.
bool isVersion4(const Uuid& u) {
  return (u.bytes()[6] >> 4) == 4 && (u.bytes()[8] & 0xC0) == 0x80;
}

TEST(Uuid, RandomIsVersion4InCanonicalUpperCase) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    Uuid u = Uuid::random();
    EXPECT_TRUE(isVersion4(u));
    EXPECT_FALSE(u.isNil());
    std::string s = u.string();
    // Asserted rather than expected, because the fixed index 14 below relies on the length.
    ASSERT_EQ(s.size(), 36u);
    for (size_t k = 0; k < s.size(); ++k) {
      bool hyphen = k == 8 || k == 13 || k == 18 || k == 23;
      bool hexDigit =
          std::isdigit(static_cast<unsigned char>(s[k])) || (s[k] >= 'A' && s[k] <= 'F');
      EXPECT_TRUE(hyphen ? s[k] == '-' : hexDigit) << s;
    }
    // Index 14 follows the second hyphen and shows the high half of byte 6.
    EXPECT_EQ(s[14], '4');
    EXPECT_EQ(Uuid::parse(s), u);
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, ParseAcceptsEitherCaseInTheCanonicalLayoutOnly) {
  const char* upper = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {upper, true},
      {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", true},
      {"e621E1F8-c36c-495A-93fc-0C247a3e6e5f", true},
      {"00000000-0000-0000-0000-000000000000", true},
      {"", false},
      {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", false},
      {"E621E1F8C36C495A93FC0C247A3E6E5F", false},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", false},
      {"E621E1F8-C36C-495A-93FC0-C247A3E6E5F", false},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5G", false},
      {" E621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F ", false},
      {"urn:uuid:E621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},
      {"E621E1F8+C36C+495A+93FC+0C247A3E6E5F", false},
  };
  for (const Case& c : cases) {
    std::optional<Uuid> u = Uuid::parse(c.text);
    EXPECT_EQ(u.has_value(), c.ok) << c.text;
    if (u) {
      EXPECT_EQ(u->string(), upperCased(c.text));
    }
  }
  // Stops the test before the dereferences below if parsing fails.
  ASSERT_TRUE(Uuid::parse(upper));
  EXPECT_EQ(Uuid::parse(upper)->bytes()[0], 0xE6);
  EXPECT_EQ(Uuid::parse(upper)->bytes()[15], 0x5F);
}

TEST(Uuid, NilIsTheDefault) {
  EXPECT_TRUE(Uuid().isNil());
  EXPECT_EQ(Uuid().string(), "00000000-0000-0000-0000-000000000000");
  EXPECT_FALSE(Uuid::parse("00000000-0000-0000-0000-000000000001")->isNil());
}

TEST(Uuid, OrderingAndHashFollowTheBytes) {
  Uuid a = *Uuid::parse("00000000-0000-0000-0000-000000000001");
  Uuid b = *Uuid::parse("00000000-0000-0000-0000-000000000002");
  Uuid c = *Uuid::parse("10000000-0000-0000-0000-000000000000");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // The repeated value must hash and compare equal to the first, leaving three entries from four.
  std::unordered_set<Uuid> set{a, b, c, *Uuid::parse("00000000-0000-0000-0000-000000000001")};
  EXPECT_EQ(set.size(), 3u);
}

TEST_F(UuidSource, ASeededSourceGivesRepeatableVersion4Values) {
  auto seeded = [] {
    // The counter lives inside the lambda, so installing a new one restarts it at 0 and the
    // sequence repeats.
    Uuid::setSource([n = uint8_t{0}]() mutable {
      Uuid::Bytes b;
      b.fill(0xFF);
      b[15] = n++;
      return b;
    });
  };
  seeded();
  Uuid first = Uuid::random(), second = Uuid::random();
  seeded();
  EXPECT_EQ(Uuid::random(), first);
  EXPECT_EQ(Uuid::random(), second);
  EXPECT_NE(first, second);
  // The version and variant bits are forced whatever the source gives.
  EXPECT_EQ(first.string(), "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFF00");

  Uuid::setSource(nullptr);
  EXPECT_NE(Uuid::random(), Uuid::random());
}

TEST_F(UuidSource, ConcurrentCallsIntoAReplacedSourceAreSerialised) {
  // The source is a plain counter with no locking of its own; every value must come out once.
  uint64_t counter = 0;
  Uuid::setSource([&counter] {
    Uuid::Bytes b{};
    uint64_t n = counter++;
    // Writes the counter big-endian into the last eight bytes: 300 gives b[14] = 1 and b[15] = 44.
    // Counts here stay below 20000, so they reach only those two bytes and never the version or
    // variant bits, which are overwritten.
    for (int i = 0; i < 8; ++i) b[15 - i] = static_cast<uint8_t>(n >> (8 * i));
    return b;
  });
  constexpr int kThreads = 4, kEach = 5000;
  std::vector<std::vector<Uuid>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&made, t] {
      // Each thread appends only to its own vector, so the test needs no lock.
      for (int i = 0; i < kEach; ++i) made[t].push_back(Uuid::random());
    });
  for (auto& t : threads) t.join();
  std::set<Uuid> all;
  for (auto& m : made) all.insert(m.begin(), m.end());
  // A lost counter update would hand out the same value twice, and the set would come up short of
  // 20000.
  EXPECT_EQ(all.size(), size_t{kThreads * kEach});
  EXPECT_EQ(counter, uint64_t{kThreads * kEach});
}

}  // namespace
}  // namespace vemble
