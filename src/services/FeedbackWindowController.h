#pragma once

namespace vemble {

// The feedback form.
//
// For now this is the face the status menu calls: each request to show the form is counted. The
// form comes with the links, feedback and updates subsystem.
//
// Main thread only.
class FeedbackWindowController {
 public:
  FeedbackWindowController() = default;
  FeedbackWindowController(const FeedbackWindowController&) = delete;
  FeedbackWindowController& operator=(const FeedbackWindowController&) = delete;

  static FeedbackWindowController& shared();
  void show() { ++shown_; }
  int shown() const { return shown_; }

 private:
  int shown_ = 0;
};

}  // namespace vemble
