/*
 * Pins the JSON form of stored values: which texts decode to what, which are refused, and the
 * exact text that encoding gives. The rule tests run tables of texts through one helper, a value
 * type at a time. The record tests build three nested structs with their own coders and check
 * required, optional and unknown members, and how an error names its path. The writer tests
 * compare streamed text with a document's dump and with std::to_chars, over chosen values and
 * repeatable pseudo-random doubles. A failed decode gives an empty optional and a reason; a value
 * JSON can't hold makes encoding fail likewise.
 */
#include "base/Json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vemble {
namespace {

// Both are in upper case, the form encoding gives, so they can stand in expected output unchanged.
const char* const kA = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
const char* const kB = "0F3B6A52-1D2C-4E8B-9A71-5C6D7E8F9012";
// The parse result is dereferenced unchecked, so callers must pass a well-formed UUID.
Uuid uuid(const char* text) {
  return *Uuid::parse(text);
}
// Adds the quotes but escapes nothing, so it suits UUID-like texts and not strings that hold
// quotes or backslashes.
std::string jsonString(const std::string& s) {
  return "\"" + s + "\"";
}

// One table row: a JSON text and whether it decodes (and as what).
template <class T>
struct Row {
  std::string text;
  std::optional<T> expected;  // none: decoding fails
};

// Besides the value, each row checks the error contract: the reason stays empty on success and is
// filled on failure. The trace names the row's text, and a failed row doesn't stop the ones after
// it.
template <class T>
void expectRows(const std::vector<Row<T>>& rows) {
  for (const Row<T>& row : rows) {
    SCOPED_TRACE(row.text);
    std::string error;
    std::optional<T> got = json::decode<T>(row.text, &error);
    EXPECT_EQ(got, row.expected);
    EXPECT_EQ(error.empty(), row.expected.has_value()) << error;
  }
}

TEST(JsonRules, DatesAreSecondsSince2001) {
  expectRows<Date>({
      {"0", Date{0}},
      {"12.5", Date{12.5}},
      {"-3.25", Date{-3.25}},
      {"7e8", Date{7e8}},
      {"\"2021-05-01T10:00:00Z\"", {}},
      {"null", {}},
      {"true", {}},
      {"[1]", {}},
  });
  // A date is written as a double, so a whole number of seconds keeps its ".0".
  EXPECT_EQ(json::encode(Date{12.5}), "12.5");
  EXPECT_EQ(json::encode(Date{-1}), "-1.0");
  // 2001-01-01 00:00:00 UTC is 978307200 s after 1970.
  EXPECT_EQ(Date::fromWall(978307200.0), Date{0});
  // 978307260.5 - 978307200 = 60.5, and wall() adds the same offset back. Halves are exact in
  // binary, so plain equality is enough.
  EXPECT_EQ(Date::fromWall(978307260.5).since2001, 60.5);
  EXPECT_EQ((Date{60.5}).wall(), 978307260.5);
}

TEST(JsonRules, UuidsAreWrittenUpperCaseAndReadInEitherCase) {
  std::string lower = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
  std::string mixed = "E621E1F8-c36c-495A-93FC-0C247A3E6E5F";
  // The refused texts include one a digit short, one in braces and one without dashes: only the
  // 8-4-4-4-12 layout is taken.
  expectRows<Uuid>({
      {jsonString(kA), uuid(kA)},
      {jsonString(lower), uuid(kA)},
      {jsonString(mixed), uuid(kA)},
      {jsonString(std::string(kA).substr(1)), {}},
      {jsonString("{" + std::string(kA) + "}"), {}},
      {jsonString("E621E1F8C36C495A93FC0C247A3E6E5F"), {}},
      {"\"Main\"", {}},
      {"\"\"", {}},
      {"12", {}},
      {"null", {}},
      {"[]", {}},
  });
  EXPECT_EQ(json::encode(uuid(kA)), jsonString(kA));
  EXPECT_EQ(json::encode(*Uuid::parse(lower)), jsonString(kA));
  ASSERT_TRUE(json::decode<Uuid>(jsonString(lower)));
  EXPECT_EQ(json::encode(*json::decode<Uuid>(jsonString(lower))), jsonString(kA));
  // The reason says what is wrong without quoting the text.
  std::string bad = "e621e1f8-c36c-495a-93fc-0c247a3e6e5g";
  std::string error;
  // Only the last character, g, is not a hex digit; the length and the dashes are right, so the
  // digits themselves have to be checked.
  EXPECT_FALSE(json::decode<Uuid>(jsonString(bad), &error));
  EXPECT_EQ(error.find(bad), std::string::npos) << error;
  EXPECT_NE(error.find("not a UUID"), std::string::npos) << error;
}

// Both sides of each limit are probed: 2^63 - 1 reads, while 2^63 must fail rather than wrap to a
// negative number. 1e300 has no fraction either, yet fails because it is far out of range.
TEST(JsonRules, IntegersAreRangeCheckedByValue) {
  // A number is an integer by value, not by how it is spelt: 3.0 and 1e2 are integers.
  expectRows<int64_t>({
      {"0", 0},
      {"-5", -5},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", {}},
      {"3.0", 3},
      {"-0.0", 0},
      {"1e2", 100},
      {"3.5", {}},
      {"-0.5", {}},
      {"1e300", {}},
      {"\"3\"", {}},
      {"true", {}},
      {"null", {}},
      {"[3]", {}},
  });
  // A minus sign alone doesn't refuse a number: -0 reads as 0, while -1.0 fails for its value.
  // 4294967295 is 2^32 - 1, the last that fits.
  expectRows<uint32_t>({
      {"0", 0u},
      {"4294967295", 4294967295u},
      {"4294967296", {}},
      {"-1", {}},
      {"-0", 0u},
      {"-1.0", {}},
      {"42.0", 42u},
      {"42.25", {}},
  });
  expectRows<int>({
      {"-1", -1},
      {"2147483647", 2147483647},
      {"2147483648", {}},
      {"-2147483649", {}},
  });
  EXPECT_EQ(json::encode(int64_t{-7}), "-7");
  EXPECT_EQ(json::encode(uint32_t{4294967295u}), "4294967295");
  // The minimum has no positive counterpart in int64_t, so a writer that negated it before
  // printing the digits would overflow.
  EXPECT_EQ(json::encode(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

TEST(JsonRules, DoublesReadFromAnyNumberAndMustBeFinite) {
  // 2^64 - 1 has no exact double; the row's literal and the decoded value both round to 2^64 and
  // so compare equal.
  expectRows<double>({
      {"1", 1.0},
      {"-1.5", -1.5},
      {"1e-3", 0.001},
      {"18446744073709551615", 18446744073709551615.0},
      {"\"1\"", {}},
      {"true", {}},
      {"null", {}},
      {"1e400", {}},  // beyond any double
  });
  EXPECT_EQ(json::encode(0.1), "0.1");
  // JSON has no spelling for NaN or the infinities, so there must be no text at all, and a reason.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    std::string error;
    EXPECT_EQ(json::encode(bad, &error), std::nullopt);
    EXPECT_FALSE(error.empty());
  }
}

TEST(JsonRules, BoolsAndStringsKeepTheirTypes) {
  expectRows<bool>(
      {{"true", true}, {"false", false}, {"1", {}}, {"0", {}}, {"\"true\"", {}}, {"null", {}}});
  expectRows<std::string>({
      {"\"Mail\"", "Mail"},
      {"\"\"", ""},
      {"\"caf\\u00e9 \\\"q\\\"\"", "café \"q\""},
      {"\"日本\"", "日本"},
      {"12", {}},
      {"null", {}},
      {"[\"a\"]", {}},
  });
  EXPECT_EQ(json::encode(std::string("a\"b\\c\n")), "\"a\\\"b\\\\c\\n\"");
  // A string with stray bytes is still written, as valid JSON, rather than failing the record.
  std::optional<std::string> stray = json::encode(std::string("ab\xFF"));
  ASSERT_TRUE(stray);
  // The round trip isn't lossless: 0xFF, which occurs in no valid UTF-8, comes back as U+FFFD.
  EXPECT_EQ(json::decode<std::string>(*stray), "ab\uFFFD");
}

TEST(JsonRules, RectsAreTwoPairsOfNumbers) {
  // The outer array holds exactly two pairs, origin first and size second, each of exactly two
  // numbers. A flat list of four is refused, and so is an object with named sides.
  expectRows<Rect>({
      {"[[1,2],[3,4]]", Rect{1, 2, 3, 4}},
      {"[[1.5,-2],[0,0]]", Rect{1.5, -2, 0, 0}},
      {"[[-100,20.25],[1440,-900]]", Rect{-100, 20.25, 1440, -900}},  // kept as written
      {"[1,2,3,4]", {}},
      {"[[1,2],[3]]", {}},
      {"[[1,2],[3,4,5]]", {}},
      {"[[1,2],[3,4],[5,6]]", {}},
      {"[[1,2]]", {}},
      {"[]", {}},
      {"[[1,\"2\"],[3,4]]", {}},
      {"[[1,2],[null,4]]", {}},
      {"{\"x\":1,\"y\":2,\"width\":3,\"height\":4}", {}},
      {"null", {}},
  });
  EXPECT_EQ(json::encode(Rect{1, 2.5, 300, 400}), "[[1.0,2.5],[300.0,400.0]]");
  // A ScreenRect is written just as a Rect is, so the text doesn't tell which space the numbers
  // belong to.
  EXPECT_EQ(json::encode(ScreenRect{0, 0, 1, 1}), "[[0.0,0.0],[1.0,1.0]]");
  EXPECT_EQ(json::encode(Rect{0, 0, std::nan(""), 1}), std::nullopt);
  EXPECT_EQ(json::encode(Rect::null()), std::nullopt);  // infinite origin
}

TEST(JsonRules, ListsAreArraysInOrder) {
  using Ids = std::vector<uint32_t>;
  // Ids{} is an empty list that was read, while a bare {} is an empty optional and stands for
  // failure. One bad element fails the whole list.
  expectRows<Ids>({
      {"[]", Ids{}},
      {"[3,1,2]", Ids{3, 1, 2}},
      {"[3,-1]", {}},
      {"[3,null]", {}},
      {"{}", {}},
      {"3", {}},
  });
  EXPECT_EQ(json::encode(Ids{3, 1, 2}), "[3,1,2]");
  EXPECT_EQ(json::encode(Ids{}), "[]");
}

TEST(JsonRules, StringKeyedMapsAreObjects) {
  using Map = std::map<std::string, Uuid>;
  expectRows<Map>({
      {"{}", Map{}},
      {"{\"37D8832A\":\"" + std::string(kA) + "\",\"5A1B\":\"" + kB + "\"}",
       Map{{"37D8832A", uuid(kA)}, {"5A1B", uuid(kB)}}},
      {"{\"37D8832A\":\"nope\"}", {}},
      {"{\"37D8832A\":\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\"}", Map{{"37D8832A", uuid(kA)}}},
      {"{\"37D8832A\":null}", {}},
      {"[]", {}},
      {"null", {}},
  });
  // std::map iterates in key order, so "a" comes out first although "b" was listed first, and the
  // text can be compared directly.
  EXPECT_EQ(json::encode(Map{{"b", uuid(kA)}, {"a", uuid(kB)}}),
            "{\"a\":" + jsonString(kB) + ",\"b\":" + jsonString(kA) + "}");
  EXPECT_EQ(json::encode(Map{}), "{}");
  using Unordered = std::unordered_map<std::string, int64_t>;
  // The order of an unordered map is unspecified, so this one is checked by reading and not by its
  // written text.
  EXPECT_EQ(json::decode<Unordered>("{\"x\":1,\"y\":2}"), (Unordered{{"x", 1}, {"y", 2}}));
}

TEST(JsonRules, UuidKeyedMapsAlternateKeysAndValues) {
  using Map = std::map<Uuid, double>;
  std::string a = jsonString(kA), b = jsonString(kB);
  // The array is flat: key, value, key, value. An odd count leaves a key without its value and
  // fails, and a JSON object is refused even when its keys are UUIDs.
  expectRows<Map>({
      {"[]", Map{}},
      {"[" + a + ",1.5]", Map{{uuid(kA), 1.5}}},
      {"[" + a + ",1.5," + b + ",2]", Map{{uuid(kA), 1.5}, {uuid(kB), 2.0}}},
      {"[\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\",1]", Map{{uuid(kA), 1.0}}},  // keys too
      {"[" + a + ",1," + a + ",2]", Map{{uuid(kA), 2.0}}},  // a repeated key keeps its last value
      {"[" + a + "]", {}},
      {"[" + a + ",1," + b + "]", {}},
      {"[1.5," + a + "]", {}},
      {"[\"Main\",1]", {}},
      {"[" + a + ",\"1\"]", {}},
      {"{}", {}},
      {"{" + a + ":1}", {}},
      {"null", {}},
  });
  // Written in no particular order: read the array back rather than comparing text.
  Map m{{uuid(kA), 1.5}, {uuid(kB), 2.0}};
  std::optional<std::string> text = json::encode(m);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->front(), '[');
  EXPECT_EQ(json::decode<Map>(*text), m);
  EXPECT_EQ(json::encode(Map{}), "[]");
  using Unordered = std::unordered_map<Uuid, int64_t>;
  // A single entry leaves no order to vary, so the text can be compared even for an unordered map.
  EXPECT_EQ(json::encode(Unordered{{uuid(kA), 4}}), "[" + a + ",4]");
}

// Records built the way stored records are: their coders read like their field tables.
struct Awaited {
  Uuid workspace;
  Rect frame;
  // Empty means the number isn't known, which is kept apart from 0.
  std::optional<uint32_t> id;
  // Compares member by member, so a round trip notices a field its coder forgot, provided the test
  // gives that field a value other than its default.
  friend bool operator==(const Awaited&, const Awaited&) = default;
};

struct Departure {
  Date quitAt;
  std::vector<Awaited> windows;
  friend bool operator==(const Departure&, const Departure&) = default;
};

// The five plain members have to be in the text. The five std::optional ones may be missing, and
// then an absent list is not the same as an empty one.
struct Snapshot {
  Uuid activeID;
  std::map<Uuid, double> lastActivated;
  int64_t colorCounter = 0;
  int64_t bootTime = 0;
  Date savedAt;
  std::optional<std::vector<Awaited>> pending;
  std::optional<Date> pendingUntil;
  std::optional<std::vector<uint32_t>> focusOrder;
  std::optional<std::string> loginSession;
  std::optional<std::map<std::string, Uuid>> displayCurrent;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

}  // namespace

// A specialisation must be declared in a namespace that encloses the template, so the unnamed
// namespace is closed before the coders and opened again after them.
template <>
struct json::Coder<Awaited> {
  static void write(Writer& out, const Awaited& a) {
    // Members are written in the order of these calls, and an empty id leaves no member behind;
    // the encoding test below compares that text exactly.
    ObjectWriter(out).set("workspace", a.workspace).set("frame", a.frame).set("id", a.id).done();
  }
  static Awaited decode(const Json& j) {
    ObjectReader r(j);
    // Values meet fields by position, so this list must keep the struct's declaration order. The
    // keys must match those in write.
    return {r.required<Uuid>("workspace"), r.required<Rect>("frame"), r.optional<uint32_t>("id")};
  }
};

// This has to come after the coder of Awaited: its bodies use a list of them, and a specialisation
// declared after its first use is ill-formed.
template <>
struct json::Coder<Departure> {
  static void write(Writer& out, const Departure& d) {
    ObjectWriter(out).set("quitAt", d.quitAt).set("windows", d.windows).done();
  }
  static Departure decode(const Json& j) {
    ObjectReader r(j);
    return {r.required<Date>("quitAt"), r.required<std::vector<Awaited>>("windows")};
  }
};

template <>
struct json::Coder<Snapshot> {
  static void write(Writer& out, const Snapshot& s) {
    // Each key is spelt here and again in decode. If the two differ, a required member fails to
    // read back, but an optional one merely reads as absent, which is easier to overlook.
    ObjectWriter(out)
        .set("activeID", s.activeID)
        .set("lastActivated", s.lastActivated)
        .set("colorCounter", s.colorCounter)
        .set("bootTime", s.bootTime)
        .set("savedAt", s.savedAt)
        .set("pending", s.pending)
        .set("pendingUntil", s.pendingUntil)
        .set("focusOrder", s.focusOrder)
        .set("loginSession", s.loginSession)
        .set("displayCurrent", s.displayCurrent)
        .done();
  }
  static Snapshot decode(const Json& j) {
    ObjectReader r(j);
    // Designators must follow the declaration order. A field left out here still compiles and
    // keeps its default, so a new field has to be added both here and in write.
    return {
        .activeID = r.required<Uuid>("activeID"),
        .lastActivated = r.required<std::map<Uuid, double>>("lastActivated"),
        .colorCounter = r.required<int64_t>("colorCounter"),
        .bootTime = r.required<int64_t>("bootTime"),
        .savedAt = r.required<Date>("savedAt"),
        .pending = r.optional<std::vector<Awaited>>("pending"),
        .pendingUntil = r.optional<Date>("pendingUntil"),
        .focusOrder = r.optional<std::vector<uint32_t>>("focusOrder"),
        .loginSession = r.optional<std::string>("loginSession"),
        .displayCurrent = r.optional<std::map<std::string, Uuid>>("displayCurrent"),
    };
  }
};

namespace {

using Departures = std::map<std::string, Departure>;

// The required members without the surrounding braces, so a test can put further members before or
// after them and then close the object.
const std::string kRequired =
    "\"activeID\":\"" + std::string(kA) + "\",\"lastActivated\":[\"" + kA +
    "\",12.5],\"colorCounter\":3,\"bootTime\":1700000000,\"savedAt\":7.5e8";

TEST(JsonRecords, OptionalMembersMissingOrNullReadAsAbsent) {
  for (std::string text :
       {"{" + kRequired + "}", "{" + kRequired +
                                   ",\"pending\":null,\"pendingUntil\":null,\"focusOrder\":null,"
                                   "\"loginSession\":null,\"displayCurrent\":null}"}) {
    SCOPED_TRACE(text);
    std::optional<Snapshot> s = json::decode<Snapshot>(text);
    // The assertion leaves the test on failure, since the lines below dereference the result.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->activeID, uuid(kA));
    EXPECT_EQ(s->lastActivated, (std::map<Uuid, double>{{uuid(kA), 12.5}}));
    EXPECT_EQ(s->colorCounter, 3);
    EXPECT_EQ(s->bootTime, 1700000000);
    EXPECT_EQ(s->savedAt, Date{7.5e8});
    EXPECT_FALSE(s->pending);
    EXPECT_FALSE(s->pendingUntil);
    EXPECT_FALSE(s->focusOrder);
    EXPECT_FALSE(s->loginSession);
    EXPECT_FALSE(s->displayCurrent);
  }
}

TEST(JsonRecords, AMissingOrNullRequiredMemberFailsTheWholeRecord) {
  for (const char* key : {"activeID", "lastActivated", "colorCounter", "bootTime", "savedAt"}) {
    SCOPED_TRACE(key);
    // Parsed afresh for each key, so exactly one member is missing at a time.
    json::Json j = json::Json::parse("{" + kRequired + "}");
    j.erase(key);
    std::string error;
    EXPECT_EQ(json::decode<Snapshot>(j.dump(), &error), std::nullopt);
    // The path of a top-level member is just its key, with no leading dot.
    EXPECT_EQ(error, std::string(key) + ": required member is missing");
    // The assignment puts the erased key back with a null value. Only the failure is checked here;
    // the wording of the reason is left open.
    j[key] = nullptr;
    EXPECT_EQ(json::decode<Snapshot>(j.dump()), std::nullopt);
  }
}

TEST(JsonRecords, APresentOptionalOfTheWrongTypeFails) {
  // The fault may sit deeper than the member itself: [1,-2] is a list, but -2 is no uint32_t, and
  // {"1":"x"} is an object, but x is no UUID.
  for (const char* member :
       {"\"pending\":{}", "\"pendingUntil\":\"soon\"", "\"focusOrder\":[1,-2]",
        "\"loginSession\":5", "\"displayCurrent\":{\"1\":\"x\"}", "\"displayCurrent\":[]"}) {
    SCOPED_TRACE(member);
    EXPECT_EQ(json::decode<Snapshot>("{" + kRequired + "," + member + "}"), std::nullopt);
  }
}

TEST(JsonRecords, LastActivatedMayBeEmptyButNotOdd) {
  // Replaces the one array and keeps the other required members valid, so a failure can only come
  // from the array.
  auto with = [](const std::string& array) {
    json::Json j = json::Json::parse("{" + kRequired + "}");
    j["lastActivated"] = json::Json::parse(array);
    return json::decode<Snapshot>(j.dump());
  };
  ASSERT_TRUE(with("[]"));
  EXPECT_TRUE(with("[]")->lastActivated.empty());
  EXPECT_EQ(with("[\"" + std::string(kA) + "\"]"), std::nullopt);
  // Three elements make one full pair and a key with no value; the good pair doesn't save the
  // record.
  EXPECT_EQ(with("[\"" + std::string(kA) + "\",1,\"" + kB + "\"]"), std::nullopt);
}

TEST(JsonRecords, AnAwaitedWindowWithoutANumberReadsAbsentAndANegativeOneFailsItsRecord) {
  std::string frame = "\"frame\":[[0,0],[800,600]]";
  std::string noId = "{\"workspace\":\"" + std::string(kB) + "\"," + frame + "}";
  std::string withId = "{\"workspace\":\"" + std::string(kB) + "\"," + frame + ",\"id\":412}";
  std::string negative = "{\"workspace\":\"" + std::string(kB) + "\"," + frame + ",\"id\":-1}";

  std::optional<Awaited> a = json::decode<Awaited>(noId);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->id, std::nullopt);
  // An id of 412 shows that the member is really read, so the absent case above isn't just an id
  // that is ignored.
  EXPECT_EQ(json::decode<Awaited>(withId)->id, 412u);
  EXPECT_EQ(json::decode<Awaited>(negative), std::nullopt);

  // "pending" present with "pendingUntil" missing decodes.
  std::optional<Snapshot> s =
      json::decode<Snapshot>("{" + kRequired + ",\"pending\":[" + noId + "," + withId + "]}");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->pending);
  EXPECT_EQ(s->pending->size(), 2u);
  EXPECT_FALSE(s->pendingUntil);

  // One bad window rejects the record that holds it, and says where.
  std::string error;
  EXPECT_EQ(json::decode<Snapshot>(
                "{" + kRequired + ",\"pending\":[" + withId + "," + negative + "]}", &error),
            std::nullopt);
  // Positions count from zero: the window with 412 is pending[0] and reads, the negative one is
  // pending[1], and the path ends at its faulty member.
  EXPECT_EQ(error, "pending[1].id: -1 is out of range for UInt32");
}

TEST(JsonRecords, QuitRecordMapsDecodeAllOrNothing) {
  EXPECT_EQ(json::decode<Departures>("{}"), Departures{});
  std::string good = "{\"quitAt\":100.25,\"windows\":[]}";
  std::string noQuitAt = "{\"windows\":[]}";
  std::optional<Departures> one = json::decode<Departures>("{\"com.example.mail\":" + good + "}");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->at("com.example.mail").quitAt, Date{100.25});

