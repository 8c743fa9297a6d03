/*
 * Takes over web links as the system's default opener and passes each one to a real browser, if
 * possible in the active workspace. open() picks the browser through browserID(), then tries three
 * routes in turn: a tab in a window already in this workspace, a new window made here, or the
 * usual open that leaves the choice of window to the browser. setOn() changes the system default
 * and remembers the previous browser, which browserID() later prefers both for passing links on
 * and for giving the default back. Whether the feature is on is not stored but read from the
 * system's current default.
 */
#include "services/LinkRouter.h"

#include <algorithm>
#include <set>

#include "base/Text.h"
#include "freeze/SmartFreeze.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Web.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "windows/WindowHelpers.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

constexpr std::string_view kLog = "Links";

// Identifiers of the families: the bundle identifiers the browsers use, and the desktop-entry ids
// they are installed under on Linux.
const std::set<std::string, std::less<>>& chromiumIDs() {
  static const std::set<std::string, std::less<>> ids = {"com.google.Chrome",
                                                         "com.google.Chrome.beta",
                                                         "com.google.Chrome.dev",
                                                         "com.google.Chrome.canary",
                                                         "org.chromium.Chromium",
                                                         "com.brave.Browser",
                                                         "com.brave.Browser.beta",
                                                         "com.microsoft.edgemac",
                                                         "com.microsoft.edgemac.Beta",
                                                         "com.vivaldi.Vivaldi",
                                                         "com.operasoftware.Opera",
                                                         "ai.perplexity.comet",
                                                         "google-chrome",
                                                         "google-chrome-beta",
                                                         "google-chrome-unstable",
                                                         "chromium",
                                                         "chromium-browser",
                                                         "brave-browser",
                                                         "brave-browser-beta",
                                                         "microsoft-edge",
                                                         "microsoft-edge-beta",
                                                         "vivaldi-stable",
                                                         "opera",
                                                         "com.microsoft.Edge",
                                                         "com.vivaldi.Vivaldi",
                                                         "com.opera.Opera"};
  return ids;
}
const std::set<std::string, std::less<>>& firefoxIDs() {
  static const std::set<std::string, std::less<>> ids = {"org.mozilla.firefox",
                                                         "org.mozilla.firefoxdeveloperedition",
                                                         "org.mozilla.nightly",
                                                         "app.zen-browser.zen",
                                                         "firefox",
                                                         "firefox-esr",
                                                         "firefox-developer-edition",
                                                         "firefox-nightly",
                                                         "zen"};
  return ids;
}
const std::set<std::string, std::less<>>& safariIDs() {
  static const std::set<std::string, std::less<>> ids = {"com.apple.Safari",
                                                         "com.apple.SafariTechnologyPreview"};
  return ids;
}

std::string selfID() {
  return plat::apps().self().bundleID();
}

std::optional<std::string> defaultOpener() {
  return plat::browsers().defaultOpener();
}

// What a change of the default reports: the refusal to the log, the state afterwards to `done` on
// the main queue.
std::function<void(std::optional<std::string>)> answered(std::function<void(bool)> done) {
  return [done = std::move(done)](std::optional<std::string> error) {
    if (error)
      plat::logf(kLog, plat::Level::Error, "default browser change refused: %{public}@", *error);
    // The state is read again when the posted call runs, so `done` hears what really holds and not
    // what was asked for, also after a refusal.
    plat::mainLoop().post([done] { done(LinkRouter::isOn()); }, "link switch answered");
  };
}

}  // namespace

bool LinkRouter::isOn() {
  auto current = defaultOpener();
  return current && *current == selfID();
}

// The match is exact and case-sensitive. An identifier in none of the sets gives Family::none, and
// open() then can't ask that browser for a new window.
LinkRouter::Family LinkRouter::family(std::string_view id) {
  if (chromiumIDs().contains(id)) return Family::chromium;
  if (firefoxIDs().contains(id)) return Family::firefox;
  if (safariIDs().contains(id)) return Family::safari;
  return Family::none;
}

// Chromium browsers take two dashes and Firefox one. An empty result means the family has no such
// argument, so it must not be passed on as one.
std::string_view LinkRouter::newWindowArgument(Family family) {
  switch (family) {
    case Family::chromium:
      return "--new-window";
    case Family::firefox:
      return "-new-window";
    case Family::safari:
    case Family::none:
      return "";
  }
  return "";
}

