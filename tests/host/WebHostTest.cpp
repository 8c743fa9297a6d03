// The feedback upload and the update check over the real HTTP client, against a local server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

#include "base/Json.h"
#include "host/HostTestSupport.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/Web.h"
#include "platform/host/HostPlatform.h"
#include "services/FeedbackModel.h"
#include "services/Updates.h"
#include "support/LocalHttpServer.h"

namespace vemble {
namespace {

using Stage = FeedbackModel::Stage;
using Kind = Updates::CheckStatus::Kind;
using test::ScopedEnv;

// A found update is offered in a modal alert; here nobody is there to answer it, so it is
// dismissed at once instead of holding the test.
struct DismissedAlerts final : plat::Alerts {
  std::vector<std::string> shown;
  plat::AlertResult runModal(const plat::AlertSpec& spec) override {
    shown.push_back(spec.message);
    return {};
  }
};

class WebHostTest : public test::WithQtApp, public ::testing::Test {
 protected:
  WebHostTest() {
    platform_.emplace(std::vector<std::string>{});
    platform_->platform().alerts = &alerts_;
    previous_ = plat::installed() ? &plat::get() : nullptr;
    plat::install(&platform_->platform());
    plat::defaults().set(FeedbackModel::kServerKey, Value(server_.base() + "/api"));
  }
  ~WebHostTest() override {
    platform_->platform().services->clear();
    plat::install(previous_);
    // Qt's sockets ignore SIGPIPE for the whole process; the other tests here expect the
    // disposition the program starts with.
    ::signal(SIGPIPE, pipeBefore_);
  }
  // Network replies arrive as Qt events between the loop's own entries: look after every short
  // turn of the loop.
  void runUntil(const std::function<bool()>& done, double seconds = 10) {
    double until = plat::clock().media() + seconds;
    while (!done() && plat::clock().media() < until) plat::mainLoop().runFor(0.01);
    ASSERT_TRUE(done());
  }
  // Sends "Hello" from `email` and waits until the upload has ended.
  void sendAndWait(FeedbackModel& model, std::string email = "") {
    model.setMessage("  Hello\n");
    model.setEmail(std::move(email));
    model.send();
    runUntil([&] { return model.phase().stage != Stage::sending; });
  }

