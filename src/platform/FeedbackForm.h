#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vemble::plat {

// What the feedback window shows; the service computes all of it.
struct FeedbackFormLook {
  std::string message, email;  // shown when they differ from what the fields hold
  bool fieldsEnabled = true;
  std::string footer;  // "Includes Vemble … and …."
  std::string hint;    // "" for none
  bool hintRed = false;
  std::optional<std::string> failure;  // plain text, red
  enum class Status { none, sending, sent, emailInstead } status = Status::none;
  bool canSend = false;
};

// A key the window's own handling may take, before the focused field sees it.
struct FeedbackKey {
  enum class Key { other, returnKey, enter, escape } key = Key::other;
  bool command = false, shift = false, option = false, control = false;
  bool composing = false;  // an input method shows a composition in the focused field
};

// The feedback window: 500 × 420, fixed size, titled "Send Feedback". Calls run on the main thread;
// so do the events. [main]
struct FeedbackWindow {
  struct Events {
    std::function<void(std::string)> messageEdited, emailEdited;
    std::function<void()> send, cancel, emailInstead, closed;
    // Answers true when the key was taken.
    std::function<bool(const FeedbackKey&)> key;
  };
  virtual ~FeedbackWindow() = default;
  virtual void setLook(const FeedbackFormLook& look) = 0;
  virtual bool visible() const = 0;
  // Centres it first when asked; brings it forward and makes it key.
  virtual void show(bool centre) = 0;
  virtual void close() = 0;
  // The message editor gets the keyboard; false when there is none.
  virtual bool focusMessage() = 0;
};

struct FeedbackWindows {
  virtual ~FeedbackWindows() = default;
  virtual std::unique_ptr<FeedbackWindow> make(FeedbackWindow::Events events) = 0;
};

}  // namespace vemble::plat
