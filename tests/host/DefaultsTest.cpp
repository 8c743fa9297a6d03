// User defaults on disk: typed round trips, atomic replacement, broken files, search order.
#include "base/Json.h"
#include "platform/host/HostDefaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/HostTestSupport.h"
#include "store/SettingsManager.h"

namespace vemble::plat::host {
namespace {

using test::TempDir;
using ::testing::ElementsAre;

// Runs the settings store on real files and judges it mostly by what a second store, opened on the
// same folder, reads back. The fixture gives its stores one domain and one folder, so state passes
// between them through the disk, while their complaints gather in one shared list. Tests that
// count complaints depend on the exact order of opening, synchronizing and writing, since each of
// these can add one. Two tests run threads against a store, and the last one, outside the fixture,
// changes the process environment and puts it back.
constexpr const char* kDomain = "com.vemble.app";

class DefaultsTest : public ::testing::Test {
 protected:
  // Each call builds a new store that knows only what is on disk. The reporting callback captures
  // the fixture, so a store must not outlive the test. In open()->set(...) the store is destroyed
  // at the end of the statement, before the next line reads the folder.
  std::unique_ptr<HostDefaults> open(std::vector<std::string> args = {}) {
    return std::make_unique<HostDefaults>(kDomain, dir.path(), std::move(args),
                                          [this](const std::string& m) { reports.push_back(m); });
  }
  std::string file() const { return dir / (std::string(kDomain) + ".json"); }
  // Directory iteration has no fixed order, so the names are sorted to let ElementsAre compare
  // them as a sequence.
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  // Filled by every store opened through open() and not reset by it; a test that loops over cases
  // has to clear it itself.
  std::vector<std::string> reports;
};

TEST_F(DefaultsTest, EveryKindRoundTripsThroughTheFile) {
  // A vector of pairs, because the order of writing is compared at the end. The keys starting with
  // $ look like the document's own wrappers for data and dates, yet must come back as ordinary
  // dictionaries.
  const std::vector<std::pair<std::string, Value>> values = {
      {"true", true},
      {"false", false},
      {"zero", 0},
      {"negative", -1},
      {"int max", std::numeric_limits<int64_t>::max()},
      {"int min", std::numeric_limits<int64_t>::min()},
      {"integral double", 2.0},
      {"fraction", 0.1},
      {"huge", -1e300},
      {"infinity", std::numeric_limits<double>::infinity()},
      {"empty string", ""},
      {"numeric text", "0.2"},
      {"unicode", "Bürö ✓ 名前"},
      {"no bytes", Bytes{}},
      {"one byte", Bytes{0xff}},
      {"two bytes", Bytes{0, 1}},
      {"three bytes", Bytes{1, 2, 3}},
      {"json data", Bytes{'{', '"', 'a', '"', ':', '1', '}'}},
      {"epoch", Date{0}},
      {"date", Date{7.25e8 + 0.125}},
      {"before 2001", Date{-1.5}},
      {"strings", Array{"a", "b"}},
      {"nested", Array{1, "a", Array{true, Array{}}, Dict{{"k", 2.0}}, Bytes{9}, Date{3}}},
      {"string map", Dict{{"Safari", "2"}, {"Mail", "1"}}},
      {"int lists", Dict{{"b", Array{1, 2}}, {"a", Array{}}}},
      {"empty dict", Dict{}},
      {"lone $data key", Dict{{"$data", "not base64!"}}},
      {"lone $date key", Dict{{"$date", 5}}},
      {"deep", Dict{{"x", Dict{{"$dict", Dict{{"$double", "nan"}}}}}}},
  };
  {
    auto writer = open();
    for (const auto& [key, value] : values) writer->set(key, value);
  }
  // Opened after the writer is gone, so the values can only come from disk.
  auto reader = open();
  for (const auto& [key, value] : values) {
    auto got = reader->get(key);
    ASSERT_TRUE(got) << key;
    EXPECT_EQ(*got, value) << key << ": " << describe(*got);
    // Checks the kind apart from the value: 2.0 coming back as the integer 2 fails here however
    // lenient equality is.
    EXPECT_EQ(got->index(), value.index()) << key;
  }
  // Order of first writing is kept.
  std::vector<std::string> keys;
  for (const auto& e : reader->persistentDomain()) keys.push_back(e.key);
  // Stops the test on a length mismatch, which would otherwise let the loop below index past the
  // end of values.
  ASSERT_EQ(keys.size(), values.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], values[i].first);
  EXPECT_TRUE(reports.empty());
}

TEST_F(DefaultsTest, NotANumberStaysADouble) {
  // NaN is unequal to itself, so it cannot join the table above, where values are compared with
  // ==.
  open()->set("nan", std::nan(""));
  auto got = open()->get("nan");
  ASSERT_TRUE(got);
  ASSERT_TRUE(std::holds_alternative<double>(*got));
  EXPECT_TRUE(std::isnan(std::get<double>(*got)));
}

TEST_F(DefaultsTest, NumbersKeepTheirJsonKindOnDisk) {
  auto d = open();
  d->set("double", 2.0);
  d->set("int", 2);
  d->set("bool", true);
  // Parsed by the JSON library and not by the store, so a wrong spelling cannot be hidden by a
  // reader that makes the same mistake.
  auto j = nlohmann::json::parse(test::readFile(file()));
  EXPECT_TRUE(j["double"].is_number_float());
  EXPECT_TRUE(j["int"].is_number_integer());
  EXPECT_TRUE(j["bool"].is_boolean());
  EXPECT_NE(test::readFile(file()).find("\"double\": 2.0"), std::string::npos);
}

// The settings store's tolerance rules rely on the kinds surviving the file.
TEST_F(DefaultsTest, AKeyOfAnotherTypeReadsAbsentThroughTheStrictReaders) {
  {
    auto d = open();
    d->set("bool", true);
    d->set("int", 1);
    d->set("double", 2.5);
    d->set("integral double", 3.0);
    d->set("text", "0.2");
    d->set("text true", "true");
  }
  auto d = open();
  // Dereferences without a check, so it may only be given keys written above.
  auto get = [&](const char* k) { return *d->get(k); };
  // The one crossing allowed is between numbers, and only when exact: integer 1 reads as 1.0 and
  // 3.0 reads as 3, but 2.5 has no integer reading. Booleans and numbers never stand in for each
  // other, and text is not parsed.
  EXPECT_EQ(asBool(get("bool")), true);
  EXPECT_EQ(asInt(get("bool")), std::nullopt);
  EXPECT_EQ(asBool(get("int")), std::nullopt);
  EXPECT_EQ(asDouble(get("int")), 1.0);
  EXPECT_EQ(asInt(get("double")), std::nullopt);
  EXPECT_EQ(asInt(get("integral double")), 3);
  EXPECT_EQ(asDouble(get("text")), std::nullopt);
  EXPECT_EQ(asString(get("text")), "0.2");
  EXPECT_EQ(asBool(get("text true")), std::nullopt);
  EXPECT_EQ(asString(get("double")), std::nullopt);
}

TEST_F(DefaultsTest, RemovalsReachTheFile) {
  {
    auto d = open();
    d->set("a", 1);
    d->set("b", 2);
    d->set("c", Value());  // setting nothing removes
    d->remove("a");
  }
  auto d = open();
  EXPECT_EQ(d->get("a"), std::nullopt);
  EXPECT_EQ(d->get("b"), Value(2));
  d->replacePersistentDomain(Dict{{"recoveryStateV2", Bytes{1}}});
  // The expected Dict is in parentheses because the macro would otherwise split its arguments at
  // the comma inside the braces. Comparing the whole domain also shows that b is gone.
  EXPECT_EQ(open()->persistentDomain(), (Dict{{"recoveryStateV2", Bytes{1}}}));
  d->removePersistentDomain();
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(open()->persistentDomain().empty());
}

TEST_F(DefaultsTest, WritesLeaveNoTemporaryFilesAndIgnoreLeftoverOnes) {
  open()->set("kept", "value");
  // What a crash between writing and renaming leaves behind: the old document and half a
  // temporary file.
  test::writeFile(file() + ".tmp.99999.0", "{\n  \"kept\": \"half");
  auto d = open();
  EXPECT_EQ(d->get("kept"), Value("value"));
  d->set("more", 1);
  // The list must match exactly: the write adds no temporary file of its own and leaves the
  // foreign one where it was.
  EXPECT_THAT(folderEntries(), ElementsAre(std::string(kDomain) + ".json",
                                           std::string(kDomain) + ".json.tmp.99999.0"));
  EXPECT_TRUE(d->synchronize());
  EXPECT_EQ(open()->get("more"), Value(1));
}

TEST_F(DefaultsTest, SynchronizeReadsWhatAnotherWriterStored) {
  // Both stores load the empty folder before either writes, so neither view holds the other's key.
  auto mine = open();
  auto other = open();
  mine->set("mine", 1);
  other->set("theirs", 2);  // replaces the file with other's view
  // Reads are answered from memory: the key is already on disk but appears only once synchronize()
  // has looked at the file again.
  EXPECT_EQ(mine->get("theirs"), std::nullopt);
  EXPECT_TRUE(mine->synchronize());
  EXPECT_EQ(mine->get("theirs"), Value(2));
}

TEST_F(DefaultsTest, ABrokenFileIsReportedOnceReadAsEmptyAndReplacedByTheNextWrite) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"not JSON", "{ \"swipeFingers\": 3,"},
      {"not an object", "[1, 2]"},
      {"bad data", "{\"a\": {\"$data\": \"!!!!\"}}"},
      {"bad date", "{\"a\": {\"$date\": \"soon\"}}"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The counts below start from zero for each case: one report when open() meets the text, a
    // second when set() keeps its bytes, a third when synchronize() finds the text broken again.
    reports.clear();
    test::writeFile(file(), c.text);
    auto d = open();
    EXPECT_EQ(d->get("swipeFingers"), std::nullopt);
    EXPECT_TRUE(d->persistentDomain().empty());
    // An unreadable document does not make synchronize() fail, and the unchanged file is not
    // reported a second time.
    EXPECT_TRUE(d->synchronize());
    EXPECT_TRUE(d->synchronize());
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(test::readFile(file()), c.text);  // left alone by reads
    d->set("swipeFingers", 4);
    // Only the new key is there: nothing of the broken text is carried over into the replacement.
    EXPECT_EQ(HostDefaults::decodeDocument(test::readFile(file())), (Dict{{"swipeFingers", 4}}));
    // Its bytes were kept before the write replaced them.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_THAT(reports[1], ::testing::HasSubstr(file() + ".unreadable-"));
    // Broken again later: reported again.
    test::writeFile(file(), c.text);
    EXPECT_TRUE(d->synchronize());
    EXPECT_EQ(reports.size(), 3u);
  }
}

