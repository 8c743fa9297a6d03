// A workspace's colour index is a 64-bit integer, as stored: values beyond 32 bits read, draw
// and are written back unchanged, and are never taken for a palette index.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/Json.h"
#include "workspaces/SessionRecords.h"
#include "workspaces/Workspace.h"
#include "workspaces/WorkspaceFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

constexpr int64_t kBeyond32 = (int64_t{1} << 40) + 3;  // palette index 3 modulo 8

std::string workspaceWithColor(int64_t index) {
  return R"({"id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","name":"Work","bundleIDs":[],)"
         R"("windowIDs":[],"colorIndex":)" +
         std::to_string(index) + "}";
}

TEST(ColorIndexRangeTest, IndexesBeyond32BitsRoundTripAndDrawByTheirPaletteIndex) {
  struct Case {
    int64_t index;
    SystemColor drawn;
  } cases[] = {
      {kBeyond32, SystemColor::purple},    {int64_t{1} << 32, SystemColor::blue},
      {INT64_MAX, SystemColor::indigo},    {-(int64_t{1} << 40), WorkspacePalette::main},
      {INT64_MIN, WorkspacePalette::main},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::optional<Workspace> w = json::decode<Workspace>(workspaceWithColor(c.index));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->colorIndex, c.index);
    EXPECT_EQ(json::encode(*w), workspaceWithColor(c.index));
    EXPECT_EQ(WorkspacePalette::color(w->colorIndex), c.drawn);
  }
  // Beyond 64 bits the record does not decode.
  EXPECT_FALSE(json::decode<Workspace>(R"({"id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE",)"
                                       R"("name":"W","bundleIDs":[],"windowIDs":[],)"
                                       R"("colorIndex":9223372036854775808})"));
}

class ColorIndexSetTest : public test::WorkspaceTest {};

TEST_F(ColorIndexSetTest, AnIndexBeyond32BitsIsRefusedNotCutToAPaletteIndex) {
  loaded();
  Workspace w = wm().createWorkspace("W");
  ASSERT_EQ(w.colorIndex, 0);
  for (int64_t refused : {kBeyond32, int64_t{1} << 32, -(int64_t{1} << 32) + 5})
    wm().setColor(w.id, refused);
  ASSERT_EQ(wm().workspaces().size(), 2u);
  EXPECT_EQ(wm().workspaces()[1].colorIndex, 0);
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);  // the creation only
  wm().setColor(w.id, 3);
  ASSERT_EQ(wm().workspaces().size(), 2u);
  EXPECT_EQ(wm().workspaces()[1].colorIndex, 3);
}

}  // namespace
}  // namespace vemble
