/*
 * Checks which user-defaults entries survive a reset by running ResetCore::erase on an in-memory
 * store. The erase tests fill FakeDefaults::domains, or leave it empty, pass a domain name to
 * erase, then compare both the returned key names and what the map holds afterwards. Each test
 * builds its own fake, so no state passes between them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ResetCore.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// User defaults with several domains, in memory.
struct FakeDefaults : ResetCore::Defaults {
  std::map<std::string, Dict, std::less<>> domains;
  // set() takes no domain and writes to this one, so it must match the name the tests pass to
  // erase(); otherwise a value written through set() would land elsewhere.
  std::string current = "com.vemble.app";

  std::optional<Dict> persistentDomain(std::string_view domain) const override {
    auto it = domains.find(domain);
    if (it == domains.end()) return std::nullopt;
    return it->second;
  }
  void removePersistentDomain(std::string_view domain) override {
    // Goes through find because the transparent comparator accepts a string_view there without
    // building a string; an absent domain is left alone.
    if (auto it = domains.find(domain); it != domains.end()) domains.erase(it);
  }
  void set(std::string_view key, Value value) override {
    domains[current].set(std::string(key), std::move(value));
  }
};

TEST(ResetCoreTest, KeepsExactlyTheThreeRecords) {
  EXPECT_EQ(ResetCore::keptKeys(),
            (std::set<std::string>{"frozenV1", "linkBrowser", "recoveryStateV2"}));
}

TEST(ResetCoreTest, KeepsTheRecordsWithTheirValuesAndErasesTheRest) {
  FakeDefaults d;
  d.domains["com.vemble.app"] =
      Dict{{"sessionV1", Value(Bytes{1, 2})},      {"recoveryStateV2", Value(Bytes{7})},
           {"pinnedBundleIDs", Value(Array{"a"})}, {"linkBrowser", "org.mozilla.firefox"},
           {"frozenV1", Value(Bytes{9, 9})},       {"hasSeenWelcome", true}};
  d.domains["other"] = Dict{{"x", 1}};
  EXPECT_THAT(ResetCore::erase(d, "com.vemble.app"),
              ElementsAre("frozenV1", "linkBrowser", "recoveryStateV2"));
  const Dict& left = d.domains["com.vemble.app"];
  EXPECT_EQ(left.size(), 3u);
  EXPECT_EQ(*left.find("recoveryStateV2"), Value(Bytes{7}));
  EXPECT_EQ(*left.find("frozenV1"), Value(Bytes{9, 9}));
  EXPECT_EQ(*left.find("linkBrowser"), Value("org.mozilla.firefox"));
  EXPECT_EQ(d.domains["other"], (Dict{{"x", 1}}));
}

TEST(ResetCoreTest, AKeptKeyThatWasNotStoredIsNotCreated) {
  FakeDefaults d;
  d.domains["com.vemble.app"] = Dict{{"linkBrowser", "b"}, {"fileLog", true}};
  EXPECT_THAT(ResetCore::erase(d, "com.vemble.app"), ElementsAre("linkBrowser"));
  EXPECT_EQ(d.domains["com.vemble.app"], (Dict{{"linkBrowser", "b"}}));
}

TEST(ResetCoreTest, AMissingDomainCountsAsEmpty) {
  FakeDefaults d;
  EXPECT_THAT(ResetCore::erase(d, "com.vemble.app"), IsEmpty());
  // Uses contains because operator[] would itself create the domain.
  EXPECT_FALSE(d.domains.contains("com.vemble.app"));
}

}  // namespace
}  // namespace vemble
