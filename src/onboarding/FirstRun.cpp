/*
 * Decides once whether an installation reports its first-run milestones, then posts each newly
 * reached one to the configured server. A milestone passes from reach() through the checks to
 * send(), whose completion records it in the stored sent list or leaves it open for another
 * attempt. The tracking choice, the start time and the sent list persist in the defaults, while
 * the reached list and the uploads under way live in memory for this process. decideAtLaunch() has
 * to run before the first reach(), because an undecided installation sends nothing.
 */
#include "onboarding/FirstRun.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "base/Json.h"
#include "base/Text.h"
#include "base/Value.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/Web.h"
#include "services/Updates.h"
#include "store/SettingsManager.h"

namespace vemble {

namespace {

struct FirstRunState {
  std::vector<std::string> reached;
  std::set<std::string> inFlight;
};

FirstRunState& state() {
  return plat::services().get<FirstRunState>();
}

// An absent value and one of the wrong type both read as an empty list, so damaged data leads to
// milestones being sent again rather than to a failure.
std::vector<std::string> sentList() {
  return readWith(asStringArray, plat::defaults().get(FirstRun::kSentKey))
      .value_or(std::vector<std::string>{});
}

// Reads the stored list afresh before adding, so steps recorded by other uploads since this one
// began are kept. A step already listed is not added twice.
void markSent(const std::string& step) {
  std::vector<std::string> sent = sentList();
  if (std::find(sent.begin(), sent.end(), step) != sent.end()) return;
  sent.push_back(step);
  Array stored;
  for (const std::string& s : sent) stored.emplace_back(s);
  plat::defaults().set(FirstRun::kSentKey, Value(std::move(stored)));
}

}  // namespace

void FirstRun::decideAtLaunch() {
  plat::Defaults& d = plat::defaults();
  if (d.get(kTrackKey)) return;
  auto checkIn = d.get("checkInID");
  // Any stored string counts as a check-in identifier, even an empty one; a value of another type
  // doesn't.
  bool tracking = !SettingsManager::shared().hasSeenWelcome() && !(checkIn && asString(*checkIn));
  d.set(kTrackKey, tracking);
  if (tracking) d.set(kSinceKey, plat::clock().wall());
  plat::logf("FirstRun", plat::Level::Default, "first run: tracking %{public}@",
             tracking ? "on (new install)" : "off (existing copy)");
}

std::optional<std::string> FirstRun::endpoint(std::string_view base) {
  std::string b = text::trimmed(base);
  if (b.empty()) return std::nullopt;
  // Makes the slash optional in the setting: "base" and "base/" both give "base/v1/progress".
  if (!b.ends_with('/')) b += '/';
  return b + "v1/progress";
}

int FirstRun::day() {
  const double now = plat::clock().wall();
  auto since = readWith(asDouble, plat::defaults().get(kSinceKey));
  if (!since) {
    // An installation that decided before the day was kept starts counting now.
    plat::defaults().set(kSinceKey, now);
    return 0;
  }
  // Partial days are dropped: 200000 seconds is about 2.3 days and gives 2. A clock set back to
  // before the start would give a negative number, which is held at 0.
  return static_cast<int>(std::max(0.0, std::floor((now - *since) / 86400.0)));
}

void FirstRun::reach(const std::string& step, bool wait) {
  plat::MainLoop& main = plat::mainLoop();
  if (!main.isMainThread()) {
    if (wait)
      main.sync([step] { reach(step, true); });
    else
      main.post([step] { reach(step, false); }, "first run milestone");
    return;
  }
  // The latest few only: a process that replays the tour reaches the same milestones again and
  // again for as long as it runs.
  std::vector<std::string>& reached = state().reached;
  if (reached.size() >= kReachedKept) reached.erase(reached.begin());
  reached.push_back(step);
  // An absent decision also differs from true, so it stops here just like a stored false.
  if (readWith(asBool, plat::defaults().get(kTrackKey)) != true) return;
  std::vector<std::string> sent = sentList();
  if (std::find(sent.begin(), sent.end(), step) != sent.end()) return;
  if (!endpoint(readWith(asString, plat::defaults().get(kServerKey)).value_or(""))) return;
  // Claiming the step comes after the other checks because the upload's completion is what
  // releases it. A return placed after this line would leave the step claimed and block it for the
  // rest of the process.
  if (!state().inFlight.insert(step).second) return;
  const int today = day();
  plat::logf("FirstRun", plat::Level::Default, "first run: reached %{public}@ (day %{public}d)",
             step, today);
  send(step, today, wait);
}

void FirstRun::send(const std::string& step, int day, bool wait) {
  plat::HttpRequest request;
  request.method = "POST";
  // The dereference relies on reach() having found a usable address just before; another caller
  // would have to make that check itself.
  request.url = *endpoint(readWith(asString, plat::defaults().get(kServerKey)).value_or(""));
  request.headers = {{"Content-Type", "application/json"}};
  std::string version = plat::apps().self().shortVersion();
  json::Json body = {{"id", Updates::checkInID()},
                     {"step", step},
                     {"v", version.empty() ? std::string("0") : version},
                     {"day", day}};
  request.body = json::dump(body);
  request.timeoutSeconds = kTimeout;
  // Shared with the completion because a waiting caller gives up at kWaitCap, 2 seconds, while the
  // request may run for 10 and still write the flag after this function has returned.
  auto done = std::make_shared<bool>(false);
  plat::http().send(std::move(request), [step, done](plat::HttpReply reply) {
    if (reply.status >= 200 && reply.status <= 299) {
      markSent(step);
    } else {
      // The client gives no description of a transport failure, only the missing answer.
      std::string why = reply.status == 0 ? std::string("no answer from the server")
                                          : "HTTP " + std::to_string(reply.status);
      plat::logf("FirstRun", plat::Level::Default, "first run: %{public}@ not sent (%{public}@)",
                 step, why);
    }
    // Released on success and failure alike. After a failure the step isn't in the sent list, so
    // the next reach() of it tries again; there is no retry by itself.
    state().inFlight.erase(step);
    *done = true;
    // A waiting caller's nested run looks at `done` after each entry of the loop; the client may
    // call this from outside one.
    plat::mainLoop().post([] {}, "first run upload ended");
  });
  if (wait) plat::mainLoop().runUntil([done] { return *done; }, kWaitCap);
}

const std::vector<std::string>& FirstRun::reached() {
  return state().reached;
}

}  // namespace vemble
