// First-run milestones over the real HTTP client against a local server: the post itself, and
// the quit's wait, which a stalling server holds no longer than its cap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

#include "base/Json.h"
#include "base/Value.h"
#include "host/HostTestSupport.h"
#include "onboarding/FirstRun.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/host/HostPlatform.h"
#include "support/LocalHttpServer.h"

namespace vemble {
namespace {

using test::ScopedEnv;

// Member order matters. The folder and both variables come before the platform, which the
// constructor's body creates, so it starts with HOME and XDG_CONFIG_HOME already pointing into the
// folder. Destruction runs backwards: platform, server, variables, folder.
class MilestonesHostTest : public test::WithQtApp, public ::testing::Test {
 protected:
  MilestonesHostTest() {
    platform_.emplace(std::vector<std::string>{});
    previous_ = plat::installed() ? &plat::get() : nullptr;
    plat::install(&platform_->platform());
    plat::defaults().set(FirstRun::kServerKey, Value(server_.base() + "/api"));
    FirstRun::decideAtLaunch();
  }
  // The services are cleared while their platform is still installed. The previous one is put back
  // before `platform_` is destroyed, so the installed pointer never outlives its object.
  ~MilestonesHostTest() override {
    platform_->platform().services->clear();
    plat::install(previous_);
    ::signal(SIGPIPE, pipeBefore_);
  }
  std::vector<std::string> sent() {
    return readWith(asStringArray, plat::defaults().get(FirstRun::kSentKey))
        .value_or(std::vector<std::string>{});
  }

  test::TempDir dir_;
  ScopedEnv home_{"HOME", dir_ / "home"};
  ScopedEnv config_{"XDG_CONFIG_HOME", dir_ / "config"};
  using Handler = void (*)(int);
  // signal() can't just ask for the handler, so this sets the default and puts the old one
  // straight back. It runs before the server and platform exist, so the destructor restores what
  // the test process had.
  Handler pipeBefore_ = [] {
    Handler h = ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGPIPE, h);
    return h;
  }();
  test::LocalHttpServer server_;
  std::optional<plat::host::HostPlatform> platform_;
  plat::Platform* previous_ = nullptr;
};

TEST_F(MilestonesHostTest, AWaitingMilestoneIsPostedAndStoredWhenTheServerAccepts) {
  server_.answer(204);
  FirstRun::reach("tour:quit", true);
  // Checked with no wait in between: with `true`, reach returns only once the exchange is over.
  ASSERT_EQ(server_.requests().size(), 1u);
  const auto& r = server_.requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/api/v1/progress");
  EXPECT_EQ(r.headers.at("content-type"), "application/json");
  auto body = json::Json::parse(r.body);
  EXPECT_EQ(body["step"], "tour:quit");
  EXPECT_EQ(body["day"], 0);
  // Pins the number of fields, so one more in the body fails here although just two are compared
  // by value.
  EXPECT_EQ(body.size(), 4u);
  EXPECT_THAT(sent(), ::testing::ElementsAre("tour:quit"));
}

TEST_F(MilestonesHostTest, TheQuitGoesOnAfterTwoSecondsWhenTheServerStalls) {
  server_.answer(std::nullopt);
  const double t0 = plat::clock().media();
  FirstRun::reach("tour:quit", true);
  const double waited = plat::clock().media() - t0;
  // Held for the cap, and not for the exchange's own 10 s limit.
  EXPECT_GE(waited, FirstRun::kWaitCap - 0.05);
  // With the 10 s limit this bound is 8 s: room for a slow machine, yet waiting out the exchange
  // itself would still fail.
  EXPECT_LT(waited, FirstRun::kTimeout - 2);
  EXPECT_EQ(server_.requests().size(), 1u) << "the request reached the server";
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace vemble
