/*
 * Tests the feedback window as a user meets it: typing, keys, buttons, the length hint, closing
 * and opening again. Input goes to a simulated window, passes through the shared controller to the
 * model and comes back as the look the window shows. Sending and the delayed close depend on the
 * simulated clock, so tests call advance() before reading their result. The length hint and the
 * choice of keys are also tested by themselves as plain functions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "platform/sim/World.h"
#include "services/FeedbackWindowController.h"
#include "support/SimTest.h"

namespace vemble::test {
namespace {

using Hint = FeedbackWindowController::Hint;
using Key = plat::FeedbackKey::Key;
using Status = plat::FeedbackFormLook::Status;

class FeedbackWindowTest : public SimTest {
 protected:
  FeedbackWindowTest() {
    world().defaults().seed("feedbackServerBaseURL", "https://feedback.example.com");
    // reply_ is read when a request arrives, so a test may change it at any time before sending.
    world().http().setHandler([this](const plat::HttpRequest&) { return reply_; });
  }
  FeedbackWindowController& controller() { return FeedbackWindowController::shared(); }
  // Dereferences the simulated window, so open() has to come first.
  plat::sim::SimFeedbackWindow& window() { return *world().feedbackWindows().window(); }
  void open() {
    controller().show();
    // Runs what show() has queued without letting time pass.
    advance(0);
  }
  std::optional<plat::HttpReply> reply_ = plat::HttpReply{200, ""};
};

TEST(FeedbackLengthHint, NearAndPastTheLimit) {
  const std::string astral = "\U0001F600";
  // The hint starts when 500 units or fewer are left: 4499 shows nothing, 4500 gives 5000 - 4500 =
  // 500 left. It turns red only past the limit, so exactly 5000 is still "0 left". The blanks
  // added around each message must not count.
  const std::pair<size_t, std::optional<Hint>> cases[] = {
      {0, std::nullopt},
      {4499, std::nullopt},
      {4500, Hint{"500 left", false}},
      {5000, Hint{"0 left", false}},
      {5001, Hint{"1 over the limit", true}},
      {12000, Hint{"7000 over the limit", true}},
  };
  for (const auto& [units, hint] : cases)
    EXPECT_EQ(FeedbackWindowController::lengthHint("  " + std::string(units, 'x') + "\n"), hint)
        << units;
  // 2250 characters of two UTF-16 units each make 4500 units, hence 500 left.
  std::string twoUnitsEach;
  for (int i = 0; i < 2250; ++i) twoUnitsEach += astral;
  EXPECT_EQ(FeedbackWindowController::lengthHint(twoUnitsEach), (Hint{"500 left", false}));
}

TEST(FeedbackKeys, OnlyCommandReturnAndPlainEscape) {
  struct Case {
    plat::FeedbackKey key;
    bool send, cancel;
  };
  // The flags after the key are, in order, Command, Shift, Option, Control and composing. Any
  // extra modifier, or an input method at work, leaves the key to the text field.
  const Case cases[] = {
      {{Key::returnKey, true}, true, false},
      {{Key::enter, true}, true, false},
      {{Key::escape}, false, true},
      {{Key::returnKey}, false, false},
      {{Key::returnKey, true, true}, false, false},                     // Command+Shift+Return
      {{Key::escape, false, false, true}, false, false},                // Option+Escape
      {{Key::returnKey, true, false, false, true}, false, false},       // Command+Control+Return
      {{Key::escape, false, false, false, false, true}, false, false},  // while composing
      {{Key::returnKey, true, false, false, false, true}, false, false},
  };
  for (const Case& c : cases) {
    // Both start as true, so the function must write false itself and can't leave an output
    // untouched.
    bool send = true, cancel = true;
    bool taken = FeedbackWindowController::takesKey(c.key, send, cancel);
    EXPECT_EQ(send, c.send);
    EXPECT_EQ(cancel, c.cancel);
    EXPECT_EQ(taken, c.send || c.cancel);
  }
}

TEST_F(FeedbackWindowTest, OpeningFillsAnEmptyAddressAndFocusesTheEditor) {
  world().defaults().seed("feedbackEmail", "me@example.org");
  open();
  EXPECT_TRUE(window().visible());
  EXPECT_EQ(window().centred(), 1);
  EXPECT_TRUE(window().messageFocused());
  EXPECT_EQ(window().look().email, "me@example.org");
  EXPECT_FALSE(window().look().canSend);
  // Typing adds to the address already filled in. The field is then no longer empty, so the next
  // opening must not put the stored address back.
  window().typeEmail(" and more");
  window().pressCloseButton();
  open();
  // Already typed: left alone; the window was off screen, so it is centred again.
  EXPECT_EQ(window().look().email, "me@example.org and more");
  EXPECT_EQ(window().centred(), 2);
  open();  // on screen: not moved
  EXPECT_EQ(window().centred(), 2);
  // One window is made and reused across all openings.
  EXPECT_EQ(world().feedbackWindows().made(), 1);
}

TEST_F(FeedbackWindowTest, TypingThenCommandReturnSendsAndTheWindowClosesAfterABreath) {
  open();
  window().typeMessage("Line one");
  // Without Command, Return stays with the editor and becomes a line break, not a send.
  window().press({Key::returnKey});  // a line break in the editor
  window().typeMessage("Line two");
  EXPECT_EQ(window().look().message, "Line one\nLine two");
  EXPECT_TRUE(window().look().canSend);
  window().press({Key::returnKey, true});
  EXPECT_EQ(window().look().status, Status::sending);
  EXPECT_FALSE(window().look().fieldsEnabled);
  EXPECT_FALSE(window().look().canSend);
  advance(0.1);
  EXPECT_EQ(window().look().status, Status::sent);
  ASSERT_EQ(world().http().requests().size(), 1u);
  // 0.1 + 1.5 seconds after sending is past the breath, so the window has closed itself and the
  // next opening starts empty.
  advance(1.5);
  EXPECT_FALSE(window().visible());
  open();
  EXPECT_EQ(window().look().message, "");
  EXPECT_EQ(window().look().status, Status::none);
}

TEST_F(FeedbackWindowTest, ReturnInTheAddressFieldSends) {
  open();
  window().typeMessage("hi");
  // The address field has a single line, so plain Return sends here, unlike in the message editor.
  window().press({Key::returnKey}, /*inAddressField=*/true);
  advance(0.1);
  EXPECT_EQ(world().http().requests().size(), 1u);
}

