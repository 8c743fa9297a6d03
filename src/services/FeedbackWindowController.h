#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/FeedbackForm.h"
#include "services/FeedbackModel.h"

namespace vemble {

// The feedback window over its model: one window for the whole run, made on the first show()
// and reused; closing only puts it away. Opening never resets the model, so a message being
// written, a failure with its reason or an upload in flight reappears as it was left.
//
// Main thread only.
class FeedbackWindowController {
 public:
  FeedbackWindowController() = default;
  FeedbackWindowController(const FeedbackWindowController&) = delete;
  FeedbackWindowController& operator=(const FeedbackWindowController&) = delete;
  ~FeedbackWindowController();

  static FeedbackWindowController& shared();

  // Opens the window, or brings it forward where the user left it.
  void show();
  FeedbackModel& model();

  struct Hint {
    std::string text;
    bool red = false;
    friend bool operator==(const Hint&, const Hint&) = default;
  };
  // The count of what is left near the limit, or the excess past it.
  static std::optional<Hint> lengthHint(std::string_view message);
  // The window's own keys: Command+Return or Enter sends, Escape alone cancels; a composition
  // keeps every key. True when the key was taken.
  static bool takesKey(const plat::FeedbackKey& key, bool& send, bool& cancel);

 private:
  void refresh();
  bool key(const plat::FeedbackKey& key);

  std::unique_ptr<FeedbackModel> model_;
  std::unique_ptr<plat::FeedbackWindow> window_;
};

}  // namespace vemble