TEST_F(DefaultsTest, AnUnwritablePlaceIsReportedAndNothingCrashes) {
  // A folder in the way stops the write even for root, which permission bits would not.
  std::filesystem::create_directory(file());  // the document's name is taken by a folder
  auto d = open();
  EXPECT_EQ(reports.size(), 1u);  // unreadable
  d->set("k", 1);                 // cannot replace a folder
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_EQ(d->get("k"), Value(1));  // the program still sees its own value
  // False because the value still has not reached the disk. The failed attempt must not drop it
  // from memory either, as the next line checks.
  EXPECT_FALSE(d->synchronize());
  EXPECT_EQ(d->get("k"), Value(1));
}

TEST_F(DefaultsTest, ArgumentsComeFirstThenTheOwnDomainThenTheGlobalOne) {
  test::writeFile(dir / "NSGlobalDomain.json",
                  R"({"com.apple.swipescrolldirection": true, "swipeFingers": 9})");
  open()->set("swipeFingers", 3);
  // A name with a leading dash takes the next argument as its value, even one that itself starts
  // with a dash, so -pieReach gets -1. Text that is a number as a whole becomes one (1e3 gives
  // 1000.0), while 12abc stays text.
  auto d = open({"-swipeFingers", "4", "-ratio", "0.5", "-appearance", "dark", "-pieReach", "-1",
                 "-vemblePID", "1234", "-exp", "1e3", "-word", "12abc", "stray", "-last"});
  EXPECT_EQ(d->get("swipeFingers"), Value(4));
  EXPECT_EQ(d->get("ratio"), Value(0.5));
  EXPECT_EQ(d->get("appearance"), Value("dark"));
  EXPECT_EQ(d->get("pieReach"), Value(-1));
  EXPECT_EQ(d->get("vemblePID"), Value(1234));
  EXPECT_EQ(d->get("exp"), Value(1000.0));
  EXPECT_EQ(d->get("word"), Value("12abc"));
  EXPECT_EQ(d->get("last"), std::nullopt);  // no value follows
  EXPECT_EQ(d->get("com.apple.swipescrolldirection"), Value(true));
  // Arguments are not stored, and a write goes to the own domain under them.
  EXPECT_EQ(d->persistentDomain(), (Dict{{"swipeFingers", 3}}));
  // The stored value becomes 5, but this store goes on answering 4 from its arguments; only a
  // store opened without them shows the 5.
  d->set("swipeFingers", 5);
  EXPECT_EQ(d->get("swipeFingers"), Value(4));
  EXPECT_EQ(open()->get("swipeFingers"), Value(5));
}

