// Workspace identifiers stored by another program in lower case: every stored record reads them,
// and the next write spells them in upper case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "base/Json.h"
#include "base/Value.h"
#include "platform/sim/World.h"
#include "store/SettingsManager.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/SessionRecords.h"
#include "workspaces/WorkspaceFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

// One identifier in two spellings; the tests search written text for each of them.
const char* const kLowerWork = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
const char* const kUpperWork = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

class StoredUuidCaseTest : public test::WorkspaceTest {
 protected:
  // Stores the text as bytes, the form storedText() reads back, and not as a string value.
  void seedText(const std::string& key, const std::string& text) {
    world().defaults().seed(key, Bytes(text.begin(), text.end()));
  }
  std::string storedText(const std::string& key) {
    auto v = stored(key);
    const Bytes* b = v ? asBytes(*v) : nullptr;
    return b ? std::string(b->begin(), b->end()) : "<none>";
  }
};

TEST_F(StoredUuidCaseTest, ASessionRecordInLowerCaseReadsAndIsWrittenUpperCase) {
  const std::string lowerMain = "cccccccc-dddd-4eee-8fff-000000000000";
  const std::string upperMain = "CCCCCCCC-DDDD-4EEE-8FFF-000000000000";
  // The lower-case identifier stands in each place checked below: a workspace's id, activeID, a
  // key of lastActivated, a pending window and a value of displayCurrent. lastActivated is a flat
  // array in which each key is followed by its value, here 12.5.
  const std::string record =
      R"({"workspaces":[{"id":")" + lowerMain +
      R"(","name":"Main","bundleIDs":[],"windowIDs":[3],"colorIndex":-1},)"
      R"({"id":")" +
      std::string(kLowerWork) +
      R"(","name":"Work","bundleIDs":["com.a"],"windowIDs":[4],"colorIndex":2}],)"
      R"("activeID":")" +
      kLowerWork + R"(","mainID":")" + lowerMain + R"(","lastActivated":[")" + kLowerWork +
      R"(",12.5],"colorCounter":2,"bootTime":1789990000,"savedAt":800000000,)"
      R"("pending":[{"workspace":")" +
      kLowerWork +
      R"(","print":{"bundleID":"com.b","title":"","frame":[[0,0],[10,10]]}}],)"
      R"("displayCurrent":{"5A1D0001-0000-4000-8000-000000000001":")" +
      kLowerWork + R"("}})";
  std::optional<Session> s = json::decode<Session>(record);
  ASSERT_TRUE(s);
  // Parsed from the upper-case spelling, so the comparisons hold only if parsing takes both
  // spellings to the same value.
  const Uuid work = *Uuid::parse(kUpperWork);
  ASSERT_EQ(s->workspaces.size(), 2u);
  EXPECT_EQ(s->workspaces[1].id, work);
  EXPECT_EQ(s->activeID, work);
  EXPECT_EQ(s->mainID, *Uuid::parse(upperMain));
  EXPECT_EQ(s->lastActivated.at(work), 12.5);
  ASSERT_TRUE(s->pending);
  ASSERT_EQ(s->pending->size(), 1u);
  EXPECT_EQ((*s->pending)[0].workspace, work);
  ASSERT_TRUE(s->displayCurrent);
  EXPECT_EQ(s->displayCurrent->at("5A1D0001-0000-4000-8000-000000000001"), work);

  std::optional<std::string> written = json::encode(*s);
  ASSERT_TRUE(written);
  // Searching the whole text covers all the fields at once, since a single one left in lower case
  // would be found. The searches for upper case show that the identifiers were not simply lost.
  EXPECT_EQ(written->find(kLowerWork), std::string::npos) << *written;
  EXPECT_NE(written->find(kUpperWork), std::string::npos) << *written;
  EXPECT_EQ(written->find(lowerMain), std::string::npos) << *written;
  EXPECT_NE(written->find(upperMain), std::string::npos) << *written;
}

TEST_F(StoredUuidCaseTest, QuitRecordsInLowerCaseAreKeptAndWrittenBackUpperCase) {
  // Seeded before the first wm() call of the test, so that the manager finds the record when it
  // reads the store.
  seedText("appQuitWindowsV1",
           R"({"com.a":{"quitAt":800000000,"windows":[{"workspace":")" + std::string(kLowerWork) +
               R"(","print":{"bundleID":"com.a","title":"Inbox","frame":[[0,0],[10,10]]},)"
               R"("id":7}]}})");
  ASSERT_EQ(wm().quitRecords().size(), 1u);
  const QuitRecord& a = wm().quitRecords().at("com.a");
  ASSERT_EQ(a.windows.size(), 1u);
  EXPECT_EQ(a.windows[0].workspace, *Uuid::parse(kUpperWork));

  // The next write of the records keeps the earlier one, now in upper case.
  loaded();
  // Recording a quit of com.b writes the whole map again, com.a included. That record stays
  // although no workspace with its identifier was made here.
  wm().awaitReopen({{*wm().mainWorkspaceID(), {"com.b", "Notes", {0, 0, 20, 20}}, 9}}, "com.b");
  std::string text = storedText("appQuitWindowsV1");
  EXPECT_EQ(text.find(kLowerWork), std::string::npos) << text;
  auto records = json::decode<QuitRecords>(text);
  ASSERT_TRUE(records) << text;
  ASSERT_TRUE(records->contains("com.a")) << text;
  ASSERT_EQ(records->at("com.a").windows.size(), 1u);
  EXPECT_EQ(records->at("com.a").windows[0].workspace, *Uuid::parse(kUpperWork));
  EXPECT_NE(text.find(kUpperWork), std::string::npos) << text;
  EXPECT_TRUE(records->contains("com.b"));
}

TEST_F(StoredUuidCaseTest, HiddenHereAndAppRulesReadLowerCaseWorkspaces) {
  const Uuid work = wm().createWorkspace("Work").id;
  std::string lower = work.string();
  // Taking each character as unsigned char matters because std::tolower is undefined for negative
  // values other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // An identifier made up of digits alone would have no other spelling, and the test would then
  // prove nothing.
  ASSERT_NE(lower, work.string());
  // Both values are seeded before the test first asks the shared objects about them.
  world().defaults().seed("hiddenHereV1", Dict{{lower, Array{"com.x", "com.y"}}});
  world().defaults().seed("appWorkspaceRulesV1", Dict{{"com.r", lower}});
  EXPECT_TRUE(WindowVisibility::shared().isHiddenHere("com.x", work));
  EXPECT_EQ(SettingsManager::shared().appWorkspace("com.r"), work);
  // The next write of the hidden-here map spells the workspace in upper case.
  WindowVisibility::shared().forgetHiddenHere("com.y");
  EXPECT_EQ(stored("hiddenHereV1"), Value(Dict{{work.string(), Array{"com.x"}}}));
}

}  // namespace
}  // namespace vemble
