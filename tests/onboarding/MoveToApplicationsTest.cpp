// Moving the program into the applications folder: the path rules and the move's decisions, and
// what a Linux launch does (nothing to move: no question, no output).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "onboarding/MoveToApplications.h"
#include "platform/Defaults.h"
#include "platform/sim/World.h"
#include "support/SimTest.h"

namespace vemble::test {
namespace {

using Location = MoveCore::Location;

const std::vector<std::string> kAppDirs = {"/Applications", "/Users/ann/Applications"};

struct LocationCase {
  const char* path;
  Location location;
};

TEST(MoveCore, WhereTheBundleRunsFrom) {
  const LocationCase cases[] = {
      {"/Applications/Vemble.app", Location::applications},
      {"/Applications//Vemble.app/", Location::applications},
      {"/Users/ann/Applications/Vemble.app", Location::applications},
      {"/Applications", Location::elsewhere},  // the folder itself is not inside it
      {"/ApplicationsX/Vemble.app", Location::elsewhere},
      {"/applications/Vemble.app", Location::elsewhere},  // case counts
      {"/private/var/folders/x1/AppTranslocation/ABC/d/Vemble.app", Location::translocated},
      {"/var/folders/x1/AppTranslocation/ABC/d/Vemble.app", Location::translocated},
      {"/private/var/folders/x1/ABC/d/Vemble.app", Location::elsewhere},
      {"/tmp/AppTranslocation/Vemble.app", Location::elsewhere},
      {"/Volumes/Vemble/Vemble.app", Location::volume},
      {"/Volumes//Vemble/Vemble.app", Location::volume},
      {"/Users/ann/Downloads/Vemble.app", Location::elsewhere},
  };
  for (const LocationCase& c : cases)
    EXPECT_EQ(MoveCore::location(c.path, kAppDirs), c.location) << c.path;
  // The translocation rule comes before the volume rule, whatever the folders.
  EXPECT_EQ(MoveCore::location("/var/folders/AppTranslocation/x.app", {"/var"}),
            Location::applications);
}

TEST(MoveCore, NormalisedPathsDestinationsAndNames) {
  EXPECT_EQ(MoveCore::normalized("//a///b//"), "/a/b");
  EXPECT_EQ(MoveCore::normalized("/"), "/");
  EXPECT_EQ(MoveCore::normalized("///"), "/");
  EXPECT_EQ(MoveCore::destination("/Volumes/Vemble/Vemble.app/", "/Applications"),
            "/Applications/Vemble.app");
  EXPECT_EQ(MoveCore::destination("/Users/ann/Downloads/Vemble 2.app", "/Applications//"),
            "/Applications/Vemble 2.app");
  EXPECT_EQ(MoveCore::name(Location::translocated), "translocated");
  EXPECT_EQ(MoveCore::name(Location::applications), "applications");
}

TEST(MoveCore, TheDiskImageAPathLiesOn) {
  const std::vector<std::string> mounts = {"/Volumes/A", "/Volumes/A/B", "/Volumes/C/"};
  EXPECT_EQ(MoveCore::diskImageMount("/Volumes/A/B/Vemble.app", mounts), "/Volumes/A/B");
  EXPECT_EQ(MoveCore::diskImageMount("/Volumes/A/Vemble.app", mounts), "/Volumes/A");
  EXPECT_EQ(MoveCore::diskImageMount("/Volumes/AB/Vemble.app", mounts), std::nullopt);
  EXPECT_EQ(MoveCore::diskImageMount("/Volumes/C//Vemble.app", mounts), "/Volumes/C");
  EXPECT_EQ(MoveCore::diskImageMount("/Volumes/A", mounts), std::nullopt);
  // On equal lengths the earlier mount wins.
  EXPECT_EQ(MoveCore::diskImageMount("/Volumes/D/x.app", {"/Volumes/D/", "/Volumes/D"}),
            "/Volumes/D");
}

TEST(MoveCore, TheOfferIsMadeOnlyOutsideTheFoldersAndUntilDeclined) {
  EXPECT_EQ(MoveCore::offer(Location::applications, false), MoveCore::Offer::none);
  EXPECT_EQ(MoveCore::offer(Location::elsewhere, true), MoveCore::Offer::none);
  for (Location l : {Location::translocated, Location::volume, Location::elsewhere})
    EXPECT_EQ(MoveCore::offer(l, false), MoveCore::Offer::ask) << MoveCore::name(l);
}

struct CopyCase {
  const char* name;
  MoveCore::Target target;
  MoveCore::Copy copy;
};

TEST(MoveCore, HowTheCopyIsMade) {
  using Copy = MoveCore::Copy;
  const std::string own = "com.vemble.app";
  const CopyCase cases[] = {
      {"writable, nothing there", {}, Copy::asUser},
      {"folder not writable", {.folderWritable = false}, Copy::asAdmin},
      {"our old copy, writable", {.exists = true, .bundleID = own}, Copy::asUser},
      {"our old copy, not writable",
       {.exists = true, .writable = false, .bundleID = own},
       Copy::asAdmin},
      // Another program of that file name is neither quit nor replaced.
      {"another app", {.exists = true, .bundleID = "com.apple.Safari"}, Copy::refuse},
      {"something without an id", {.exists = true}, Copy::refuse},
      {"another app, folder locked",
       {.folderWritable = false, .exists = true, .writable = false, .bundleID = "x.y"},
       Copy::refuse},
  };
  for (const CopyCase& c : cases) EXPECT_EQ(MoveCore::copy(c.target, own), c.copy) << c.name;
  EXPECT_EQ(MoveCore::refusal("Safari.app"),
            "Another app named \u201cSafari.app\u201d is already in Applications.");
}

TEST(MoveCore, WhatIsDiscardedAndEjectedAfterTheCopy) {
  const std::vector<std::string> mounts = {"/Volumes/Vemble"};
  // From a disk image: the image is ejected, the bundle on it stays.
  EXPECT_EQ(MoveCore::discard("/Volumes/Vemble/Vemble.app", Location::volume, mounts, {}),
            std::nullopt);
  EXPECT_EQ(MoveCore::ejectAfter("/Volumes/Vemble/Vemble.app", Location::volume, mounts),
            "/Volumes/Vemble");
  // From a plain external volume: the bundle goes, nothing is ejected.
  EXPECT_EQ(MoveCore::discard("/Volumes/Disk/Vemble.app", Location::volume, mounts, {}),
            "/Volumes/Disk/Vemble.app");
  EXPECT_EQ(MoveCore::ejectAfter("/Volumes/Disk/Vemble.app", Location::volume, mounts),
            std::nullopt);
  EXPECT_EQ(MoveCore::discard("/Users/ann/Downloads//Vemble.app", Location::elsewhere, mounts, {}),
            "/Users/ann/Downloads/Vemble.app");
  EXPECT_EQ(MoveCore::ejectAfter("/Volumes/Vemble/Vemble.app", Location::elsewhere, mounts),
            std::nullopt);
  // Translocated: the user's real copy, when the system names it.
  const std::string moved = "/private/var/folders/x/AppTranslocation/A/d/Vemble.app";
  EXPECT_EQ(MoveCore::discard(moved, Location::translocated, mounts,
                              std::string("/Users/ann/Downloads/Vemble.app")),
            "/Users/ann/Downloads/Vemble.app");
  EXPECT_EQ(MoveCore::discard(moved, Location::translocated, mounts, std::nullopt), std::nullopt);
  EXPECT_EQ(MoveCore::discard("/Applications/Vemble.app", Location::applications, mounts, {}),
            std::nullopt);
}

// On Linux the program is always in place: the launch goes on without a question, a log line or
// a stored answer.
class MoveOnLinuxTest : public SimTest {};

TEST_F(MoveOnLinuxTest, TheLaunchFindsTheProgramInPlaceAndShowsNothing) {
  world().journal().clear();
  EXPECT_FALSE(MoveToApplications::runIfNeeded());
  EXPECT_TRUE(world().journal().all().empty()) << world().journal().render();
  EXPECT_FALSE(plat::defaults().get("moveToApplicationsDeclined").has_value());
}

}  // namespace
}  // namespace vemble::test
