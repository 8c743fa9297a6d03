/*
 * Pins down how session and quit records are written as JSON text and read back. The tests share
 * one populated session: it is encoded and parsed into a JSON tree, one place in the tree is
 * changed through a path, and the tree is dumped and decoded again. Decoding is all or nothing, so
 * a bad value at any tested depth must give an empty optional instead of a partly filled record.
 * Every case begins from a fresh encoding, which ties a failure to the single change made in it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/Json.h"
#include "workspaces/SessionRecords.h"

namespace vemble {
namespace {

using json::Json;

const Uuid kMain = *Uuid::parse("11111111-2222-4333-8444-555555555555");
// Contains hexadecimal letters, unlike kMain, so the encoding test can tell upper-case output from
// lower-case.
const Uuid kWork = *Uuid::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");

// Sets every optional member of the session itself, while the lists mix both forms: workspace 0
// has no shortcut name and workspace 1 has one, pending window 0 has a number and pending window 1
// has none. The tests address these elements by index, so reordering or shortening a list changes
// what they check. The fractions used (.5, .25, .125) are exact in binary, which lets the round
// trip be compared with plain equality.
Session fullSession() {
  Session s;
  s.workspaces = {
      {kMain, "Main", {"com.a"}, {10, 11}, -1, std::nullopt, std::nullopt},
      {kWork, "Work", {}, {12}, 3, std::string("Focus"), std::string("Personal")},
  };
  s.activeID = kWork;
  s.mainID = kMain;
  s.lastActivated = {{kMain, 1000.5}, {kWork, 1200.25}};
  s.colorCounter = 4;
  s.bootTime = 1789990000;
  s.savedAt = {800000000.125};
  s.windows = std::vector<SavedWindow>{{10, {"com.a", "Inbox", {0, 25, 800, 600}}},
                                       {12, {"com.b", "", {-1440, 0, 1440.5, 900}}}};
  s.pending = std::vector<PendingWindow>{{kWork, {"com.c", "Notes", {5, 6, 7, 8}}, 44},
                                         {kMain, {"com.c", "", {1, 2, 3, 4}}, std::nullopt}};
  s.pendingUntil = Date{800000180.0};
  // The last number is above 2147483647, the signed 32-bit maximum, but within the unsigned range,
  // so a signed conversion on the way would show up.
  s.focusOrder = std::vector<WindowID>{12, 10, 4000000000u};
  s.loginSession = "5E1D6A4C-7B1F-4F0E-9C2B-3A8D2E6F1B00";
  s.displayCurrent = std::map<std::string, Uuid>{{"5A1D0001-0000-4000-8000-000000000001", kWork}};
  return s;
}

// Goes through the encoder's real text, so the tests inspect what would be stored. The encoding
// must succeed, because the result is dereferenced unchecked.
Json encoded(const Session& s) {
  return Json::parse(*json::encode(s));
}

// Returns an empty optional when the record is rejected, which is what the failure tests compare
// with std::nullopt.
std::optional<Session> decoded(const Json& j) {
  return json::decode<Session>(j.dump());
}

// One step into a JSON value: a member name or an element index.
using Step = std::variant<std::string, size_t>;

// Follows the steps from the root and returns a reference into j, so callers can assign through
// it; an empty path gives j itself. Indexing by an absent name adds that member, so a mistyped
// path creates an unknown member that decoding ignores.
Json& at(Json& j, const std::vector<Step>& path) {
  Json* cur = &j;
  for (const Step& s : path)
    cur = std::holds_alternative<std::string>(s) ? &(*cur)[std::get<std::string>(s)]
                                                 : &(*cur)[std::get<size_t>(s)];
  return *cur;
}

// Removes the member at the end of the path.
void erase(Json& j, std::vector<Step> path) {
  // The path must not be empty and must end in a name: an index as the last step makes std::get
  // throw. For a single step such as "activeID" the remaining path is empty and the member is
  // removed from the root.
  Step last = path.back();
  path.pop_back();
  at(j, path).erase(std::get<std::string>(last));
}

// Labels a failing case: "workspaces", 1, "id" becomes ".workspaces[1].id".
std::string render(const std::vector<Step>& path) {
  std::string out;
  for (const Step& s : path)
    out += std::holds_alternative<std::string>(s) ? "." + std::get<std::string>(s)
                                                  : "[" + std::to_string(std::get<size_t>(s)) + "]";
  return out;
}

TEST(SessionRecordsTest, AFullSessionRoundTrips) {
  Session s = fullSession();
  std::optional<Session> back = decoded(encoded(s));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
  // Comparing the texts as well shows that a second encoding is identical, including member order
  // and number format.
  EXPECT_EQ(*json::encode(*back), *json::encode(s));
}

TEST(SessionRecordsTest, TheEncodingFollowsTheStoredConventions) {
  Json j = encoded(fullSession());
  EXPECT_EQ(j["activeID"], "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
  EXPECT_EQ(j["workspaces"][1]["shortcutName"], "Focus");
  EXPECT_FALSE(j["workspaces"][0].contains("shortcutName"));
  EXPECT_EQ(j["workspaces"][0]["colorIndex"], -1);
  EXPECT_EQ(j["windows"][1]["print"]["frame"], Json::parse("[[-1440,0],[1440.5,900]]"));
  // Compares text, unlike the frame check above it, where 0 and 0.0 count as equal. This fixes the
  // member order and the decimal form of coordinates: {0, 25, 800, 600} is written as the origin
  // pair, then the size pair.
  EXPECT_EQ(j["windows"][0]["print"].dump(),
            R"({"bundleID":"com.a","title":"Inbox","frame":[[0.0,25.0],[800.0,600.0]]})");
  // Alternating key and value.
  EXPECT_EQ(j["lastActivated"], Json::parse(R"(["11111111-2222-4333-8444-555555555555",1000.5,)"
                                            R"("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE",1200.25])"));
  EXPECT_EQ(j["savedAt"], 800000000.125);
  EXPECT_FALSE(j["pending"][1].contains("id"));
  EXPECT_EQ(j["focusOrder"][2], 4000000000u);
  EXPECT_EQ(j["displayCurrent"]["5A1D0001-0000-4000-8000-000000000001"],
            "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
}

TEST(SessionRecordsTest, OptionalMembersAreLeftOutAndReadBackAbsent) {
  Session s = fullSession();
  s.windows.reset();
  s.pending.reset();
  s.pendingUntil.reset();
  s.focusOrder.reset();
  s.loginSession.reset();
  s.displayCurrent.reset();
  Json j = encoded(s);
  for (const char* key :
       {"windows", "pending", "pendingUntil", "focusOrder", "loginSession", "displayCurrent"})
    EXPECT_FALSE(j.contains(key)) << key;
  std::optional<Session> back = decoded(j);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);

  // null reads as absent too.
  Json nulls = encoded(fullSession());
  for (const char* key :
       {"windows", "pending", "pendingUntil", "focusOrder", "loginSession", "displayCurrent"})
    nulls[key] = nullptr;
  nulls["workspaces"][1]["shortcutName"] = nullptr;
  back = decoded(nulls);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->windows, std::nullopt);
  // Stops the test here if the list is short, since the next check indexes element 1.
  ASSERT_EQ(back->workspaces.size(), 2u);
  EXPECT_EQ(back->workspaces[1].shortcutName, std::nullopt);
}

// The two members are optional independently of each other: a waiting list without a deadline is a
// valid record.
TEST(SessionRecordsTest, PendingWithoutItsDeadlineStillDecodes) {
  Json j = encoded(fullSession());
  j.erase("pendingUntil");
  std::optional<Session> back = decoded(j);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->pending);
  EXPECT_EQ(back->pending->size(), 2u);
  EXPECT_EQ(back->pendingUntil, std::nullopt);
}

// Adds a member at three depths (session, workspace, window print); equality with the untouched
// session shows that nothing else was disturbed.
TEST(SessionRecordsTest, UnknownMembersAreIgnored) {
  Json j = encoded(fullSession());
  j["futureField"] = Json::array({1, 2});
  j["workspaces"][0]["emoji"] = "x";
  j["windows"][0]["print"]["alpha"] = 1;
  std::optional<Session> back = decoded(j);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, fullSession());
}

TEST(SessionRecordsTest, AMissingRequiredMemberFailsTheWholeRecord) {
  // Names the members that must be present. The optional ones, such as shortcutName or the id of a
  // pending window, are deliberately not here, as their absence is valid.
  const std::vector<std::vector<Step>> required = {
      {"workspaces"},
      {"activeID"},
      {"mainID"},
      {"lastActivated"},
      {"colorCounter"},
      {"bootTime"},
      {"savedAt"},
      {"workspaces", size_t{1}, "id"},
      {"workspaces", size_t{1}, "name"},
      {"workspaces", size_t{1}, "bundleIDs"},
      {"workspaces", size_t{1}, "windowIDs"},
      {"workspaces", size_t{1}, "colorIndex"},
      {"windows", size_t{1}, "id"},
      {"windows", size_t{1}, "print"},
      {"windows", size_t{0}, "print", "bundleID"},
      {"windows", size_t{0}, "print", "title"},
      {"windows", size_t{0}, "print", "frame"},
      {"pending", size_t{0}, "workspace"},
      {"pending", size_t{0}, "print"},
  };
  for (const auto& path : required) {
    Json j = encoded(fullSession());
    erase(j, path);
    EXPECT_EQ(decoded(j), std::nullopt) << render(path);
  }
}

TEST(SessionRecordsTest, AMemberOfTheWrongKindFailsTheWholeRecord) {
  struct Case {
    std::vector<Step> path;
    Json value;
  };
  // Several values sit just outside what is accepted: -1 and 4294967296 lie on either side of the
  // unsigned 32-bit range, and 4.5 is a number but not an integer. lastActivated and
  // displayCurrent each get the other's container, since the first is stored as an array and the
  // second as an object. A null title fails because only optional members may be null.
  const std::vector<Case> cases = {
      {{"workspaces"}, Json::object()},
      {{"activeID"}, 7},
      {{"lastActivated"}, Json::object()},
      {{"colorCounter"}, "4"},
      {{"colorCounter"}, 4.5},
      {{"bootTime"}, true},
      {{"savedAt"}, "2026-01-01"},
      {{"windows"}, Json::object()},
      {{"pendingUntil"}, "soon"},
      {{"focusOrder"}, Json::array({1, "2"})},
      {{"focusOrder", size_t{0}}, -1},
      {{"focusOrder", size_t{0}}, 4294967296},
      {{"loginSession"}, 5},
      {{"displayCurrent"}, Json::array()},
      {{"workspaces", size_t{0}, "name"}, Json::array()},
      {{"workspaces", size_t{0}, "bundleIDs"}, Json::array({"com.a", 1})},
      {{"workspaces", size_t{0}, "windowIDs", size_t{0}}, -10},
      {{"workspaces", size_t{0}, "windowIDs", size_t{0}}, 1.5},
      {{"workspaces", size_t{0}, "colorIndex"}, "grey"},
      {{"workspaces", size_t{1}, "shortcutName"}, false},
      {{"workspaces", size_t{1}, "safariProfile"}, 3},
      {{"windows", size_t{0}, "id"}, "10"},
      {{"windows", size_t{0}, "print", "title"}, nullptr},
      {{"windows", size_t{0}, "print", "bundleID"}, 1},
      {{"pending", size_t{0}, "id"}, -1},
      {{"lastActivated", size_t{1}}, "1000"},
  };
  for (const Case& c : cases) {
    Json j = encoded(fullSession());
    at(j, c.path) = c.value;
    EXPECT_EQ(decoded(j), std::nullopt) << render(c.path) << " = " << c.value.dump();
  }
}

TEST(SessionRecordsTest, AFrameMustBeTwoPairsOfNumbers) {
  const char* frames[] = {
      "[[0,0],[1]]",         "[[0,0,0],[1,1]]",   "[0,0,1,1]",
      "[[0,0],[1,1],[2,2]]", "[[\"0\",0],[1,1]]", "[[0,0]]",
      "{\"x\":0}",           "[[0,null],[1,1]]",  "[]",
  };
  for (const char* frame : frames) {
    Json j = encoded(fullSession());
    j["windows"][0]["print"]["frame"] = Json::parse(frame);
    EXPECT_EQ(decoded(j), std::nullopt) << frame;
    // Repeats the check on a pending window, so both places that hold a print must enforce the
    // frame's shape.
    Json p = encoded(fullSession());
    p["pending"][1]["print"]["frame"] = Json::parse(frame);
    EXPECT_EQ(decoded(p), std::nullopt) << "pending " << frame;
  }
}

TEST(SessionRecordsTest, AUuidIsReadInEitherCaseAndWrittenUpperCase) {
  // Index 2 of lastActivated is its second key, because keys take the even positions. In
  // displayCurrent the UUID under test is the value, not the display's key.
  const std::vector<std::vector<Step>> uuidPaths = {
      {"activeID"},
      {"mainID"},
      {"workspaces", size_t{0}, "id"},
      {"lastActivated", size_t{2}},
      {"pending", size_t{0}, "workspace"},
      {"displayCurrent", "5A1D0001-0000-4000-8000-000000000001"},
  };
  // Another spelling of the same UUID reads as the canonical one, which is what is written back.
  const char* canonical = "CCCCCCCC-DDDD-4EEE-8FFF-000000000000";
  for (const auto& path : uuidPaths)
    for (const char* text : {"cccccccc-dddd-4eee-8fff-000000000000",     // lower case
                             "CCCCCCCC-DDDD-4EEE-8fFF-000000000000"}) {  // one lower-case digit
      // The replacement UUID matches no workspace in the list, yet the record must decode: reading
      // checks the form of an ID, not whether it refers to anything.
      Json expected = encoded(fullSession());
      at(expected, path) = canonical;
      Json j = encoded(fullSession());
      at(j, path) = text;
      std::optional<Session> back = decoded(j);
      ASSERT_TRUE(back) << render(path) << " = \"" << text << "\"";
      EXPECT_EQ(back, decoded(expected)) << render(path);
      EXPECT_EQ(encoded(*back), expected) << render(path);
    }
  const char* broken[] = {
      "AAAAAAAABBBB4CCC8DDDEEEEEEEEEEEE",        // no hyphens
      "{AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE}",  // braces
      "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEE",     // short
      "GAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE",    // not hexadecimal
      "",
  };
  for (const auto& path : uuidPaths)
    for (const char* text : broken) {
      Json j = encoded(fullSession());
      at(j, path) = text;
      EXPECT_EQ(decoded(j), std::nullopt) << render(path) << " = \"" << text << "\"";
    }
}

TEST(SessionRecordsTest, LastActivatedAlternatesKeysAndValues) {
  Json j = encoded(fullSession());
  // An empty array is a valid empty map, not a failure.
  j["lastActivated"] = Json::array();
  std::optional<Session> back = decoded(j);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->lastActivated.empty());

  // After one complete pair, "x" is left as a key without a value, and it is not a UUID either.
  // The next case isolates the missing value by using a valid key alone.
  j["lastActivated"] = Json::parse(R"(["11111111-2222-4333-8444-555555555555", 1, "x"])");
  EXPECT_EQ(decoded(j), std::nullopt);
  j["lastActivated"] = Json::parse(R"(["11111111-2222-4333-8444-555555555555"])");
  EXPECT_EQ(decoded(j), std::nullopt);
}

TEST(SessionRecordsTest, QuitRecordsRoundTripAndFailWhole) {
  QuitRecords records = {
      {"com.a", {Date{800000000.5}, {{kWork, {"com.a", "Inbox", {0, 0, 10, 10}}, 7}}}},
      {"com.b", {Date{800000100.0}, {}}},
  };
  std::optional<std::string> text = json::encode(records);
  ASSERT_TRUE(text);
  EXPECT_EQ(json::decode<QuitRecords>(*text), records);

  // No records at all decodes to an empty map, which stays distinct from the empty optional of a
  // failure.
  EXPECT_EQ(json::decode<QuitRecords>("{}"), QuitRecords{});
  struct Bad {
    const char* what;
    std::function<void(Json&)> mutate;
  };
  // Each entry damages one application's record and leaves the other intact, so the expected
  // failure shows that one bad record rejects the whole map.
  const Bad bad[] = {
      {"a record without quitAt", [](Json& j) { j["com.b"].erase("quitAt"); }},
      {"a record without windows", [](Json& j) { j["com.a"].erase("windows"); }},
      {"a window without its workspace",
       [](Json& j) { j["com.a"]["windows"][0].erase("workspace"); }},
      {"a negative window number", [](Json& j) { j["com.a"]["windows"][0]["id"] = -1; }},
      {"a workspace that is not a UUID",
       [](Json& j) {
         j["com.a"]["windows"][0]["workspace"] = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeeg";
       }},
      {"a record that is not an object", [](Json& j) { j["com.b"] = 3; }},
      {"quitAt as text", [](Json& j) { j["com.b"]["quitAt"] = "yesterday"; }},
  };
  for (const Bad& b : bad) {
    Json j = Json::parse(*text);
    b.mutate(j);
    EXPECT_EQ(json::decode<QuitRecords>(j.dump()), std::nullopt) << b.what;
  }
  // A lower-case workspace reads as the same workspace and is written back in upper case.
  Json lower = Json::parse(*text);
  lower["com.a"]["windows"][0]["workspace"] = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
  EXPECT_EQ(json::decode<QuitRecords>(lower.dump()), records);
  // A window without its number decodes with the number absent.
  Json j = Json::parse(*text);
  // Absent is accepted where -1 was rejected above: the number is optional, but must be valid when
  // given.
  j["com.a"]["windows"][0].erase("id");
  auto back = json::decode<QuitRecords>(j.dump());
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->contains("com.a"));
  ASSERT_EQ(back->at("com.a").windows.size(), 1u);
  EXPECT_EQ(back->at("com.a").windows[0].id, std::nullopt);
}

}  // namespace
}  // namespace vemble
