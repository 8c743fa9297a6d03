/*
 * Asks the feed for the newest version, compares it with the running one and reports through the
 * delegate, with alerts where the kind of check calls for them. The two public checks and the
 * timed one meet in check(), whose reply handler stores the date, parses the body, compares, and
 * closes with cycleEnded. schedule() works from the stored dates and the user's switch and runs
 * again after each reply, which keeps the daily timer going. start() has to succeed first: until
 * then schedule() plans nothing.
 */
#include "services/UpdateFeed.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/Json.h"
#include "base/Text.h"
#include "base/Value.h"
#include "platform/Alerts.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/UrlHandoff.h"
#include "platform/Web.h"

namespace vemble {

namespace {

// A setting of nothing but white space counts as unset. The setting is read again at each check,
// so a changed address takes effect without a restart.
std::optional<std::string> feedAddress() {
  auto v = readWith(asString, plat::defaults().get(UpdateFeed::kFeedKey));
  if (!v || text::trimmed(*v).empty()) return std::nullopt;
  return text::trimmed(*v);
}

bool isWebAddress(std::string_view url) {
  std::string lower = text::lowercased(url.substr(0, 8));
  return lower.starts_with("https://") || lower.starts_with("http://");
}

// Works byte by byte, so a space becomes "%20" and a two-byte UTF-8 letter becomes two escapes.
// The unsigned type matters: a negative char would be invalid for isalnum and would index outside
// kHex.
std::string queryEscaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> UpdateFeed::start() {
  if (!feedAddress()) return "no update feed address is set (updateFeedURL)";
  started_ = true;
  schedule();
  return std::nullopt;
}

std::optional<double> UpdateFeed::lastCheck() const {
  // An infinite or NaN number is no moment: as if no check had been made.
  std::optional<double> at = readWith(asDouble, plat::defaults().get(kLastCheckKey));
  if (at && !std::isfinite(*at)) return std::nullopt;
  return at;
}

bool UpdateFeed::automaticallyChecks() const {
  return readWith(asBool, plat::defaults().get(kAutomaticKey)).value_or(true);
}

void UpdateFeed::setAutomaticallyChecks(bool on) {
  plat::defaults().set(kAutomaticKey, Value(on));
  schedule();
}

void UpdateFeed::schedule() {
  // At most one check is planned at a time, so the earlier one is cancelled before any of the
  // returns below. That is also how switching the checks off takes effect.
  if (next_) next_->cancel();
  next_.reset();
  if (!started_ || !automaticallyChecks()) return;
  const double now = plat::clock().wall();
  std::optional<double> last = lastCheck();
  // With a check ten hours ago the next is due in fourteen. One from three days ago is overdue,
  // and the clamp below turns its negative delay into 0.
  double due = last ? *last + kInterval : now + kFirstDelay;
  // A failed request stores no check date, so an old date would stay overdue and the replanning
  // after the reply would ask again at once. Counting from the attempt holds that off for a day.
  if (lastAttempt_) due = std::max(due, *lastAttempt_ + kInterval);
  // A clock set back must not put the next check further off than a day.
  const double delay = std::clamp(due - now, 0.0, kInterval);
  next_ = plat::mainLoop().postAfter(
      delay, [this] { automaticCheck(); }, "automatic update check");
}

void UpdateFeed::automaticCheck() {
  next_.reset();
  // A check under way plans the next one when it ends.
  if (busy_ || !started_ || !automaticallyChecks()) return;
  // Noted before the request goes out, so that schedule() sees it however the reply turns out.
  lastAttempt_ = plat::clock().wall();
  check(Kind::automatic);
}

std::optional<UpdateFeed::Item> UpdateFeed::parse(std::string_view body) {
  // With exceptions off, malformed text gives a discarded value instead of a throw, and is
  // answered with none like JSON that isn't an object.
  auto j = json::Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto v = j.find("version");
  if (v == j.end() || !v->is_string()) return std::nullopt;
  Item item{v->get<std::string>(), std::nullopt};
  std::string version = text::trimmed(item.version);
  // The version must start with a digit once trimmed: " 2.5 " is kept as "2.5", while "v2.5"
  // rejects the whole feed. A missing or unsuitable page only leaves `page` empty.
  if (version.empty() || version[0] < '0' || version[0] > '9') return std::nullopt;
  item.version = version;
  if (auto p = j.find("page");
      p != j.end() && p->is_string() && isWebAddress(p->get<std::string>()))
    item.page = p->get<std::string>();
  return item;
}

int UpdateFeed::compareVersions(std::string_view a, std::string_view b) {
  // Each part's leading digits without their leading zeros: a number of any length, so a
  // date-stamped part (202412181045) compares whole.
  auto parts = [](std::string_view s) {
    // The parts are views into the caller's text, so nothing is copied; they are used only while a
    // and b are alive. The loop adds a part before it looks for the end, so even empty text gives
    // one empty part.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (true) {
      size_t dot = s.find('.', i);
      std::string_view part = s.substr(i, dot == std::string_view::npos ? s.npos : dot - i);
      size_t digits = 0;
      while (digits < part.size() && part[digits] >= '0' && part[digits] <= '9') ++digits;
      part = part.substr(0, digits);
      while (!part.empty() && part.front() == '0') part.remove_prefix(1);
      out.push_back(part);
      if (dot == std::string_view::npos) break;
      i = dot + 1;
    }
    return out;
  };
  std::vector<std::string_view> x = parts(a), y = parts(b);
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    // A missing part reads as "", which is also what a part of zeros is stripped to, so "2" equals
    // "2.0".
    std::string_view p = i < x.size() ? x[i] : "", q = i < y.size() ? y[i] : "";
    // Without leading zeros the longer number is the larger one, so text order decides only
    // between equal lengths. For "2.10" and "2.9" the first parts match, then "10" is longer than
    // "9" and the answer is 1.
    if (p.size() != q.size()) return p.size() < q.size() ? -1 : 1;
    if (int c = p.compare(q); c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

std::string UpdateFeed::requestURL(std::string_view feed,
                                   const std::vector<std::pair<std::string, std::string>>& params) {
  std::string url(feed);
  // A feed that already has a query is continued with "&". For "used" = "1" and a feed ending in
  // "?a=b" the result ends in "?a=b&used=1"; without that query it would end in "?used=1".
  char sep = url.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [key, value] : params) {
    url += sep;
    url += queryEscaped(key) + "=" + queryEscaped(value);
    sep = '&';
  }
  return url;
}

void UpdateFeed::checkQuietly() {
  check(Kind::quiet);
}

void UpdateFeed::checkShowingUI() {
  check(Kind::showingUI);
}

void UpdateFeed::check(Kind kind) {
  const bool quiet = kind != Kind::showingUI;
  std::optional<std::string> feed = feedAddress();
  // Without an address the delegate is answered before check() returns, not later from a reply, so
  // callers must have their own state set up beforehand.
  if (!feed) {
    if (delegate_.noUpdate)
      delegate_.noUpdate({kReasonNoFeed,
                          "No update feed address is set, so Vemble can't check "
                          "for updates."});
    if (delegate_.cycleEnded) delegate_.cycleEnded(quiet, std::nullopt);
    return;
  }
  busy_ = true;
  plat::HttpRequest request;
  std::vector<std::pair<std::string, std::string>> params;
  if (delegate_.feedParameters) params = delegate_.feedParameters();
  request.url = requestURL(*feed, params);
  request.timeoutSeconds = 30;
  plat::http().send(std::move(request), [this, kind, quiet](plat::HttpReply reply) {
    // Cleared before any callback or alert, because Updates waits for it before it shows an offer.
    busy_ = false;
    // Its destructor plans the next check on each way out of the handler. It runs after the
    // callbacks and any modal alert, by which time the check date is stored.
    struct Replan {
      UpdateFeed* feed;
      ~Replan() { feed->schedule(); }
    } replan{this};
    // Status 0 stands for no answer at all, any other value for what the server replied.
    if (reply.status != 200) {
      std::string why = reply.status == 0
                            ? "the update feed could not be reached"
                            : "the update feed answered " + std::to_string(reply.status);
      if (!quiet) plat::alerts().runModal({.message = "Couldn't check for updates.", .info = why});
      if (delegate_.cycleEnded) delegate_.cycleEnded(quiet, why);
      return;
    }
    // Stored before the body is parsed: an answer that can't be read still counts as a check, and
    // the next one is planned from it.
    plat::defaults().set(kLastCheckKey, Value(plat::clock().wall()));
    std::optional<Item> item = parse(reply.body);
    if (!item) {
      std::string why = "the update feed could not be read";
      if (!quiet) plat::alerts().runModal({.message = "Couldn't check for updates.", .info = why});
      if (delegate_.cycleEnded) delegate_.cycleEnded(quiet, why);
      return;
    }
    int order = compareVersions(item->version, plat::apps().self().shortVersion());
    // A skipped version silences only the automatic check; the other two kinds still report it.
    // `found` isn't called, so the delegate's pending version stays as it was.
    if (kind == Kind::automatic && order > 0 &&
        readWith(asString, plat::defaults().get(kSkippedKey)) == item->version) {
      if (delegate_.cycleEnded) delegate_.cycleEnded(true, std::nullopt);
      return;
    }
    if (kind == Kind::automatic && order > 0) {
      // The order counts: `found` records the version, willShow brings the program forward, and
      // offer() may then call `skipped`, which clears that record again. cycleEnded gets false
      // because an alert was shown.
      if (delegate_.found) delegate_.found(*item);
      if (delegate_.willShow) delegate_.willShow();
      offer(*item);
      if (delegate_.cycleEnded) delegate_.cycleEnded(false, std::nullopt);
      return;
    }
    if (order > 0) {
      if (delegate_.found) delegate_.found(*item);
      // A quiet check stops at `found` and leaves it to the delegate whether to ask again with
      // alerts.
      if (!quiet) offer(*item);
    } else {
      if (delegate_.noUpdate)
        delegate_.noUpdate({order == 0 ? kReasonNewest : kReasonNewerThanFeed, std::nullopt});
      if (!quiet)
        plat::alerts().runModal(
            {.message = "You're up to date.",
             .info = "Vemble " + plat::apps().self().shortVersion() + " is the newest version."});
    }
    if (delegate_.cycleEnded) delegate_.cycleEnded(quiet, std::nullopt);
  });
}

void UpdateFeed::offer(const Item& item) {
  plat::AlertSpec spec;
  spec.message = "Vemble " + item.version + " is available.";
  spec.info = "You have " + plat::apps().self().shortVersion() +
              ". Vemble doesn't download or install updates itself; get the new version from the "
              "maker's page.";
  if (item.page) spec.buttons.push_back({"Open Download Page", plat::AlertButton::Role::Default});
  spec.buttons.push_back({"Skip This Version"});
  spec.buttons.push_back({"Later", plat::AlertButton::Role::Cancel});
  int chosen = plat::alerts().runModal(spec).button;
  // The buttons are numbered in the order added. With a page, 0 opens it, 1 skips and 2 is Later;
  // without one, 0 skips and 1 is Later.
  int skipAt = item.page ? 1 : 0;
  if (item.page && chosen == 0) plat::launchServices().openURL(*item.page);
  if (chosen == skipAt) {
    // The automatic check compares this with the feed's version for equality, so a later release
    // is offered again.
    plat::defaults().set(kSkippedKey, Value(item.version));
    if (delegate_.skipped) delegate_.skipped();
  }
}

}  // namespace vemble
