/*
 * Connects the feedback window to its model in both directions. Window events call into the model,
 * the model's changed callback runs refresh(), and refresh() pushes one complete look back to the
 * window. The model is created on first use and can exist without a window, whereas show() creates
 * the window and wires the callbacks once. Sending by button and by key both end in the model's
 * send(), which decides whether anything is uploaded.
 */
#include "services/FeedbackWindowController.h"

#include "base/Text.h"
#include "base/Value.h"
#include "platform/Apps.h"
#include "platform/Defaults.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"

namespace vemble {

FeedbackWindowController::~FeedbackWindowController() {
  // The model's callbacks reach the window; neither outlives the other's owner.
  if (model_) {
    model_->changed = [] {};
    model_->close = [] {};
  }
}

FeedbackWindowController& FeedbackWindowController::shared() {
  return plat::services().get<FeedbackWindowController>();
}

FeedbackModel& FeedbackWindowController::model() {
  if (!model_) model_ = std::make_unique<FeedbackModel>();
  return *model_;
}

// With a limit of 5000, a message of 4499 units shows nothing, 4500 shows "500 left", 5000 shows
// "0 left" and 5003 shows "3 over the limit" in red. Surrounding blanks don't count.
std::optional<FeedbackWindowController::Hint> FeedbackWindowController::lengthHint(
    std::string_view message) {
  long units = static_cast<long>(FeedbackModel::countedLength(message));
  // Both sides are made signed first, because an unsigned subtraction would wrap to a huge number
  // for a message past the limit.
  long left = static_cast<long>(FeedbackModel::kMaxLength) - units;
  if (left > 500) return std::nullopt;
  if (left >= 0) return Hint{std::to_string(left) + " left", false};
  return Hint{std::to_string(-left) + " over the limit", true};
}

// Modifiers must match exactly, so Command+Shift+Return is not a send. Both results are cleared
// first, so they are valid even when the key is refused.
bool FeedbackWindowController::takesKey(const plat::FeedbackKey& key, bool& send, bool& cancel) {
  send = cancel = false;
  if (key.composing) return false;
  bool onlyCommand = key.command && !key.shift && !key.option && !key.control;
  bool none = !key.command && !key.shift && !key.option && !key.control;
  using K = plat::FeedbackKey::Key;
  send = onlyCommand && (key.key == K::returnKey || key.key == K::enter);
  cancel = none && key.key == K::escape;
  return send || cancel;
}

// A send key counts as taken even when the model refuses to send, for example with an empty
// message.
bool FeedbackWindowController::key(const plat::FeedbackKey& k) {
  bool send = false, cancel = false;
  if (!takesKey(k, send, cancel)) return false;
  if (send) model().send();
  if (cancel && window_) window_->close();
  return true;
}

// Builds the look from scratch each time, so a hint or failure from an earlier state disappears
// without being cleared.
void FeedbackWindowController::refresh() {
  if (!window_) return;
  FeedbackModel& m = model();
  plat::FeedbackFormLook look;
  look.message = m.message();
  look.email = m.email();
  look.fieldsEnabled = !m.busy();
  look.footer =
      "Includes Vemble " + FeedbackInfo::app() + " and macOS " + FeedbackInfo::macos() + ".";
  if (auto hint = lengthHint(m.message())) {
    look.hint = hint->text;
    look.hintRed = hint->red;
  }
  using S = FeedbackModel::Stage;
  using Status = plat::FeedbackFormLook::Status;
  switch (m.phase().stage) {
    case S::failed:
      look.failure = m.phase().reason;
      look.status = Status::emailInstead;
      break;
    case S::sending:
      look.status = Status::sending;
      break;
    case S::sent:
      look.status = Status::sent;
      break;
    case S::editing:
      look.status = Status::none;
      break;
  }
  look.canSend = m.canSend();
  window_->setLook(look);
}

void FeedbackWindowController::show() {
  FeedbackModel& m = model();
  if (!window_) {
    plat::FeedbackWindow::Events events;
    events.messageEdited = [this](std::string text) { model().setMessage(std::move(text)); };
    events.emailEdited = [this](std::string text) { model().setEmail(std::move(text)); };
    events.send = [this] { model().send(); };
    events.cancel = [this] {
      if (window_) window_->close();
    };
    events.emailInstead = [this] { FeedbackInfo::openMail(text::trimmed(model().message())); };
    // Runs for a closing at any stage; the model itself ignores it unless the message was sent.
    events.closed = [this] { model().reset(); };
    events.key = [this](const plat::FeedbackKey& k) { return key(k); };
    window_ = plat::feedbackWindows().make(std::move(events));
    m.changed = [this] { refresh(); };
    m.close = [this] {
      if (window_) window_->close();
    };
  }
  // The stored address fills an empty field only, so an address the user has typed is not
  // replaced.
  if (m.email().empty()) {
    if (auto stored = readWith(asString, plat::defaults().get(FeedbackModel::kEmailKey));
        stored && !stored->empty())
      m.setEmail(*stored);
  }
  refresh();
  // Read before show() makes the window visible; a window already on screen is therefore not
  // centred again and stays where the user put it.
  bool centre = !window_->visible();
  plat::apps().self().activate(true);
  window_->show(centre);
  // Focus is requested in a later turn of the main loop, after the activation and show() above
  // have been issued.
  plat::mainLoop().post(
      [this] {
        if (window_) window_->focusMessage();
      },
      "feedback editor takes the keyboard");
}

}  // namespace vemble