  DismissedAlerts alerts_;
  test::TempDir dir_;
  ScopedEnv home_{"HOME", dir_ / "home"};
  ScopedEnv config_{"XDG_CONFIG_HOME", dir_ / "config"};
  using Handler = void (*)(int);
  Handler pipeBefore_ = [] {
    Handler h = ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGPIPE, h);
    return h;
  }();
  test::LocalHttpServer server_;
  std::optional<plat::host::HostPlatform> platform_;
  plat::Platform* previous_ = nullptr;
};

TEST_F(WebHostTest, TheFeedbackPostAndAnAcceptedReply) {
  server_.answer(200, R"({"message":"<b>Thanks</b>"})");
  FeedbackModel model;
  sendAndWait(model, " me@example.org ");
  ASSERT_EQ(server_.requests().size(), 1u);
  const auto& r = server_.requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/api/v1/feedback");
  EXPECT_EQ(r.headers.at("content-type"), "application/json");
  auto body = json::Json::parse(r.body);
  EXPECT_EQ(body["message"], "Hello");
  EXPECT_EQ(body["email"], "me@example.org");
  EXPECT_TRUE(body["app"].is_string());
  EXPECT_TRUE(body["macos"].is_string());
  EXPECT_EQ(model.phase().stage, Stage::sent);
  EXPECT_EQ(readWith(asString, plat::defaults().get("feedbackEmail")), "me@example.org");
}

TEST_F(WebHostTest, AFailedReplyShowsTheServersMessageAsItCame) {
  server_.answer(422, R"({"message":"Too long <i>by far</i> & more"})");
  FeedbackModel model;
  sendAndWait(model);
  EXPECT_EQ(model.phase(), (FeedbackModel::Phase{Stage::failed, "Too long <i>by far</i> & more"}));
  server_.answer(500, "");
  model.send();
  runUntil([&] { return model.phase().stage != Stage::sending; });
  EXPECT_EQ(model.phase().reason, FeedbackModel::kGenericFailure);
  EXPECT_EQ(model.message(), "  Hello\n");
}

TEST_F(WebHostTest, ARefusedConnectionFailsPlainly) {
  plat::defaults().set(FeedbackModel::kServerKey, Value(test::LocalHttpServer::refusingBase()));
  FeedbackModel model;
  sendAndWait(model);
  EXPECT_EQ(model.phase(),
            (FeedbackModel::Phase{Stage::failed, std::string(FeedbackModel::kGenericFailure)}));
}

// The model's own limit is 20 s; the client's limit is checked here with a short one.
TEST_F(WebHostTest, AServerThatNeverAnswersEndsAtTheLimit) {
  server_.answer(std::nullopt);
  std::optional<plat::HttpReply> reply;
  plat::http().send(
      {.method = "POST", .url = server_.base() + "/x", .body = "{}", .timeoutSeconds = 0.3},
      [&](plat::HttpReply r) { reply = r; });
  runUntil([&] { return reply.has_value(); });
  EXPECT_EQ(reply->status, 0);
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(WebHostTest, OnlyWebAddressesAreRequested) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "not a url"}) {
    std::optional<plat::HttpReply> reply;
    plat::http().send({.url = url}, [&](plat::HttpReply r) { reply = r; });
    runUntil([&] { return reply.has_value(); });
    EXPECT_EQ(reply->status, 0) << url;
  }
}

// The update check against a local feed; "{v}" stands for the running version.
struct FeedCase {
  const char* name;
  std::optional<int> status;  // none: refused
  std::string body;
  Updates::CheckStatus expected;
  std::optional<std::string> pending;
};
class UpdateFeedHostTest : public WebHostTest, public ::testing::WithParamInterface<FeedCase> {};

std::string withVersion(std::string text) {
  std::string version = plat::apps().self().shortVersion();
  for (size_t at; (at = text.find("{v}")) != std::string::npos;) text.replace(at, 3, version);
  return text;
}

TEST_P(UpdateFeedHostTest, TheCheckReportsItsOutcome) {
  const FeedCase& c = GetParam();
  std::string base = c.status ? server_.base() : test::LocalHttpServer::refusingBase();
  if (c.status) server_.answer(*c.status, withVersion(c.body));
  plat::defaults().set("updateFeedURL", Value(base + "/feed.json"));
  plat::defaults().set("checkInID", Value("0f8fad5b-d9cb-469f-a165-70867728950e"));
  Updates& updates = Updates::shared();
  updates.start();
  updates.checkNow(false);
  // A found update is offered at once (the status goes back to idle while the offer is made).
  Updates::CheckStatus expected{c.expected.kind, withVersion(c.expected.text)};
  runUntil([&] { return updates.status() == expected && updates.pendingVersion() == c.pending; });
  if (c.status) {
    ASSERT_GE(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].target,
              "/feed.json?used=0&id=0f8fad5b-d9cb-469f-a165-70867728950e");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, UpdateFeedHostTest,
    ::testing::Values(
        FeedCase{"Newer", 200, R"({"version":"99999.1"})", {Kind::idle, ""}, "99999.1"},
        FeedCase{"Same",
                 200,
                 R"({"version":"{v}"})",
                 {Kind::upToDate, "Vemble {v} is the newest version."},
                 std::nullopt},
        FeedCase{"Malformed",
                 200,
                 "<html>",
                 {Kind::failed, std::string(Updates::kCheckFailed)},
                 std::nullopt},
        FeedCase{"Unreachable",
                 std::nullopt,
                 "",
                 {Kind::failed, std::string(Updates::kCheckFailed)},
                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vemble