  std::string error;
  // The first entry is the one that decoded alone just above; one broken neighbour makes the whole
  // map fail, so no partial map comes back.
  EXPECT_EQ(
      json::decode<Departures>(
          "{\"com.example.mail\":" + good + ",\"com.example.notes\":" + noQuitAt + "}", &error),
      std::nullopt);
  // The map's key is the first step of the path. It holds dots itself, so the path can't be split
  // at dots to recover the steps.
  EXPECT_EQ(error, "com.example.notes.quitAt: required member is missing");
  EXPECT_EQ(json::decode<Departures>("[]"), std::nullopt);
}

TEST(JsonRecords, UnknownMembersAreIgnored) {
  // Unknown members stand both before and after the known ones. The id of -5 would fail in an
  // Awaited, so what is ignored must not be decoded either.
  std::optional<Snapshot> s = json::decode<Snapshot>("{\"future\":{\"x\":[1,2]}," + kRequired +
                                                     ",\"windows\":[{\"id\":-5}],\"extra\":null}");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->colorCounter, 3);
}

TEST(JsonRecords, ReEncodingADecodedRecordKeepsItsValuesAndLeavesAbsentMembersOut) {
  Snapshot full;
  full.activeID = uuid(kA);
  full.lastActivated = {{uuid(kA), 12.5}, {uuid(kB), 0.25}};
  full.colorCounter = 9;
  full.bootTime = 1700000000;
  full.savedAt = Date{7.5e8 + 0.125};
  // The second window has a default frame, from the first {}, and no number, from the second, so
  // the list holds both kinds of window.
  full.pending = std::vector<Awaited>{{uuid(kB), {10, 20, 800, 600}, 412u}, {uuid(kA), {}, {}}};
  full.pendingUntil = Date{7.5e8 + 180};
  full.focusOrder = std::vector<uint32_t>{412, 7};
  full.loginSession = "c2";
  full.displayCurrent = std::map<std::string, Uuid>{{"37D8832A", uuid(kB)}};

  // The same required values with every optional member emptied, so the loop covers both extremes.
  Snapshot sparse = full;
  sparse.pending.reset();
  sparse.pendingUntil.reset();
  sparse.focusOrder.reset();
  sparse.loginSession.reset();
  sparse.displayCurrent.reset();

  for (const Snapshot& original : {full, sparse}) {
    std::optional<std::string> text = json::encode(original);
    ASSERT_TRUE(text);
    SCOPED_TRACE(*text);
    // None of the strings in these records holds white space or "null", so a plain search of the
    // text is enough.
    EXPECT_EQ(text->find_first_of(" \n\t"), std::string::npos);  // compact
    EXPECT_EQ(text->find("null"), std::string::npos);            // absent is missing, never null
    std::optional<Snapshot> decoded = json::decode<Snapshot>(*text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, original);
    // Encoding again must give the same text. That works as a comparison because the maps here are
    // ordered.
    EXPECT_EQ(json::encode(*decoded), text);
  }
  std::string sparseText = *json::encode(sparse);
  // The quotes make the search look for the whole member name, so "pending" can't match the start
  // of "pendingUntil".
  for (const char* key :
       {"pending", "pendingUntil", "focusOrder", "loginSession", "displayCurrent"})
    EXPECT_EQ(sparseText.find(std::string("\"") + key + "\""), std::string::npos) << key;
  // The window without a number is written without an "id" member.
  EXPECT_EQ(*json::encode(Awaited{uuid(kA), {1, 2, 3, 4}, {}}),
            "{\"workspace\":\"" + std::string(kA) + "\",\"frame\":[[1.0,2.0],[3.0,4.0]]}");
}