// A switch given on the command line reads in the settings store as the user wrote it, whichever
// kind the argument was kept as.
TEST_F(DefaultsTest, BooleansGivenAsArgumentsReadInTheStoreAsWritten) {
  // Any number other than zero means true, so 2, -1 and 01 do, and 0.0 means false. Empty text and
  // unknown words give no value instead of false.
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {"1", true},        {"0", false},          {"true", true}, {"false", false},
      {"YES", true},      {"NO", false},         {"yes", true},  {"2", true},
      {"-1", true},       {"0.0", false},        {"01", true},   {"maybe", std::nullopt},
      {"", std::nullopt}, {"yes!", std::nullopt}};
  for (const auto& [text, expected] : cases) {
    auto d = open({"-skipFirstRunUI", text});
    // boolValue is looser than asBool, which refuses the integer 1 in the strict readers' test
    // above.
    EXPECT_EQ(readWith(SettingsManager::boolValue, d->get("skipFirstRunUI")), expected)
        << '"' << text << '"';
  }
}

TEST_F(DefaultsTest, ConcurrentWritersLoseNothing) {
  auto d = open();
  std::vector<std::thread> threads;
  // Each thread has its own range of keys: thread 2 writes k200 to k224. With no overlap, 4 times
  // 25 writes must leave 100 keys, and a lost write shows as a smaller count. t is captured by
  // value because the loop goes on changing it while the threads run.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) d->set("k" + std::to_string(t * 100 + i), i);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(open()->persistentDomain().size(), 100u);
}

