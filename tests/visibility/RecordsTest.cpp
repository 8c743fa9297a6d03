// The write-ahead record as the service keeps it: what persist stores, and the clean-ups that other
// subsystems call when windows and applications go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/Json.h"
#include "visibility/VisibilityFixture.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class RecordsTest : public test::VisibilityTest {
 protected:
  size_t recordWrites() { return effects("defaults", "set", "recoveryStateV2="); }
};

TEST_F(RecordsTest, PersistStoresParkedWindowsAndHiddenAppsAndRemovesAnEmptyRecord) {
  WindowVisibility& v = vis();
  v.persist();
  EXPECT_EQ(record(), std::nullopt);
  EXPECT_EQ(recordWrites(), 0u);

  v.hiddenApps[700] = "com.hidden";
  v.persist();
  ASSERT_TRUE(record());
  EXPECT_TRUE(record()->parked.empty());
  EXPECT_EQ(record()->hiddenApps, (std::vector<RecoveryRecord::HiddenApp>{{700, "com.hidden"}}));

  // Being unhidden still counts; a pid in both is stored once, as hidden.
  v.unhiding[700] = "com.other-name";
  v.unhiding[701] = "com.coming-back";
  v.parked[5] = {5, 702, "com.a", "Plain", {-1439, 874, 1440, 900}, std::nullopt};
  v.parked[6] = {6, 702, "com.a", "Palette", {1, 2, 3, 4}, true};
  v.persist();
  EXPECT_THAT(record()->hiddenApps,
              UnorderedElementsAre(RecoveryRecord::HiddenApp{700, "com.hidden"},
                                   RecoveryRecord::HiddenApp{701, "com.coming-back"}));
  EXPECT_THAT(record()->parked, UnorderedElementsAre(v.parked[5], v.parked[6]));
  json::Json text = storedJson(std::string(WindowVisibility::kRecoveryKey));
  for (const auto& w : text["parked"])
    EXPECT_EQ(w.contains("extra"), w["windowID"] == 6) << w.dump();

  v.parked.clear();
  v.hiddenApps.clear();
  v.unhiding.clear();
  v.persist();
  EXPECT_EQ(record(), std::nullopt);
}

TEST_F(RecordsTest, RecordsFollowTheirWindowsAndApplications) {
  WindowVisibility& v = vis();
  for (WindowID w : {5u, 6u, 7u}) v.parked[w] = {w, 900, "com.a", "T", {1, 2, 300, 400}, {}};
  v.parked[8] = {8, 901, "com.b", "U", {1, 2, 300, 400}, {}};
  v.hiddenApps[900] = "com.a";
  v.reparkTimes[8] = {1000};
  world().journal().clear();

  v.forgetApp(900);  // three windows go with one write
  EXPECT_EQ(recordWrites(), 1u);
  EXPECT_THAT(recordedWindows(), ElementsAre(8u));
  EXPECT_TRUE(recordedApps().empty());

  v.remapParked(7, 70);  // not parked: nothing written
  EXPECT_EQ(recordWrites(), 1u);
  v.remapParked(8, 80);
  EXPECT_THAT(recordedWindows(), ElementsAre(80u));
  EXPECT_EQ(v.parked.at(80).title, "U");

  v.forgetParked(81);  // not parked: nothing written
  EXPECT_EQ(recordWrites(), 2u);
  v.forgetParked(80);
  EXPECT_EQ(record(), std::nullopt);
}

TEST_F(RecordsTest, DroppingTheRecordsOfDeadAppsKeepsLiveHiddenOnes) {
  Launched live = app("com.example.live", {"Live"});
  desk().hide(live.pid);
  Launched gone = app("com.example.gone", {"Gone"});
  WindowVisibility& v = vis();
  v.parked[live.windows[0]] = {live.windows[0], live.pid, "com.example.live", "Live", {}, {}};
  v.parked[gone.windows[0]] = {gone.windows[0], gone.pid, "com.example.gone", "Gone", {}, {}};
  v.hiddenApps = {{live.pid, "com.example.live"}, {gone.pid, "com.example.gone"}};
  v.unhiding = {{gone.pid, "com.example.gone"}};
  desk().quit(gone.pid);
  advance(0);
  v.dropRecordsOfDeadApps();
  EXPECT_THAT(v.parked, ::testing::SizeIs(1));
  EXPECT_TRUE(v.isParked(live.windows[0]));
  EXPECT_TRUE(v.hiddenApps.contains(live.pid));
  EXPECT_FALSE(v.hiddenApps.contains(gone.pid));
  EXPECT_TRUE(v.unhiding.contains(gone.pid));  // left alone
  EXPECT_EQ(record(), std::nullopt);           // and nothing written
}

}  // namespace
}  // namespace vemble