TEST_F(FeedbackWindowTest, EscapeCancelsUnlessAnInputMethodIsComposing) {
  open();
  window().typeMessage("draft");
  // While composing, Escape belongs to the input method, which uses it to drop its own unfinished
  // text.
  window().press({Key::escape, false, false, false, false, /*composing=*/true});
  EXPECT_TRUE(window().visible());
  window().press({Key::escape});
  EXPECT_FALSE(window().visible());
  open();
  EXPECT_EQ(window().look().message, "draft");  // kept for the next opening
}

TEST_F(FeedbackWindowTest, AFailureShowsItsReasonAndOffersMail) {
  // Set before sending; the 503 makes the upload fail, and its message must reach the window with
  // the markup unchanged.
  reply_ = plat::HttpReply{503, R"({"message":"Down for <b>maintenance</b>"})"};
  world().defaults().seed("feedbackMailAddress", "help@example.com");
  open();
  window().typeMessage("  hello  ");
  window().pressSend();
  advance(0.1);
  EXPECT_EQ(window().look().failure, "Down for <b>maintenance</b>");
  EXPECT_EQ(window().look().status, Status::emailInstead);
  EXPECT_TRUE(window().look().canSend);
  window().pressCloseButton();
  // The failure outlasts closing and reopening, so the mail button still works afterwards. The
  // mail's body starts with "hello", the message without its outer blanks.
  open();
  EXPECT_EQ(window().look().failure, "Down for <b>maintenance</b>");
  window().pressEmailInstead();
  ASSERT_EQ(world().launchServices().opened().size(), 1u);
  EXPECT_THAT(
      world().launchServices().opened()[0],
      ::testing::StartsWith("mailto:help@example.com?subject=Vemble%20feedback&body=hello%0A"));
}

TEST_F(FeedbackWindowTest, CommandReturnWithAnOverLongMessageDoesNothing) {
  open();
  window().typeMessage(std::string(5001, 'x'));
  EXPECT_EQ(window().look().hint, "1 over the limit");
  EXPECT_TRUE(window().look().hintRed);
  window().press({Key::returnKey, true});
  // Gives a request sent by mistake time to be recorded before the check that there is none.
  advance(1);
  EXPECT_TRUE(world().http().requests().empty());
}

}  // namespace
}  // namespace vemble::test
