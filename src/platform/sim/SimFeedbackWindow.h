#pragma once

// The feedback window on the simulated desktop: it shows what the program sets and lets the test
// act as the user (typing, pressing the buttons and keys, closing it).

#include <memory>
#include <string>

#include "platform/FeedbackForm.h"
#include "platform/sim/Journal.h"

namespace vemble::plat::sim {

class SimFeedbackWindow final : public FeedbackWindow {
 public:
  SimFeedbackWindow(Journal& j, Events events) : j_(j), events_(std::move(events)) {}
  void setLook(const FeedbackFormLook& look) override { look_ = look; }
  bool visible() const override { return visible_; }
  void show(bool centre) override;
  void close() override;
  bool focusMessage() override;

  const FeedbackFormLook& look() const { return look_; }
  int centred() const { return centred_; }
  bool messageFocused() const { return messageFocused_; }
  // The user's acts. A key the window does not take goes to the focused field: Return makes a
  // line break in the message and sends from the address field.
  void typeMessage(const std::string& text);
  void typeEmail(const std::string& text);
  void press(const FeedbackKey& key, bool inAddressField = false);
  void pressSend();
  void pressCancel();
  void pressEmailInstead();
  void pressCloseButton() { close(); }

 private:
  Journal& j_;
  Events events_;
  FeedbackFormLook look_;
  bool visible_ = false, messageFocused_ = false;
  int centred_ = 0;
};

class SimFeedbackWindows final : public FeedbackWindows {
 public:
  explicit SimFeedbackWindows(Journal& j) : j_(j) {}
  std::unique_ptr<FeedbackWindow> make(FeedbackWindow::Events events) override;
  // The window made last (none yet: null). Owned by the program.
  SimFeedbackWindow* window() const { return last_; }
  int made() const { return made_; }

 private:
  Journal& j_;
  SimFeedbackWindow* last_ = nullptr;
  int made_ = 0;
};

}  // namespace vemble::plat::sim