// Whatever moment another process reads the domain, it finds a whole value (this one large
// enough to live in a file of its own).
TEST_F(DefaultsTest, AReaderNeverSeesHalfAFile) {
  // Equal lengths and a single repeated letter: any mixture of two writes equals neither string.
  const std::string a(100000, 'a'), b(100000, 'b');
  auto d = open();
  // Stored before the writer starts, so the reader can count a missing value as torn.
  d->set("big", a);
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    // Even rounds write b and odd ones a, so each write, the first included, changes the content.
    for (int i = 0; i < 200; ++i) d->set("big", i % 2 ? a : b);
    writing = false;
  });
  int reads = 0, torn = 0;
  // A list of the reader's own, since the writing store may add to the fixture's list from the
  // other thread.
  std::vector<std::string> readerReports;
  while (writing) {
    // A new store on each pass, so that each read goes to the disk.
    HostDefaults reader(kDomain, dir.path(), {},
                        [&](const std::string& m) { readerReports.push_back(m); });
    std::optional<Value> big = reader.get("big");
    if (!big || !(*big == Value(a) || *big == Value(b))) ++torn;
    ++reads;
  }
  writer.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_TRUE(readerReports.empty());
}

TEST(HostDefaultsFolder, FollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because setenv may invalidate the pointer getenv returned.
  std::string restore = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(HostDefaults::defaultFolder(), "/tmp/xdg-test/vemble");
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  // A relative path is ignored and the folder under HOME is used, so this test needs HOME to be
  // set.
  EXPECT_EQ(HostDefaults::defaultFolder(), std::string(std::getenv("HOME")) + "/.config/vemble");
  // Only asks whether the variable existed, which tells one that was unset from one set to empty
  // text; the text itself comes from the copy.
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace vemble::plat::host
