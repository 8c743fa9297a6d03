/*
 * Turns simulated user acts into calls of the program's event callbacks and journals showing and
 * closing. Typed text goes into the same look_ that setLook() replaces, so fieldsEnabled and
 * canSend, as last set, decide whether typing and the send button have an effect.
 */
#include "platform/sim/SimFeedbackWindow.h"

namespace vemble::plat::sim {

void SimFeedbackWindow::show(bool centre) {
  if (centre) ++centred_;
  visible_ = true;
  j_.record("feedback", "show", centre ? "centred" : "");
}

void SimFeedbackWindow::close() {
  if (!visible_) return;
  // Cleared before the callback, so a close() made from within closed() returns at once.
  visible_ = false;
  messageFocused_ = false;
  j_.record("feedback", "close");
  if (events_.closed) events_.closed();
}

bool SimFeedbackWindow::focusMessage() {
  messageFocused_ = visible_;
  return visible_;
}

void SimFeedbackWindow::typeMessage(const std::string& text) {
  if (!look_.fieldsEnabled) return;
  look_.message += text;
  if (events_.messageEdited) events_.messageEdited(look_.message);
}

void SimFeedbackWindow::typeEmail(const std::string& text) {
  if (!look_.fieldsEnabled) return;
  look_.email += text;
  if (events_.emailEdited) events_.emailEdited(look_.email);
}

void SimFeedbackWindow::press(const FeedbackKey& key, bool inAddressField) {
  if (events_.key && events_.key(key)) return;
  if (key.composing) return;  // the input method has it
  bool plainReturn = key.key == FeedbackKey::Key::returnKey && !key.command && !key.shift &&
                     !key.option && !key.control;
  if (!plainReturn) return;
  if (inAddressField) {
    if (events_.send) events_.send();
  } else {
    // Goes through typeMessage() so that disabled fields refuse it and messageEdited gets the
    // whole text, "ab" plus the line break.
    typeMessage("\n");
  }
}

void SimFeedbackWindow::pressSend() {
  if (look_.canSend && events_.send) events_.send();
}

void SimFeedbackWindow::pressCancel() {
  if (events_.cancel) events_.cancel();
}

void SimFeedbackWindow::pressEmailInstead() {
  if (look_.status == FeedbackFormLook::Status::emailInstead && events_.emailInstead)
    events_.emailInstead();
}

std::unique_ptr<FeedbackWindow> SimFeedbackWindows::make(FeedbackWindow::Events events) {
  auto w = std::make_unique<SimFeedbackWindow>(j_, std::move(events));
  // A borrowed pointer: ownership goes to the caller, so window() is usable only until the caller
  // destroys the window.
  last_ = w.get();
  ++made_;
  return w;
}

}  // namespace vemble::plat::sim