TEST(JsonRecords, AnUnwritableValueAnywhereFailsTheWholeEncoding) {
  // The NaN width sits in a rect, in a window, in a list, in a record, in the map; it must reach
  // the top as a failure instead of leaving partial text.
  Departures d{{"com.example.mail", {Date{1}, {{uuid(kA), {0, 0, std::nan(""), 10}, 1u}}}}};
  EXPECT_EQ(json::encode(d), std::nullopt);
  // With only the width changed the same map encodes, which shows that the NaN was the sole cause.
  d.begin()->second.windows[0].frame.w = 10;
  EXPECT_TRUE(json::encode(d));
  EXPECT_EQ(json::encode(Departure{Date{std::numeric_limits<double>::infinity()}, {}}),
            std::nullopt);
}

TEST(JsonRecords, TextThatIsNotOneJsonValueFails) {
  // Covers empty and blank text, objects cut short, text after the value, single quotes, a bare
  // NaN, a trailing comma and a stray byte.
  for (const char* text :
       {"", " ", "{", "{\"quitAt\":1,\"windows\":[]", "{\"quitAt\":1,\"windows\":[]} x",
        "{'quitAt':1,'windows':[]}", "{\"quitAt\":NaN,\"windows\":[]}",
        "{\"quitAt\":1,\"windows\":[],}", "\xFF"}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_EQ(json::decode<Departure>(std::string_view(text), &error), std::nullopt);
    // Text that can't be parsed must give a reason too, just as a value of the wrong type does.
    EXPECT_FALSE(error.empty());
  }
  // Leading and trailing white space around one value is fine.
  EXPECT_TRUE(json::decode<Departure>(" {\"quitAt\":1,\"windows\":[]}\n"));
}

