// User defaults with large values in files of their own: what each write replaces, crashes and
// concurrent readers, broken value files, and documents written by earlier builds.
#include "platform/host/HostDefaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "host/HostTestSupport.h"

namespace vemble::plat::host {
namespace {

using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kAppDomain = "com.vemble.app";

// A record whose every byte says which write it came from, so a reader can tell a whole one.
Bytes recordOf(int64_t n, size_t size = 48 * 1024) {
  Bytes b(size + static_cast<size_t>(n % 7) * 997);
  for (size_t i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(n >> (8 * i));
  for (size_t i = 8; i < b.size(); ++i)
    b[i] = static_cast<uint8_t>(n * 31 + static_cast<int64_t>(i));
  return b;
}
// The write a record came from, or -1 when it is not a whole record.
int64_t recordNumber(const Value& v, size_t size = 48 * 1024) {
  const Bytes* b = asBytes(v);
  if (!b || b->size() < 8) return -1;
  int64_t n = 0;
  for (size_t i = 0; i < 8; ++i) n |= int64_t{(*b)[i]} << (8 * i);
  return n >= 0 && *b == recordOf(n, size) ? n : -1;
}

struct FileVersion {
  ino_t ino = 0;
  int64_t mtimeNs = 0;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};
FileVersion versionOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

class DefaultsFilesTest : public ::testing::Test {
 protected:
  std::unique_ptr<HostDefaults> open() {
    return std::make_unique<HostDefaults>(kAppDomain, dir.path(), std::vector<std::string>{},
                                          [this](const std::string& m) { reports.push_back(m); });
  }
  std::string document() const { return dir / (std::string(kAppDomain) + ".json"); }
  std::string valueFile(const std::string& key) const {
    return dir / *HostDefaults::valueFileName(kAppDomain, key);
  }
  nlohmann::json documentJson() const { return nlohmann::json::parse(test::readFile(document())); }
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The names of the copies kept of a file's unreadable bytes, oldest first.
  std::vector<std::string> keptCopies(const std::string& path) const {
    std::string stem = std::filesystem::path(path).filename().string() + ".unreadable-";
    std::vector<std::string> kept;
    for (const std::string& name : folderEntries())
      if (name.starts_with(stem)) kept.push_back(name);
    return kept;
  }

  TempDir dir;
  std::vector<std::string> reports;
};

TEST_F(DefaultsFilesTest, EachWriteReplacesOnlyTheFileItsValueLivesIn) {
  auto d = open();
  d->set("swipeFingers", 3);
  d->set("sessionV1", recordOf(1));
  EXPECT_THAT(folderEntries(),
              ElementsAre("com.vemble.app.json", "com.vemble.app.sessionV1.value"));
  EXPECT_EQ(documentJson()["sessionV1"],
            nlohmann::json({{"$file", "com.vemble.app.sessionV1.value"}}));
  EXPECT_EQ(test::readFile(document()).find("$data"), std::string::npos);

  FileVersion session = versionOf(valueFile("sessionV1")), doc = versionOf(document());
  d->set("swipeFingers", 4);
  d->remove("swipeFingers");
  d->set("pieReach", -1);
  EXPECT_EQ(versionOf(valueFile("sessionV1")), session);
  EXPECT_NE(versionOf(document()), doc);

  doc = versionOf(document());
  for (int64_t n = 2; n < 5; ++n) d->set("sessionV1", recordOf(n));
  EXPECT_EQ(versionOf(document()), doc);
  EXPECT_NE(versionOf(valueFile("sessionV1")), session);

  auto again = open();
  EXPECT_EQ(recordNumber(*again->get("sessionV1")), 4);
  EXPECT_EQ(again->get("pieReach"), Value(-1));
  EXPECT_EQ(again->get("swipeFingers"), std::nullopt);
  EXPECT_TRUE(reports.empty());
}

// Whatever lives where, every kind reads back as itself, in the order first written.
TEST_F(DefaultsFilesTest, LargeValuesOfAnyKindReadBackExactlyTyped) {
  Array bigList;
  for (int i = 0; i < 3000; ++i)
    bigList.push_back(Array{int64_t{i}, i * 0.5, "w" + std::to_string(i), true});
  Dict bigMap;
  for (int i = 0; i < 2000; ++i)
    bigMap.set("com.example." + std::to_string(i), Array{"Work", "Main"});
  const std::vector<std::pair<std::string, Value>> values = {
      {"small", 1},
      {"empty data", Bytes{}},
      {"data", recordOf(7)},
      {"big list", bigList},
      {"big map", bigMap},
      {"big text", std::string(40000, 'x') + "ü"},
      {"lone $file key", Dict{{"$file", "com.vemble.app.small.value"}}},
      {"odd key / ü . %", Bytes{1, 2, 3}},
      {std::string(300, 'k'), Bytes{4, 5}},  // too long for a file name: stays in the document
      {"after", 2.0},
  };
  {
    auto writer = open();
    for (const auto& [key, value] : values) writer->set(key, value);
  }
  EXPECT_TRUE(std::filesystem::exists(valueFile("big list")));
  EXPECT_TRUE(std::filesystem::exists(valueFile("odd key / ü . %")));
  EXPECT_THAT(valueFile("odd key / ü . %"),
              HasSubstr("odd%20key%20%2F%20%C3%BC%20%2E%20%25.value"));
  EXPECT_FALSE(std::filesystem::exists(valueFile("small")));
  auto reader = open();
  std::vector<std::string> keys;
  for (const auto& e : reader->persistentDomain()) keys.push_back(e.key);
  ASSERT_EQ(keys.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(values[i].first.substr(0, 20));
    EXPECT_EQ(keys[i], values[i].first);
    auto got = reader->get(values[i].first);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, values[i].second);
    EXPECT_EQ(got->index(), values[i].second.index());
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(DefaultsFilesTest, AValueMovesBetweenTheDocumentAndItsFileAndRemovalsTakeTheFile) {
  auto d = open();
  d->set("k", recordOf(1));
  EXPECT_TRUE(std::filesystem::exists(valueFile("k")));
  d->set("k", "now small");
  EXPECT_FALSE(std::filesystem::exists(valueFile("k")));
  EXPECT_EQ(open()->get("k"), Value("now small"));
  d->set("k", recordOf(2));
  EXPECT_EQ(recordNumber(*open()->get("k")), 2);
  d->remove("k");
  EXPECT_FALSE(std::filesystem::exists(valueFile("k")));
  EXPECT_EQ(open()->get("k"), std::nullopt);

  d->set("a", recordOf(3));
  d->set("b", recordOf(4));
  d->replacePersistentDomain(Dict{{"b", recordOf(5)}, {"c", 1}});
  EXPECT_THAT(folderEntries(), ElementsAre("com.vemble.app.b.value", "com.vemble.app.json"));
  EXPECT_EQ(recordNumber(*open()->get("b")), 5);

  test::writeFile(dir / "NSGlobalDomain.json", "{}");
  test::writeFile(dir / "com.vemble.app.left.value", "what a crash left behind");
  d->removePersistentDomain();
  EXPECT_THAT(folderEntries(), ElementsAre("NSGlobalDomain.json"));
  EXPECT_TRUE(open()->persistentDomain().empty());
  EXPECT_TRUE(reports.empty());
}

TEST_F(DefaultsFilesTest, ABrokenValueFileIsReportedAndReadAsAbsentAndTheRestStillReads) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> breakIt;
  } cases[] = {
      {"missing", [](const std::string& p) { std::filesystem::remove(p); }},
      {"empty", [](const std::string& p) { test::writeFile(p, ""); }},
      {"cut short",
       [](const std::string& p) {
         std::filesystem::resize_file(p, std::filesystem::file_size(p) - 10);
       }},
      {"one byte changed",
       [](const std::string& p) {
         std::string t = test::readFile(p);
         t[t.size() / 2] ^= 1;
         test::writeFile(p, t);
       }},
      {"longer than its header says",
       [](const std::string& p) { test::writeFile(p, test::readFile(p) + "x"); }},
      {"no header", [](const std::string& p) { test::writeFile(p, "just bytes"); }},
      {"an unknown kind",
       [](const std::string& p) {
         std::string t = test::readFile(p);
         t.replace(t.find(" data "), 6, " blob ");
         test::writeFile(p, t);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    reports.clear();
    {
      auto d = open();
      d->set("before", 1);
      d->set("sessionV1", recordOf(1));
      d->set("frozenV1", recordOf(2));
      d->set("after", "x");
    }
    c.breakIt(valueFile("sessionV1"));
    auto d = open();
    EXPECT_EQ(d->get("sessionV1"), std::nullopt);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr(valueFile("sessionV1")));
    EXPECT_EQ(recordNumber(*d->get("frozenV1")), 2);
    EXPECT_EQ(d->get("before"), Value(1));
    EXPECT_EQ(d->get("after"), Value("x"));
    EXPECT_TRUE(d->synchronize());
    EXPECT_EQ(reports.size(), 1u);  // reported once
    const bool wasThere = std::filesystem::exists(valueFile("sessionV1"));
    const std::string broken = wasThere ? test::readFile(valueFile("sessionV1")) : "";
    // The next write of the key replaces the broken file, once its bytes are kept beside it.
    d->set("sessionV1", recordOf(3));
    EXPECT_EQ(recordNumber(*open()->get("sessionV1")), 3);
    std::vector<std::string> kept = keptCopies(valueFile("sessionV1"));
    if (!wasThere) {
      EXPECT_THAT(kept, ::testing::IsEmpty());
      EXPECT_EQ(reports.size(), 1u);
      continue;
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(test::readFile(dir / kept[0]), broken);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_THAT(reports[1], HasSubstr(dir / kept[0]));
  }
}

// A cut-short settings document: the values in files of their own (the session) still read, and
// the document's bytes are kept beside it before the next write replaces it.
TEST_F(DefaultsFilesTest, AnUnreadableDocumentIsKeptAsideAndItsValueFilesStillRead) {
  {
    auto d = open();
    d->set("swipeFingers", 3);
    d->set("sessionV1", recordOf(1));
    d->set("frozenV1", recordOf(2));
  }
  std::filesystem::resize_file(document(), std::filesystem::file_size(document()) / 2);
  const std::string cut = test::readFile(document());
  {
    auto d = open();
    EXPECT_EQ(recordNumber(*d->get("sessionV1")), 1);
    EXPECT_EQ(recordNumber(*d->get("frozenV1")), 2);
    EXPECT_EQ(d->get("swipeFingers"), std::nullopt);
    EXPECT_THAT(keptCopies(document()), ::testing::IsEmpty());  // nothing written yet
    d->set("swipeFingers", 4);
    std::vector<std::string> kept = keptCopies(document());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(test::readFile(dir / kept[0]), cut);
    EXPECT_THAT(reports.back(), HasSubstr(dir / kept[0]));
  }
  auto d = open();
  EXPECT_EQ(d->get("swipeFingers"), Value(4));
  EXPECT_EQ(recordNumber(*d->get("sessionV1")), 1);
  EXPECT_EQ(recordNumber(*d->get("frozenV1")), 2);
  EXPECT_EQ(keptCopies(document()).size(), 1u);
}

TEST_F(DefaultsFilesTest, KeptCopiesAreNeverOverwrittenAndOnlyTheNewestFewStay) {
  for (int round = 1; round <= 5; ++round) {
    test::writeFile(document(), "{\"broken\": " + std::to_string(round));
    auto d = open();
    d->set("a", round);
  }
  std::vector<std::string> kept = keptCopies(document());
  ASSERT_EQ(kept.size(), HostDefaults::kKeptUnreadable) << ::testing::PrintToString(kept);
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(test::readFile(dir / kept[i]), "{\"broken\": " + std::to_string(i + 3)) << kept[i];
  // The same bytes found unreadable again are not kept twice.
  test::writeFile(document(), "{\"broken\": 5");
  open()->set("a", 6);
  EXPECT_EQ(keptCopies(document()), kept);
}

// What a caller could not use is kept on its asking, before its next write replaces it.
TEST_F(DefaultsFilesTest, AValueACallerCannotReadIsKeptOnAsking) {
  auto d = open();
  d->set("sessionV1", recordOf(1));
  d->set("small", "text");
  const std::string bytes = test::readFile(valueFile("sessionV1"));
  const std::string kept = d->keepUnreadable("sessionV1");
  ASSERT_THAT(kept, ::testing::StartsWith(valueFile("sessionV1") + ".unreadable-"));
  EXPECT_EQ(test::readFile(kept), bytes);
  EXPECT_EQ(d->keepUnreadable("sessionV1"), kept);  // once
  d->set("sessionV1", recordOf(2));
  EXPECT_EQ(test::readFile(kept), bytes);
  // An inline value: the document that holds it.
  const std::string document = test::readFile(this->document());
  const std::string keptDocument = d->keepUnreadable("small");
  EXPECT_EQ(test::readFile(keptDocument), document);
  EXPECT_EQ(d->keepUnreadable("absent"), "");
}

// A document nested thousands deep reads as unreadable (kept aside like any other) instead of
// exhausting the stack at every start; what the store writes grows linearly with nesting.
TEST_F(DefaultsFilesTest, DeepNestingIsUnreadableAndWrittenInLinearSize) {
  std::string deep = "{\"a\": 1, \"deep\": ";
  for (int i = 0; i < 20000; ++i) deep += "[";
  for (int i = 0; i < 20000; ++i) deep += "]";
  test::writeFile(document(), deep + "}");
  {
    auto d = open();
    EXPECT_EQ(d->get("a"), std::nullopt);
    ASSERT_FALSE(reports.empty());
    EXPECT_THAT(reports[0], HasSubstr("nested deeper than"));
    d->set("b", 1);
    EXPECT_EQ(keptCopies(document()).size(), 1u);
  }
  Value nested = Array{};
  const size_t depth = 400;
  for (size_t i = 1; i < depth; ++i) nested = Array{std::move(nested)};
  auto d = open();
  d->set("nested", nested);
  EXPECT_LT(std::filesystem::file_size(document()), 4 * depth + 100);
  EXPECT_EQ(open()->get("nested"), nested);
}

// The document spells numbers as every stored record does: the shortest text that reads back.
TEST_F(DefaultsFilesTest, NumbersAreSpelledAsStoredRecordsSpellThem) {
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  std::vector<double> values = {1.8976584019034457e-304, 0.1, 2.5, 1e300};
  for (int i = 0; i < 2000; ++i) {
    bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  for (double v : values) {
    std::string text = HostDefaults::encodeDocument(Dict{{"n", v}});
    EXPECT_EQ(text, "{\n  \"n\": " + *json::encode(v) + "\n}\n");
    EXPECT_EQ(*HostDefaults::decodeDocument(text)->find("n"), Value(v));
  }
}

TEST_F(DefaultsFilesTest, ADocumentPointingElsewhereReadsTheValueAsAbsent) {
  test::writeFile(document(), R"({"a": 1, "k": {"$file": "../../etc/passwd"}, "z": 2})");
  auto d = open();
  EXPECT_EQ(d->get("k"), std::nullopt);
  EXPECT_EQ(d->get("a"), Value(1));
  EXPECT_EQ(d->get("z"), Value(2));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_THAT(reports[0], HasSubstr("\"k\""));
}

// A settings file as earlier builds wrote it: every value inline, data as base64.
TEST_F(DefaultsFilesTest, ADocumentOfEarlierBuildsMovesToTheNewLayoutWithoutLosingAValue) {
  Dict old{{"swipeFingers", 3},
           {"sessionV1", recordOf(1)},
           {"appQuitWindowsV1", Bytes{'{', '}'}},
           {"pinnedBundleIDs", Array{"com.apple.finder"}},
           {"frozenV1", Bytes{}},
           {"ratio", 0.5},
           {"huge", std::string(20000, 'h')},
           {"launchedAt", Date{7e8}}};
  test::writeFile(document(), HostDefaults::encodeDocument(old));
  // What a crash during an earlier move may leave: half a value file and a temporary file.
  test::writeFile(valueFile("sessionV1"), "vemble-value 1 data 99999 00000000\nhalf");
  test::writeFile(document() + ".tmp.123.0", "{");

  EXPECT_EQ(open()->persistentDomain(), old);
  EXPECT_TRUE(reports.empty());
  std::string text = test::readFile(document());
  EXPECT_EQ(text.find("$data"), std::string::npos);
  for (const char* key : {"sessionV1", "appQuitWindowsV1", "frozenV1", "huge"})
    EXPECT_TRUE(std::filesystem::exists(valueFile(key))) << key;
  EXPECT_EQ(open()->persistentDomain(), old);  // and again, from the new layout
  EXPECT_TRUE(reports.empty());
}

// Another process reading while this one writes never sees half a value, or an older value
// after a newer one; and since every write lands in the order of the calls, a record written
// after a setting is never older than that setting.
TEST_F(DefaultsFilesTest, AReaderNeverSeesHalfAValueOrAnOlderOneAfterANewerOne) {
  auto d = open();
  d->set("seq", int64_t{0});
  d->set("record", recordOf(0));
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (int64_t i = 1; i <= 150; ++i) {
      d->set("seq", i);
      d->set("record", recordOf(i));
      d->set("text",
             std::string(20000 + static_cast<size_t>(i % 3), static_cast<char>('a' + i % 26)));
    }
    writing = false;
  });
  int reads = 0, bad = 0;
  int64_t lastSeq = 0, lastRecord = 0;
  std::vector<std::string> readerReports;
  while (writing) {
    HostDefaults reader(kAppDomain, dir.path(), {},
                        [&](const std::string& m) { readerReports.push_back(m); });
    int64_t seq = asInt(reader.get("seq").value_or(Value())).value_or(-1);
    int64_t record = recordNumber(reader.get("record").value_or(Value()));
    auto text = asString(reader.get("text").value_or(Value()));
    bool wholeText = !text || (text->size() >= 20000 &&
                               text->find_first_not_of(text->front()) == std::string::npos);
    if (seq < lastSeq || record < lastRecord || record < seq - 1 || !wholeText) ++bad;
    lastSeq = std::max(lastSeq, seq);
    lastRecord = std::max(lastRecord, record);
    ++reads;
  }
  writer.join();
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  EXPECT_THAT(readerReports, ElementsAre());
}

// The process is killed at an arbitrary instant, again and again: whatever it was writing, the
// domain reads whole, and the later of two writes is never there without the earlier.
TEST_F(DefaultsFilesTest, AKilledWriterLeavesTheFirstOfTwoWritesAndNothingHalf) {
  int64_t written = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HostDefaults d(kAppDomain, dir.path(), {}, [](const std::string&) {});
      const int64_t first = asInt(d.get("seq").value_or(Value())).value_or(0);
      for (int64_t i = first + 1;; ++i) {
        d.set("seq", i);
        d.set("record", recordOf(i));
        if (i == first + 3) (void)!::write(started[1], "x", 1);  // well under way
      }
    }
    ::close(started[1]);
    char byte;
    ASSERT_EQ(::read(started[0], &byte, 1), 1);
    ::close(started[0]);
    ::usleep(static_cast<useconds_t>(round * 700));  // somewhere among the writes
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    reports.clear();
    auto d = open();
    EXPECT_THAT(reports, ElementsAre());
    auto seq = asInt(d->get("seq").value_or(Value()));
    auto record = d->get("record");
    ASSERT_TRUE(seq);
    ASSERT_TRUE(record);
    int64_t n = recordNumber(*record);
    EXPECT_TRUE(n == *seq || n == *seq - 1) << "seq " << *seq << ", record " << n;
    EXPECT_GT(*seq, written);
    written = *seq;
  }
}

TEST_F(DefaultsFilesTest, SynchronizeSyncsWithoutReReadingButPicksUpOtherWriters) {
  auto mine = open();
  mine->set("record", recordOf(1));
  mine->set("small", 1);
  // Changed in place behind the store's back with its size and time kept: the same version to a
  // store that reads nothing it wrote itself.
  std::string path = valueFile("record");
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  {
    std::string t = test::readFile(path);
    t[t.size() - 1] ^= 0x55;
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fwrite(t.data(), 1, t.size(), f);
    std::fclose(f);
    timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  EXPECT_TRUE(mine->synchronize());
  EXPECT_EQ(recordNumber(*mine->get("record")), 1);
  EXPECT_TRUE(reports.empty());

  auto other = open();  // reads the changed file: broken
  EXPECT_EQ(reports.size(), 1u);
  other->set("record", recordOf(2));
  other->set("theirs", 2);
  EXPECT_TRUE(mine->synchronize());
  EXPECT_EQ(recordNumber(*mine->get("record")), 2);
  EXPECT_EQ(mine->get("theirs"), Value(2));
  other->set("record", recordOf(3));  // only the value file changes
  EXPECT_TRUE(mine->synchronize());
  EXPECT_EQ(recordNumber(*mine->get("record")), 3);
}

TEST_F(DefaultsFilesTest, DurableKeysAndFailedWritesAreRetried) {
  HostDefaults::Options options;
  options.durableKeys = {"frozenV1"};
  // The value file's name is taken by a folder: its writes fail until it is gone.
  std::filesystem::create_directory(valueFile("frozenV1"));
  HostDefaults d(
      kAppDomain, dir.path(), {}, [this](const std::string& m) { reports.push_back(m); }, options);
  d.set("frozenV1", recordOf(1));
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(recordNumber(*d.get("frozenV1")), 1);  // the program still sees its own value
  EXPECT_FALSE(d.synchronize());
  std::filesystem::remove(valueFile("frozenV1"));
  EXPECT_TRUE(d.synchronize());
  EXPECT_EQ(recordNumber(*open()->get("frozenV1")), 1);
  d.set("frozenV1", recordOf(2));
  EXPECT_EQ(recordNumber(*open()->get("frozenV1")), 2);
}

}  // namespace
}  // namespace vemble::plat::host
