// Closing a window whose close button is disabled: what the answer and the posted keys are when
// the window server refuses a key post.

#include <gtest/gtest.h>

#include <string>

#include "tracking/TrackingFixture.h"
#include "windows/WindowHelpers.h"

namespace vemble {
namespace {

class CloseKeyPostTest : public test::TrackingTest {};

TEST_F(CloseKeyPostTest, AFailedKeyPostIsAFailedCloseAndAFailedKeyDownSendsNoKeyUp) {
  struct Case {
    const char* name;
    bool downFails, upFails;
    bool answer;
    size_t ups;  // key-up posts asked for
    bool closed;
  };
  const Case cases[] = {
      {"both posted", false, false, true, 1, true},
      {"the key-down fails", true, false, false, 0, false},
      {"the key-up fails", false, true, false, 1, false},
      {"both would fail", true, true, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pid app =
        launch(std::string("com.example.") + (c.downFails ? "d" : "k") + (c.upFails ? "u" : "p"));
    WindowID stuck = open(app, "Stuck");
    desk().setCloseButton(stuck, true, false);
    desk().setKeyPostFails([&c](bool down) { return down ? c.downFails : c.upFails; });
    std::string to = "pid=" + std::to_string(app) + " key=13 flags=0x100000";

    EXPECT_EQ(axClose(elementOf(app, stuck)), c.answer);
    EXPECT_EQ(count("ws", "postKey", to + " down"), 1u);
    EXPECT_EQ(count("ws", "postKey", to + " up"), c.ups);
    desk().setKeyPostFails(nullptr);
    advance(0.1);
    EXPECT_EQ(desk().window(stuck) == nullptr, c.closed);
  }
}

}  // namespace
}  // namespace vemble
