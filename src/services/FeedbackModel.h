#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Lifetime.h"

namespace vemble {

// The state behind the feedback form: the message, an optional reply address and where sending
// stands. Sends the message as one JSON POST to the maker's service (the address is the setting
// "feedbackServerBaseURL"; none is built in) and remembers the reply address once the upload is
// accepted ("feedbackEmail").
//
// Main thread only.
class FeedbackModel {
 public:
  enum class Stage { failed, editing, sending, sent };
  struct Phase {
    Stage stage = Stage::editing;
    std::string reason;  // the failure shown to the user (failed only)
    friend bool operator==(const Phase&, const Phase&) = default;
  };

  static constexpr std::string_view kEmailKey = "feedbackEmail";
  static constexpr std::string_view kServerKey = "feedbackServerBaseURL";
  static constexpr size_t kMaxLength = 5000;
  static constexpr double kTimeout = 20;
  static constexpr double kCloseAfter = 1.5;
  static constexpr std::string_view kGenericFailure =
      "Couldn't send it. Check your connection and try again.";
  static constexpr std::string_view kNoServer =
      "No feedback address is set, so nothing was sent. Use Email Instead.";

  FeedbackModel();
  FeedbackModel(const FeedbackModel&) = delete;
  FeedbackModel& operator=(const FeedbackModel&) = delete;

  // The message and the reply address exactly as typed; set them through the setters so that the
  // form hears of the change.
  const std::string& message() const { return message_; }
  const std::string& email() const { return email_; }
  const Phase& phase() const { return phase_; }
  void setMessage(std::string text);
  void setEmail(std::string text);

  bool busy() const;
  bool canSend() const;
  // Starts an upload when canSend(); otherwise nothing.
  void send();
  // After an accepted upload: empties the message and returns to editing. Otherwise nothing.
  void reset();

  // Closes the form; set by the window.
  std::function<void()> close = [] {};
  // Runs after every change of the message, the address or the phase; set by the window.
  std::function<void()> changed = [] {};

  // The message's length as it counts: UTF-16 code units once trimmed.
  static size_t countedLength(std::string_view message);
  // The request's address: the base with "v1/feedback" as a path component; none without a base.
  static std::optional<std::string> endpoint(std::string_view base);
  // The reply's "message" when it is a non-empty string.
  static std::optional<std::string> replyReason(std::string_view body);

 private:
  void finish(bool ok, std::optional<std::string> why, const std::string& email);
  void setPhase(Phase phase);

  std::string message_, email_;
  Phase phase_;
  Lifetime lifetime_;
};

// What goes with every message, and the mail fallback.
namespace FeedbackInfo {
// "<short version> (<build>)", a "?" for either that is missing.
std::string app();
// The running system's version, "major.minor.patch".
std::string macos();
// The mailto: link of the fallback: to the setting "feedbackMailAddress" (no recipient when it is
// unset), with the subject and a body of the text and the versions.
std::string mailURL(std::string_view text);
// Opens the mail link with the desktop's mail handler.
void openMail(std::string_view text);
}  // namespace FeedbackInfo

}  // namespace vemble
