/*
 * Drives the feedback form's model through editing, sending, success and failure against a
 * simulated world. The fixture seeds the service address and the program's versions; a test then
 * chooses the server's answer, fills in the model, calls send() and moves the simulated clock with
 * advance(). Results are read from the model's phase, the recorded requests and the stored
 * settings. Stored values have to be seeded before the model is made, since it takes the
 * remembered address when it is constructed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/Json.h"
#include "platform/Platform.h"
#include "platform/Web.h"
#include "platform/sim/World.h"
#include "services/FeedbackModel.h"
#include "support/SimTest.h"

namespace vemble::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Stage = FeedbackModel::Stage;

class FeedbackTest : public SimTest {
 protected:
  FeedbackTest() {
    world().defaults().seed("feedbackServerBaseURL", "https://feedback.example.com/api");
    world().system().setOsVersion("6.8.1");
    // The entry uses the program's own identifier and path, so that looking up the running
    // program's versions finds this Info.plist.
    plat::sim::AppSpec self = appSpec(plat::apps().self().bundleID());
    self.bundlePath = plat::apps().self().bundlePath();
    self.infoPlist.set("CFBundleShortVersionString", "2.4");
    self.infoPlist.set("CFBundleVersion", "240");
    desk().installApp(self);
  }
  // The server answers every request this way.
  void answer(int status, std::string body = {}) {
    // Status and body are captured by value because the handler is called long after answer() has
    // returned.
    world().http().setHandler([status, body](const plat::HttpRequest&) {
      return plat::HttpReply{status, body};
    });
  }
  const std::vector<plat::HttpRequest>& requests() { return world().http().requests(); }
};

TEST_F(FeedbackTest, CanSendCountsTrimmedUtf16Units) {
  struct Case {
    const char* name;
    std::string message;
    bool can;
  };
  // U+1F600 takes four bytes in UTF-8 but a surrogate pair in UTF-16, so 2500 of them make exactly
  // 5000 units. Counting bytes or characters would give 10000 or 2500.
  const std::string astral = "\U0001F600";  // two UTF-16 units
  // From 1 to 5000 units are allowed after trimming. Blanks at the ends, the no-break space among
  // them, don't count, but inner ones do: 2500 + 1 + 2500 is 5001 and too long.
  const Case cases[] = {
      {"empty", "", false},
      {"one", "a", true},
      {"5000", std::string(5000, 'a'), true},
      {"5001", std::string(5001, 'a'), false},
      {"only blanks and newlines", "  \n\t \u00A0\n", false},
      {"5000 inside blanks", "\n  " + std::string(5000, 'a') + "  \n", true},
      {"inner blanks count", std::string(2500, 'a') + std::string(1, ' ') + std::string(2500, 'a'),
       false},
      {"2500 astral characters",
       [&] {
         std::string s;
         for (int i = 0; i < 2500; ++i) s += astral;
         return s;
       }(),
       true},
      {"2500 astral and one more unit",
       [&] {
         // 1 + 2 x 2500 is 5001 units, one past the limit.
         std::string s = "a";
         for (int i = 0; i < 2500; ++i) s += astral;
         return s;
       }(),
       false},
  };
  FeedbackModel model;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.setMessage(c.message);
    EXPECT_EQ(model.canSend(), c.can);
  }
}

TEST_F(FeedbackTest, InfoAndAddresses) {
  EXPECT_EQ(FeedbackInfo::app(), "2.4 (240)");
  EXPECT_EQ(FeedbackInfo::macos(), "6.8.1");
  // A trailing slash on the base must not double in the result, and a blank base gives no endpoint
  // at all.
  const std::pair<const char*, std::optional<std::string>> endpoints[] = {
      {"https://a.example/api", "https://a.example/api/v1/feedback"},
      {"https://a.example/api/", "https://a.example/api/v1/feedback"},
      {"https://a.example", "https://a.example/v1/feedback"},
      {"  ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [base, expected] : endpoints) EXPECT_EQ(FeedbackModel::endpoint(base), expected);
  // Only a non-empty string under "message" in a JSON object is a reason, and its markup is passed
  // on as it stands. Any other body gives none, including an array or a number in its place.
  const std::pair<const char*, std::optional<std::string>> replies[] = {
      {R"({"message":"Too long <b>x</b>"})", "Too long <b>x</b>"},
      {R"({"message":""})", std::nullopt},
      {R"({"message":3})", std::nullopt},
      {R"(["message"])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [body, expected] : replies)
    EXPECT_EQ(FeedbackModel::replyReason(body), expected) << body;
}

TEST_F(FeedbackTest, InfoWithoutVersions) {
  // Installs the program again under the same identifier and path but without version keys, in
  // place of the fixture's entry. A question mark then stands for each missing value.
  plat::sim::AppSpec self = appSpec(plat::apps().self().bundleID());
  self.bundlePath = plat::apps().self().bundlePath();
  desk().installApp(self);
  EXPECT_EQ(FeedbackInfo::app(), "? (?)");
}

TEST_F(FeedbackTest, TheMailFallbackEscapesEveryValue) {
  world().defaults().seed("feedbackMailAddress", "help@example.com");
  // The body is the message, three line breaks, a dash on its own line, then program and system
  // versions. A bare & or # would end the body early and a + may be read as a blank, so all three
  // are escaped, and blanks become %20.
  EXPECT_EQ(FeedbackInfo::mailURL("a&b=c +#"),
            "mailto:help@example.com?subject=Vemble%20feedback&body=a%26b%3Dc%20%2B%23%0A%0A%0A"
            "%E2%80%94%0AVemble%202.4%20%28240%29%2C%20macOS%206.8.1");
  FeedbackInfo::openMail("");
  ASSERT_EQ(world().launchServices().opened().size(), 1u);
  EXPECT_THAT(
      world().launchServices().opened()[0],
      ::testing::StartsWith("mailto:help@example.com?subject=Vemble%20feedback&body=%0A%0A%0A"));
}

TEST_F(FeedbackTest, AcceptedUploadStoresTheAddressAndClosesAfterABreath) {
  answer(200, R"({"message":"ignored"})");
  FeedbackModel model;
  int closed = 0;
  model.close = [&] { ++closed; };
  model.setMessage("  Hello there\n");
  // The blanks matter: the address is sent and stored trimmed, while the field keeps what was
  // typed.
  model.setEmail(" me@example.org ");
  model.send();
  EXPECT_EQ(model.phase().stage, Stage::sending);
  EXPECT_FALSE(model.canSend());
  model.send();  // in flight: nothing
  advance(0.1);
  // One request after two calls shows that the second send() did nothing.
  ASSERT_EQ(requests().size(), 1u);
  const plat::HttpRequest& r = requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "https://feedback.example.com/api/v1/feedback");
  EXPECT_THAT(r.headers,
              ElementsAre(std::pair<std::string, std::string>("Content-Type", "application/json")));
  EXPECT_EQ(r.timeoutSeconds, 20);
  // Both sides are parsed, so spacing in the request's text doesn't matter.
  auto body = json::Json::parse(r.body.value_or(""));
  EXPECT_EQ(body, json::Json::parse(R"j({"message":"Hello there","app":"2.4 (240)",)j"
                                    R"j("macos":"6.8.1","email":"me@example.org"})j"));
  EXPECT_EQ(model.phase().stage, Stage::sent);
  EXPECT_EQ(stored("feedbackEmail"), Value("me@example.org"));
  model.send();  // just sent: nothing
  EXPECT_EQ(requests().size(), 1u);
  // 0.1 + 1.3 is 1.4 seconds after sending and the form is still open; at 1.6 it has closed. The
  // breath therefore ends between those two moments.
  advance(1.3);
  EXPECT_EQ(closed, 0);
  advance(0.2);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(model.phase().stage, Stage::editing);
  EXPECT_EQ(model.message(), "");
  EXPECT_EQ(model.email(), " me@example.org ");
  EXPECT_EQ(FeedbackModel().email(), "me@example.org");  // a new run starts with it
}

TEST_F(FeedbackTest, ABlankAddressIsLeftOutAndForgotten) {
  world().defaults().seed("feedbackEmail", "old@example.org");
  answer(200);
  FeedbackModel model;
  EXPECT_EQ(model.email(), "old@example.org");
  model.setEmail("   ");
  model.setMessage("hi");
  model.send();
  advance(0.1);
  ASSERT_EQ(requests().size(), 1u);
  // A blank address leaves the key out of the request instead of sending an empty string, and the
  // remembered address is removed, not overwritten with a blank.
  EXPECT_FALSE(json::Json::parse(requests()[0].body.value_or("{}")).contains("email"));
  EXPECT_EQ(stored("feedbackEmail"), std::nullopt);
}

TEST_F(FeedbackTest, ClosingDuringTheBreathEmptiesTheMessageAndTheLateCloseDoesNothing) {
  answer(200);
  FeedbackModel model;
  int closed = 0;
  model.close = [&] { ++closed; };
  model.setMessage("hi");
  model.send();
  advance(0.1);
  // The upload has succeeded but the form has not closed itself yet; reset() does what closing by
  // hand would do.
  model.reset();
  EXPECT_EQ(model.message(), "");
  EXPECT_EQ(model.phase().stage, Stage::editing);
  // Two seconds is well past the moment of the automatic close, so a close still pending would
  // have been counted.
  advance(2);
  EXPECT_EQ(closed, 0);
}

TEST_F(FeedbackTest, FailuresKeepEverythingAndShowTheReason) {
  struct Case {
    const char* name;
    std::optional<int> status;  // none: no answer within the time-out
    std::string body;
    std::string reason;
  };
  const std::string generic(FeedbackModel::kGenericFailure);
  // A 201 counts as a failure, so success is not every 2xx status. The server's message is the
  // reason when there is one, and the generic text stands in otherwise.
  const Case cases[] = {
      {"500 empty", 500, "", generic},
      {"201 with a message", 201, R"({"message":"Queued, not accepted"})", "Queued, not accepted"},
      {"400 with markup", 400, R"({"message":"<i>bad</i>"})", "<i>bad</i>"},
      {"no answer", std::nullopt, "", generic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler keeps its own copy of the case. Returning no reply stands for a server that
    // stays silent until the time-out.
    world().http().setHandler([c](const plat::HttpRequest&) -> std::optional<plat::HttpReply> {
      if (!c.status) return std::nullopt;
      return plat::HttpReply{*c.status, c.body};
    });
    world().defaults().seed("feedbackEmail", "kept@example.org");
    FeedbackModel model;
    model.setMessage("hi");
    model.setEmail("new@example.org");
    model.send();
    // The time-out is 20 seconds: at 19.9 a silent server still leaves the model sending, and at
    // 20.1 it has failed.
    advance(19.9);
    if (!c.status) EXPECT_EQ(model.phase().stage, Stage::sending);
    advance(0.2);
    EXPECT_EQ(model.phase(), (FeedbackModel::Phase{Stage::failed, c.reason}));
    EXPECT_EQ(model.message(), "hi");
    // The new address is stored only after an accepted upload, so the old one is still there.
    EXPECT_EQ(stored("feedbackEmail"), Value("kept@example.org"));
    model.reset();  // closing the window keeps the failure
    EXPECT_EQ(model.phase().stage, Stage::failed);
    EXPECT_TRUE(model.canSend());
  }
}

TEST_F(FeedbackTest, WithoutAServiceAddressNothingIsSentAndTheFormSaysSo) {
  world().defaults().remove("feedbackServerBaseURL");
  // The server would accept a request, so the failure below can come only from the missing
  // address.
  answer(200);
  FeedbackModel model;
  model.setMessage("hi");
  model.send();
  advance(1);
  EXPECT_THAT(requests(), IsEmpty());
  EXPECT_EQ(model.phase(),
            (FeedbackModel::Phase{Stage::failed, std::string(FeedbackModel::kNoServer)}));
}

}  // namespace
}  // namespace vemble::test