// Lists programs that open both https links and HTML files, which leaves out those that merely
// claim web links. This program is skipped, since passing a link to itself would lead nowhere.
std::vector<LinkRouter::Browser> LinkRouter::browsers() {
  plat::Browsers& web = plat::browsers();
  std::vector<std::string> htmlList = web.htmlOpeners();
  std::set<std::string, std::less<>> html(htmlList.begin(), htmlList.end());
  std::string self = selfID();
  std::vector<Browser> out;
  std::set<std::string, std::less<>> listed;
  for (const plat::Browsers::Opener& o : web.httpsOpeners()) {
    if (o.id.empty() || o.id == self || !html.contains(o.id) || listed.contains(o.id)) continue;
    listed.insert(o.id);
    std::string name = plat::apps().displayName(o.path);
    // Removes each ".app" in the name, so "Example.app" is listed as "Example". The loop ends
    // because every pass shortens the name.
    for (size_t at; (at = name.find(".app")) != std::string::npos;) name.erase(at, 4);
    out.push_back({o.id, std::move(name)});
  }
  // A stable sort keeps the system's order between browsers whose names compare equal.
  std::stable_sort(out.begin(), out.end(), [](const Browser& a, const Browser& b) {
    return text::localizedCompare(a.name, b.name) < 0;
  });
  return out;
}

// Tries in order: the stored browser if it is still installed, the current default unless that is
// this program, Safari if listed, then the first in the sorted list. The result is empty only when
// all four fail, and it never comes from the default while the feature is on.
std::optional<std::string> LinkRouter::browserID() {
  if (auto stored = readWith(asString, plat::defaults().get(kLinkBrowserKey));
      stored && plat::apps().locate(*stored))
    return stored;
  if (auto current = defaultOpener(); current && *current != selfID()) return current;
  std::vector<Browser> list = browsers();
  for (const Browser& b : list)
    if (b.id == "com.apple.Safari") return b.id;
  if (!list.empty()) return list.front().id;
  return std::nullopt;
}

void LinkRouter::setOn(bool on, std::function<void(bool)> done) {
  if (on) {
    // The browser that has the links now is the one they go back to: read afresh, off the main
    // thread, before the change.
    plat::browsers().readDefault([done = std::move(done)](std::optional<std::string> current) {
      // Must happen before setDefault(), after which the default would be this program. When it
      // already is, the stored browser stays as it was.
      if (current && *current != selfID()) plat::defaults().set(kLinkBrowserKey, Value(*current));
      plat::browsers().setDefault(plat::apps().self().bundlePath(), answered(done));
    });
    return;
  }
  std::optional<std::string> id = browserID();
  std::optional<std::string> path = id ? plat::apps().locate(*id) : std::nullopt;
  // With no browser to hand the links to, the default stays unchanged and `done` runs at once,
  // inside this call, not through the main loop as on the other paths.
  if (!path) {
    done(isOn());
    return;
  }
  plat::browsers().setDefault(*path, answered(std::move(done)));
}

// Finds the application's most recently used window in the workspace, skipping minimized ones.
// With a recent order of 7, 3, 9 and candidates 9 and 3, window 3 wins with rank 1 against 2. A
// frozen application gives none, so the caller has to resume it first.
std::optional<plat::AXElement> LinkRouter::windowHere(const plat::AppInfo& app,
                                                      const Uuid& workspace) {
  if (SmartFreeze::shared().isFrozen(app.pid)) return std::nullopt;
  WorkspaceManager& manager = WorkspaceManager::shared();
  const std::vector<WindowID>& mru = WindowTracker::shared().windowMRU();
  std::optional<plat::AXElement> best;
  size_t bestRank = 0;
  for (const WindowEntry& w : trackableWindowList(app.pid)) {
    if (manager.owner(w.id) != workspace) continue;
    auto minimized = plat::accessibility().copy(w.element, plat::ax::kMinimized);
    // A window whose minimized state can't be read remains a candidate.
    if (minimized.ok()) {
      if (const bool* b = std::get_if<bool>(&minimized.value); b && *b) continue;
    }
    // A window missing from the recent list gets the list's size as its rank, behind all listed
    // ones. Between two such windows the first found stays.
    size_t rank = static_cast<size_t>(std::find(mru.begin(), mru.end(), w.id) - mru.begin());
    if (!best || rank < bestRank) {
      best = w.element;
      bestRank = rank;
    }
  }
  return best;
}