TEST(JsonRecords, DecodesStoredBytes) {
  std::string text = "{\"quitAt\":1,\"windows\":[]}";
  std::vector<uint8_t> bytes(text.begin(), text.end());
  EXPECT_EQ(json::decode<Departure>(bytes), (Departure{Date{1}, {}}));
  // No bytes at all fail like empty text; they don't give a default record.
  EXPECT_EQ(json::decode<Departure>(std::vector<uint8_t>{}), std::nullopt);
}

}  // namespace
}  // namespace vemble

namespace vemble {
namespace {

// The streamed text is the text a document's compact dump gives, so records written by earlier
// builds and by this one look alike, and every reader parses them the same way.
TEST(JsonWriter, NumbersAreSpelledAsADocumentDumpSpellsThem) {
  // Neighbouring powers of ten probe where plain digits give way to an exponent. 5e-324 and
  // 1.7976931348623157e308 are the smallest and largest positive doubles, and 9007199254740993 is
  // 2^53 + 1, which rounds to 2^53.
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           2.5,
                           0.1,
                           1.0 / 3,
                           100000.,
                           1e14,
                           1e15,
                           1e16,
                           123456.789,
                           0.0001,
                           0.00001,
                           1.5e-7,
                           1e300,
                           -1e-300,
                           5e-324,
                           1.7976931348623157e308,
                           978307200.5,
                           1440.0,
                           -900.25,
                           4294967295.0,
                           9007199254740993.0};
  for (double v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(json::encode(v), json::Json(v).dump());
  }
  // Whatever the spelling, every double reads back bit for bit.
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; ++i) {
    // An xorshift step over raw bit patterns, so doubles of widely differing magnitude come up.
    // Each shift-and-xor is invertible, so a non-zero start never reaches zero, and the fixed
    // start makes a failure repeatable.
    bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // An exponent field of all ones, one pattern in 2048, is NaN or an infinity, which encoding
    // refuses.
    if (!std::isfinite(v)) continue;
    std::optional<std::string> text = json::encode(v);
    ASSERT_TRUE(text);
    std::optional<double> back = json::decode<double>(*text);
    ASSERT_TRUE(back) << *text;
    // Comparing bytes tells -0.0 from 0.0, which == would take as equal.
    EXPECT_EQ(std::memcmp(&*back, &v, sizeof v), 0) << *text;
    EXPECT_NE(text->find_first_of(".e"), std::string::npos) << *text;  // stays a double
  }
}

