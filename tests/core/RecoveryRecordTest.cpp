// The stored form of the write-ahead record.
#include "visibility/core/RecoveryRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemble {
namespace {

std::vector<uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(RecoveryRecordTest, WritesTheFieldsAsStoredAndReadsThemBack) {
  RecoveryRecord::State s;
  s.parked.push_back({7, 501, "com.a", "Inbox", {-1439, 874, 1440, 900}, std::nullopt});
  s.parked.push_back({8, 501, "com.a", "Palette", {1, 2, 3, 4}, true});
  s.hiddenApps.push_back({502, "com.b"});
  auto text = RecoveryRecord::encode(s);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"parked":[{"windowID":7,"pid":501,"bundleID":"com.a","title":"Inbox",)"
            R"("frame":[[-1439.0,874.0],[1440.0,900.0]]},{"windowID":8,"pid":501,)"
            R"("bundleID":"com.a","title":"Palette","frame":[[1.0,2.0],[3.0,4.0]],"extra":true}],)"
            R"("hiddenApps":[{"pid":502,"bundleID":"com.b"}]})");
  EXPECT_EQ(RecoveryRecord::decode(bytes(*text)), s);
  EXPECT_EQ(RecoveryRecord::decode(bytes(R"({"parked":[],"hiddenApps":[]})")),
            RecoveryRecord::State{});
}

TEST(RecoveryRecordTest, DecodingIsAllOrNothing) {
  const char* bad[] = {
      "not json",
      R"({"parked":[]})",
      R"({"hiddenApps":[]})",
      R"({"parked":[{"windowID":7,"pid":1,"bundleID":"a","title":"t"}],"hiddenApps":[]})",
      // One document over two lines.
      (R"({"parked":[{"windowID":-7,"pid":1,"bundleID":"a","title":"t","frame":[[0,0],[1,1]]}],)"
       R"("hiddenApps":[]})"),
      R"({"parked":[],"hiddenApps":[{"pid":1}]})",
      R"({"parked":[],"hiddenApps":[{"pid":1,"bundleID":"a"},{"pid":"2","bundleID":"b"}]})",
  };
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(RecoveryRecord::decode(bytes(text), &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
}  // namespace vemble
