#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemble {

// First-run milestones: an installation decides once, at its first launch, whether it reports
// (only a fresh one does); each milestone it reaches is then posted to the maker's server until
// the server accepts it, once. The server's address is the setting "feedbackServerBaseURL", shared
// with the feedback upload: with none set nothing is sent and nothing is logged as failed.
//
// reach() may be called on any thread; everything else runs on the main thread, where the HTTP
// client also completes, so the records need no lock.
class FirstRun {
 public:
  FirstRun() = delete;

  static constexpr std::string_view kTrackKey = "firstRunTrackV1";
  static constexpr std::string_view kSentKey = "firstRunSentV1";
  // When the decision was made (seconds since 1970): the day numbers count from it.
  static constexpr std::string_view kSinceKey = "firstRunSinceV1";
  static constexpr std::string_view kServerKey = "feedbackServerBaseURL";
  // The longest a waiting caller (the quit) is held for its upload.
  static constexpr double kWaitCap = 2.0;
  // The whole exchange's limit.
  static constexpr double kTimeout = 10.0;
  static constexpr size_t kReachedKept = 64;

  // Once per installation ("firstRunTrackV1" absent): tracking is on for a new installation (the
  // tour not seen and no check-in identifier stored), off for an existing copy; stored and logged.
  static void decideAtLaunch();
  // A milestone happened. Sent unless this installation does not report, the server has already
  // accepted it or an upload of it is under way. With `wait` the caller is held until the upload
  // ends, at most kWaitCap seconds, the main loop running meanwhile. [any thread]
  static void reach(const std::string& step, bool wait = false);
  // The milestones reached in this process, in order, whether sent or not: the latest
  // kReachedKept of them.
  static const std::vector<std::string>& reached();

  // The upload's address under the server's base address; none when the base is blank.
  static std::optional<std::string> endpoint(std::string_view base);
  // Whole days since the installation decided to report (0 on its first day).
  static int day();

 private:
  static void send(const std::string& step, int day, bool wait);
};

}  // namespace vemble