// The digits are the shortest that read back as the same double (where the library's own dump may
// give one digit more, near the smallest normal numbers).
TEST(JsonWriter, NumbersHaveTheShortestDigitsThatReadBack) {
  uint64_t bits = 0x2545F4914F6CDD1Dull;
  // 2.2250738585072014e-308 is the smallest normal double and 5e-324 the smallest subnormal one,
  // where short spellings are easiest to get wrong.
  std::vector<double> values = {1.8976584019034457e-304, 2.2250738585072014e-308, 5e-324, 0.1};
  for (int i = 0; i < 5000; ++i) {
    bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  for (double v : values) {
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same value. The
    // scientific form keeps them all before the 'e', so the mantissa is easy to cut off.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string shortest(buf, r.ptr);
    std::string mantissa = shortest.substr(0, shortest.find('e'));
    std::string text = *json::encode(v);
    std::string digits;  // the significant digits of the text, without sign, point or exponent
    for (char c : text.substr(0, text.find('e')))
      if (c >= '0' && c <= '9') digits += c;
    // Zeros at either end only place the point: 0.001 gives 0001 and then 1, and 100.0 gives 1000
    // and then 1. A zero value would lose its only digit here, so the list must not hold one.
    digits.erase(0, digits.find_first_not_of('0'));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string want;
    for (char c : mantissa)
      if (c >= '0' && c <= '9') want += c;
    while (want.size() > 1 && want.back() == '0') want.pop_back();
    // Only digits are compared, so a wrong exponent or sign would pass; the read-back loop in the
    // test above covers those.
    EXPECT_EQ(digits, want) << text << " for " << shortest;
  }
  EXPECT_EQ(json::encode(1.8976584019034457e-304), "1.8976584019034457e-304");
}

// One spelling of every number in the program: a document's dump is the writer's text, with the
// shortest digits of a double where the library's own dump gives one more.
TEST(JsonWriter, ADocumentDumpSpellsEveryNumberAsTheWriterDoes) {
  const double minimised = 3.645962191670964e-304;
  EXPECT_EQ(json::encode(minimised), "3.645962191670964e-304");
  // json::dump is a function of its own, apart from the document's dump member that the first
  // writer test compares with.
  EXPECT_EQ(json::dump(json::Json(minimised)), "3.645962191670964e-304");
  const json::Json document = json::Json::parse(
      R"({"a":[1,-2,18446744073709551615,2.5,3.645962191670964e-304,"t\u00e9\n",true,null,{}],)"
      R"("b":{"c":1e300,"d":[]}})");
  // The escaped é comes out as its two UTF-8 bytes and 1e300 gains a plus sign.
  // 18446744073709551615 is beyond int64_t, so its digits survive only if it is kept as unsigned.
  EXPECT_EQ(json::dump(document),
            "{\"a\":[1,-2,18446744073709551615,2.5,3.645962191670964e-304,\"t\xC3\xA9\\n\",true,"
            "null,{}],\"b\":{\"c\":1e+300,\"d\":[]}}");
  uint64_t bits = 0x2545F4914F6CDD1Dull;
  for (int i = 0; i < 20000; ++i) {
    bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    // Stops at the first difference, since one number is enough to show it and thousands may
    // follow.
    ASSERT_EQ(json::dump(json::Json(v)), json::encode(v)) << v;
  }
}

// Outside or stored text nested deeper than any reader takes is unreadable, not a crash.
TEST(JsonReader, TextsNestedTooDeepAreUnreadable) {
  // Wraps a 1 in the given number of levels: depth 2 with square brackets gives [[1]], and with
  // {"a": as the opening it gives {"a":{"a":1}}.
  auto nested = [](size_t depth, const char* open, const char* close) {
    std::string t;
    for (size_t i = 0; i < depth; ++i) t += open;
    t += "1";
    for (size_t i = 0; i < depth; ++i) t += close;
    return t;
  };
  // The limit is inclusive: exactly kMaxDepth levels are taken and one more is too deep, for
  // arrays and objects alike.
  EXPECT_FALSE(json::nestedDeeperThan(nested(json::kMaxDepth, "[", "]")));
  EXPECT_TRUE(json::nestedDeeperThan(nested(json::kMaxDepth + 1, "[", "]")));
  EXPECT_TRUE(json::nestedDeeperThan(nested(json::kMaxDepth + 1, "{\"a\":", "}")));
  // Brackets inside strings, escaped quotes included, are text.
  EXPECT_FALSE(json::nestedDeeperThan("[\"" + std::string(2000, '[') + "\\\"[[\"]"));
  std::string why;
  // Code that recursed once per level could exhaust the stack at 100000 levels. The exact reason
  // checked below shows that the depth limit refused the text.
  EXPECT_EQ(json::decode<std::vector<int>>(nested(100000, "[", "]"), &why), std::nullopt);
  EXPECT_EQ(why, "nested deeper than " + std::to_string(json::kMaxDepth) + " levels");
  EXPECT_EQ(json::decode<std::vector<int>>("[1,[2]]"), std::nullopt);  // still read by the rules
  EXPECT_EQ(json::decode<std::vector<int>>("[1,2]"), (std::vector<int>{1, 2}));
}

TEST(JsonWriter, StringsAreEscapedAndBrokenUtf8IsReplacedAsADocumentDumpDoes) {
  // The broken texts cover sequences cut off by the end or by another character, overlong forms, a
  // surrogate, a value above U+10FFFF and stray continuation bytes. Each may need a different
  // number of replacement characters.
  const std::string texts[] = {
      "",
      "plain",
      "quote \" and \\ backslash",
      "\b\f\n\r\t",
      "\x01\x1f\x7f",
      "Bürö ✓ 名前 🙂",
      "/slash/",
      "\xFF",
      "ab\xFF",
      "a\xC3",
      "\xC3(",
      "\xE2\x82",
      "\xE2\x82x",
      "\xED\xA0\x80",
      "\xF4\x90\x80\x80",
      "\xC0\xAF",
      "\xE0\x80\xAF",
      "\xF0\x9F\x99",
      "\x80\x80",
      "ok\xF8\x88\x80\x80\x80ok",
  };
  for (const std::string& s : texts) {
    SCOPED_TRACE(testing::PrintToString(s));
    std::optional<std::string> text = json::encode(s);
    ASSERT_TRUE(text);
    // The arguments ask for no indentation and unescaped non-ASCII text; the replace handler puts
    // U+FFFD for broken bytes, where the default one throws.
    EXPECT_EQ(*text, json::Json(s).dump(-1, ' ', false, json::Json::error_handler_t::replace));
    // Only success is checked, since a text with broken bytes doesn't read back as itself.
    EXPECT_TRUE(json::decode<std::string>(*text));
  }
}

TEST(JsonWriter, NestedValuesGetTheirSeparators) {
  std::string out;
  // The text is read from out after the last endObject with no finishing call, so it must be
  // complete by then.
  json::Writer w(out);
  w.beginObject();
  w.key("a");
  w.beginArray();
  // An empty array followed by a key: no comma may appear inside the brackets, yet one is due
  // before "b".
  w.endArray();
  w.key("b");
  w.beginArray();
  w.integer(int64_t{1});
  w.beginObject();
  w.endObject();
  w.null();
  w.boolean(false);
  w.endArray();
  // A key needs escaping as a string does, and the value after it takes a colon before it and no
  // comma.
  w.key("c\n");
  w.string("d");
  w.endObject();
  EXPECT_EQ(out, "{\"a\":[],\"b\":[1,{},null,false],\"c\\n\":\"d\"}");
  // The keys stand in alphabetical order, so a document that sorts its members still dumps the
  // same text.
  EXPECT_EQ(json::Json::parse(out).dump(), out);
}

}  // namespace
}  // namespace vemble