// Names the browser but no window, so the browser decides where the link appears.
void LinkRouter::usualOpen(const std::string& url, const std::string& appPath) {
  plat::browsers().open(url, appPath);
}

// Runs from the most general obstacle to the most specific case, and each branch returns, so a
// link takes one route. Without an installed browser it is logged and dropped.
void LinkRouter::open(const std::string& url) {
  std::optional<std::string> id = browserID();
  std::optional<std::string> appPath = id ? plat::apps().locate(*id) : std::nullopt;
  if (!id || !appPath) {
    plat::logf(kLog, plat::Level::Error, "link: no browser to pass it to");
    return;
  }
  std::optional<Uuid> workspace = WorkspaceManager::shared().activeWorkspaceID();
  std::vector<std::string> pinned = SettingsManager::shared().pinnedBundleIDs();
  // Placing the link needs a running engine and an active workspace. Pinned browsers skip the
  // placement too and get the link the usual way.
  if (!Engine::running() || !workspace ||
      std::find(pinned.begin(), pinned.end(), *id) != pinned.end()) {
    usualOpen(url, *appPath);
    return;
  }
  // Several instances may share an identifier; the first that hasn't terminated is used. If none
  // runs, the usual open has to start the browser.
  std::optional<plat::AppInfo> app;
  for (const plat::AppInfo& a : plat::apps().byBundleID(*id))
    if (!a.terminated) {
      app = a;
      break;
    }
  if (!app) {
    usualOpen(url, *appPath);
    return;
  }
  // Has to come before windowHere(), which finds nothing for a frozen application and would send
  // the link to a new window needlessly.
  SmartFreeze::shared().resume(app->pid, "a link for it");
  if (std::optional<plat::AXElement> window = windowHere(*app, *workspace)) {
    plat::logf(kLog, plat::Level::Default, "link: new tab in %{public}@'s window here", *id);
    WindowVisibility::shared().showHere(*app, true);
    SmartFreeze::shared().resume(app->pid, "focusing one of its windows");
    // usualOpen() can't name a window, so this one is made main and raised and the browser
    // activated first. The link follows 0.15 seconds later, to give those steps time to take
    // effect; sent at once, it could land in another window.
    plat::accessibility().set(*window, plat::ax::kMain, plat::AXValue(true));
    plat::accessibility().perform(*window, plat::ax::kRaise);
    activateWithoutRaising(app->pid);
    plat::apps().activate(app->pid, true);
    // The link lands in the window just raised.
    plat::mainLoop().postAfter(
        0.15, [url, path = *appPath] { usualOpen(url, path); }, "link into the raised window");
    return;
  }
  // Reached when the browser runs but has no usable window in this workspace.
  Family fam = family(*id);
  if (fam == Family::none) {
    plat::logf(kLog, plat::Level::Default,
               "link: %{public}@ can't be asked for a window here; opening it as usual", *id);
    usualOpen(url, *appPath);
    return;
  }
  plat::logf(kLog, plat::Level::Default, "link: new window of %{public}@ here", *id);
  // Both calls come before the browser is asked for a window, so the preparation is in place when
  // the window appears.
  WindowVisibility::shared().prepareWindowHere(*app);
  WindowTracker::shared().noteOpeningHere(app->pid);
  // Safari has no new-window argument, so it must leave before the argument list is built; an
  // empty string would otherwise be passed in its place.
  if (fam == Family::safari) {
    safariOpen(url, *id, *appPath, *app, *workspace);
    return;
  }
  // For Chrome the list is "--new-window" followed by the address, for Firefox "-new-window" and
  // the address.
  std::vector<std::string> args = {std::string(newWindowArgument(fam)), url};
  plat::browsers().openNewInstance(
      *appPath, std::move(args), [url, path = *appPath](std::optional<std::string> error) {
        // On success the new window already has the link, and opening it again would show it
        // twice. On an error the usual open runs from the main loop, so the link isn't lost.
        if (!error) return;
        plat::logf(kLog, plat::Level::Error,
                   "link: new window failed (%{public}@); opening it as usual", *error);
        plat::mainLoop().post([url, path] { usualOpen(url, path); }, "link opened as usual");
      });
}

}  // namespace vemble
