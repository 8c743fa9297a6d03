#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vemble::plat {
class WorkItem;
}

namespace vemble {

// The program's own update checker: reads the maker's feed (the setting "updateFeedURL"; none is
// built in) and tells whether a newer version exists. It reports availability only: nothing is
// downloaded or installed. The feed is a JSON object with the newest version's display version
// and, optionally, the web page that offers it: {"version": "2.5", "page": "https://…"}.
//
// Main thread only.
class UpdateFeed {
 public:
  static constexpr std::string_view kFeedKey = "updateFeedURL";
  // Reasons of a no-update answer.
  static constexpr int kReasonNewest = 1, kReasonNewerThanFeed = 2, kReasonNoFeed = 4;
  // Stored: whether the daily check runs (absent: on), the last check that reached the feed
  // (seconds since 1970) and the version the user chose to skip.
  static constexpr std::string_view kAutomaticKey = "updateAutomaticChecks";
  static constexpr std::string_view kLastCheckKey = "updateLastCheck";
  static constexpr std::string_view kSkippedKey = "updateSkippedVersion";
  static constexpr double kInterval = 86400;
  // The first automatic check of an installation that never checked, after the start.
  static constexpr double kFirstDelay = 60;

  struct Item {
    std::string version;
    std::optional<std::string> page;  // http or https only
  };
  struct NoUpdate {
    int reason = 0;
    std::optional<std::string> recoverySuggestion;
  };
  struct Delegate {
    std::function<std::vector<std::pair<std::string, std::string>>()> feedParameters;
    std::function<void(const Item&)> found;
    std::function<void(const NoUpdate&)> noUpdate;
    // The user chose to skip the offered version.
    std::function<void()> skipped;
    // An update found by the automatic check is about to be shown.
    std::function<void()> willShow;
    // quiet: a check that showed nothing; error: its description, if any.
    std::function<void(bool quiet, std::optional<std::string> error)> cycleEnded;
  };

  explicit UpdateFeed(Delegate delegate) : delegate_(std::move(delegate)) {}

  // False with a description when there is no feed to read.
  std::optional<std::string> start();
  bool started() const { return started_; }
  bool canCheck() const { return started_ && !busy_; }
  bool busy() const { return busy_; }
  // Finds out quietly: the delegate hears found or noUpdate, then cycleEnded.
  void checkQuietly();
  // Checks and shows the outcome to the user in an alert (offering a found update's page).
  void checkShowingUI();
  // The date of the last check that reached the feed, seconds since 1970.
  std::optional<double> lastCheck() const;
  bool automaticallyChecks() const;
  // Stores the choice and plans the next automatic check, or cancels it.
  void setAutomaticallyChecks(bool on);

  // The feed's item; none when the text is not such a feed.
  static std::optional<Item> parse(std::string_view body);
  // Compares dotted version numbers ("2.10" > "2.9"), each part as a whole number of any length; a
  // missing part counts as 0, text after the digits of a part is ignored.
  static int compareVersions(std::string_view a, std::string_view b);
  // The request's address: the feed with the parameters added as its query.
  static std::string requestURL(std::string_view feed,
                                const std::vector<std::pair<std::string, std::string>>& params);

 private:
  enum class Kind { quiet, showingUI, automatic };
  void check(Kind kind);
  void offer(const Item& item);
  // Plans the next automatic check from the stored dates, replacing the planned one.
  void schedule();
  void automaticCheck();

  Delegate delegate_;
  bool started_ = false;
  bool busy_ = false;
  // The last automatic attempt in this process: a feed that cannot be read is not asked again
  // before a day has passed.
  std::optional<double> lastAttempt_;
  std::shared_ptr<plat::WorkItem> next_;
};

}  // namespace vemble
