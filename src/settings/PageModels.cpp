/*
 * Turns live state (running apps, workspaces, tracked windows, settings) into the rows, icons,
 * form nodes and sentences that the settings pages show. The row builders take a fresh snapshot on
 * each call, so their results do not follow later changes. Two pieces of state outlive or cross a
 * call: the pies' application cache, which the workspace rows empty before and after use, and a
 * table of icons held by the platform services. The functions in the `PageModels` namespace keep
 * nothing between calls.
 */
#include "settings/PageModels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "base/Text.h"
#include "freeze/SmartFreeze.h"
#include "pies/Pies.h"
#include "platform/Apps.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

std::vector<WorkspaceRowModel> WorkspaceRowModel::all() {
  WindowTracker& tracker = WindowTracker::shared();
  WorkspaceManager& wm = WorkspaceManager::shared();
  const std::set<WindowID> live = tracker.allLiveWindowIDs();
  const std::vector<std::string> pinned = SettingsManager::shared().pinnedBundleIDs();
  // Windows are matched to their owner by process id, so the pinned identifiers are first turned
  // into the pids running now.
  std::set<Pid> pinnedPids;
  for (const plat::AppInfo& app : plat::apps().running())
    if (app.bundleID && std::find(pinned.begin(), pinned.end(), *app.bundleID) != pinned.end())
      pinnedPids.insert(app.pid);
  std::vector<WorkspaceRowModel> rows;
  const auto& list = wm.workspaces();
  // The icons read the managed applications through the pies' cache: fresh for this snapshot,
  // and left empty behind it, as a pie's build does.
  Pies::appsCache.reset();
  for (size_t i = 0; i < list.size(); ++i) {
    const Workspace& w = list[i];
    WorkspaceRowModel row;
    row.id = w.id;
    row.name = w.name;
    row.number = static_cast<int>(i) + 1;
    row.colorIndex = w.colorIndex;
    // An entry without a picture is skipped, so a row can show fewer icons than the stack has
    // entries. The cast shares ownership and checks nothing at run time: the pointer must really
    // hold a `plat::Image`.
    for (const Pies::StackIcon& s : Pies::stackIcons(w))
      if (s.icon) row.icons.push_back(std::static_pointer_cast<const plat::Image>(s.icon));
    // Counts what the user would see as this workspace's own windows. With five ids, one no longer
    // live and one owned by a pinned app, the row says 3. A live window whose owner is unknown
    // still counts.
    for (WindowID wid : w.windowIDs) {
      if (!live.count(wid)) continue;
      auto owner = tracker.pid(wid);
      if (owner && pinnedPids.count(*owner)) continue;
      ++row.windows;
    }
    row.isMain = wm.mainWorkspaceID() == w.id;
    row.isCurrent = wm.activeWorkspaceID() == w.id;
    rows.push_back(std::move(row));
  }
  Pies::appsCache.reset();
  return rows;
}

namespace {

// The pictures of installed applications that are not running, read from their entries once.
struct InstalledIcons {
  // Keyed by the application's path, not its identifier. A null entry means the file was read and
  // gave no picture.
  std::map<std::string, std::shared_ptr<const plat::Image>> byPath;
};

}  // namespace

// Tries each running instance first, then the installed application's file. The result is null
// when neither gives a picture, so callers must accept null.
std::shared_ptr<const plat::Image> appIconOf(const std::string& bundleID) {
  for (const plat::AppInfo& app : plat::apps().byBundleID(bundleID))
    if (auto icon = Pies::appIcon(app)) return std::static_pointer_cast<const plat::Image>(icon);
  std::optional<std::string> path = plat::apps().locate(bundleID);
  // Not remembered: an application installed later is found on a later call.
  if (!path) return nullptr;
  auto& known = plat::services().get<InstalledIcons>().byPath;
  if (auto it = known.find(*path); it != known.end()) return it->second;
  std::shared_ptr<const plat::Image> icon;
  if (auto image = plat::apps().iconForFile(*path); image && !image->isNull())
    icon = std::make_shared<const plat::Image>(std::move(*image));
  // A failed read is stored as well, so a file without a picture is not read again on every
  // redraw.
  known[*path] = icon;
  return icon;
}

// Fills `name` from the first source that has one, then adds the suffix, so the suffix also takes
// part in sorting.
ListedApp::ListedApp(const std::string& bundleID) : id(bundleID) {
  std::vector<plat::AppInfo> running = plat::apps().byBundleID(bundleID);
  std::optional<std::string> path = plat::apps().locate(bundleID);
  for (const plat::AppInfo& app : running)
    if (app.name && !app.name->empty()) {
      name = *app.name;
      break;
    }
  if (name.empty() && path) {
    name = plat::apps().displayName(*path);
    // "Editor.app" has 10 characters and is cut to 6, "Editor". The length test keeps a bare
    // ".app" from becoming an empty name.
    if (name.size() > 4 && name.ends_with(".app")) name.resize(name.size() - 4);
  }
  if (name.empty()) name = bundleID;
  if (SettingsManager::shared().menuBarBundleIDs().count(bundleID)) name += " Settings";
  icon = appIconOf(bundleID);
}

std::vector<ListedApp> ListedApp::candidates() {
  const std::string self = plat::apps().self().bundleID();
  const std::set<std::string>& ignored = WorkspaceManager::ignoredBundleIDs();
  std::set<std::string> seen;
  std::vector<ListedApp> out;
  for (const plat::AppInfo& app : plat::apps().running()) {
    if (app.policy != plat::Policy::Regular || !app.bundleID) continue;
    const std::string& id = *app.bundleID;
    // The insert stands last so that it runs only for an identifier that passed the other tests;
    // it fails on a repeat, which drops second instances.
    if (id == self || ignored.count(id) || !seen.insert(id).second) continue;
    out.emplace_back(id);
  }
  sortByName(out);
  return out;
}

std::vector<FreezeAppRow> FreezeAppRow::running() {
  const std::string self = plat::apps().self().bundleID();
  const std::set<std::string>& ignored = WorkspaceManager::ignoredBundleIDs();
  std::set<std::string> seen;
  std::vector<FreezeAppRow> rows;
  for (const plat::AppInfo& app : plat::apps().running()) {
    if (app.policy != plat::Policy::Regular || app.terminated || !app.bundleID) continue;
    const std::string& id = *app.bundleID;
    if (id == self || ignored.count(id) || !app.bundlePath) continue;
    // An instance skipped earlier for having no path, or here for its folder, does not use up its
    // identifier, so a later instance can still give the row. `paused` then describes that one
    // instance's process.
    if (app.bundlePath->starts_with("/System/") || !seen.insert(id).second) continue;
    FreezeAppRow row;
    row.id = id;
    row.name = app.name && !app.name->empty() ? *app.name : id;
    row.icon = std::static_pointer_cast<const plat::Image>(Pies::appIcon(app));
    row.paused = SmartFreeze::shared().isFrozen(app.pid);
    row.mode = SettingsManager::shared().freezeMode(id);
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const FreezeAppRow& a, const FreezeAppRow& b) {
    return text::localizedCompare(a.name, b.name) < 0;
  });
  return rows;
}

void sortByName(std::vector<ListedApp>& apps) {
  std::stable_sort(apps.begin(), apps.end(), [](const ListedApp& a, const ListedApp& b) {
    return text::localizedCompare(a.name, b.name) < 0;
  });
}

namespace PageModels {

// The drag setting matters only when both swipes are off: three and four give 3 to 4, drag alone
// gives 4 to 4, and nothing set gives 3 to 3.
Fingers macFingers(bool three, bool four, bool drag) {
  if (three) return four ? Fingers{3, 4} : Fingers{3, 3};
  return four || drag ? Fingers{4, 4} : Fingers{3, 3};
}

// Compares exactly, so a value between two stops is not rounded to the nearer one but falls back
// to 400. The final 5 is used only if the list has no 400.
double reachStop(double reach) {
  const auto& stops = SettingsManager::pieReachStops();
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i] == reach) return static_cast<double>(i);
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i] == 400) return static_cast<double>(i);
  return 5;
}

std::string reachLabel(int index) {
  const auto& stops = SettingsManager::pieReachStops();
  // The clamp keeps a slider index within 0 to 7; `at` throws if the list is ever shorter than
  // eight stops.
  const double stop = stops.at(static_cast<size_t>(std::clamp<int>(index, 0, 7)));
  if (stop == 0) return "Ring only";
  // Must come before the cast below, since converting infinity to an integer is undefined.
  if (std::isinf(stop)) return "Anywhere";
  return "+" + std::to_string(static_cast<int64_t>(stop)) + " pt";
}

std::string percentText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f%%", value * 100);
  return text;
}

// `value` stays a fraction while `detail` shows the percentage: 0.85 is displayed as "85%".
plat::FormNode percentSlider(const std::string& id, const std::string& label, double value,
                             double lower, double upper) {
  plat::FormNode n;
  n.kind = plat::FormNode::Kind::slider;
  n.id = id;
  n.text = label;
  n.detail = percentText(value);
  n.value = value;
  n.lower = lower;
  n.upper = upper;
  return n;
}

plat::FormNode appIcon(const std::string& name, double size,
                       std::shared_ptr<const plat::Image> image) {
  plat::FormNode n;
  n.kind = plat::FormNode::Kind::icon;
  n.text = name;
  // An icon node carries its side length in `value`.
  n.value = size;
  n.image = std::move(image);
  return n;
}

plat::FormNode appIcon(const ListedApp& app, double size) {
  return appIcon(app.name, size, app.icon);
}

std::string openPiesFooter(const Shortcut& windowSwitcher) {
  // Control and Option as the desktop names them.
  const Shortcut chord{Shortcut::kModifiersOnly, 0x40000 | 0x80000};
  return "Click a key to change it, + to add another, ✕ to remove one. A tap of " +
         kAppSwitcherKey.text(false) + " or " + windowSwitcher.text(false) +
         " still does what it does on your desktop; holding it opens the pie (timing on the App "
         "Pie and Window Pie pages). A pie can also open on modifiers alone (like " +
         chord.text(false) + "): press them and let go while recording.";
}

// Both endings begin with a space because they follow the finding's sentence directly. The
// Keyboard page shows its permission button on the same `needsAccess` flag, so text and button
// agree.
std::string capsFindingText(const CapsLockCore::Blocked& blocked) {
  return std::string(CapsLockCore::sentence(blocked.finding)) +
         (blocked.needsAccess ? " Allow Vemble under Input Monitoring so it can still read Caps "
                                "Lock, or pick other keys for the workspace pie."
                              : " It can't open the workspace pie: pick other keys.");
}

std::string delayText(double seconds) {
  // From here down, two decimals would round to "0.00s".
  if (seconds < 0.005) return "At once";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2fs", seconds);
  return buf;
}

// Any action other than the window pie gets the app pie's wording.
std::string switcherNote(HotkeyAction action, const std::string& name) {
  if (action == HotkeyAction::windowPie)
    return "Tap " + name +
           " for the next window as usual (this workspace only); hold it for the pie.";
  return "Tap " + name +
         " to flip to your last app as usual (this workspace's apps); hold it for the pie.";
}

std::string openKeysFooter(HotkeyAction action, const std::string& name, bool switcherOn) {
  std::string text;
  // With the switcher off, tapping `name` is not described, but the sentences after it still
  // mention the key.
  if (switcherOn) text = switcherNote(action, name) + " ";
  text += "Any key but " + name + " opens the pie at once.";
  if (action == HotkeyAction::windowPie) text += " Shift+" + name + " goes back.";
  return text;
}

// The flag swaps what X and Ctrl+X do, so each text names both; the Keyboard page swaps its two
// delete rows on the same setting.
std::string deleteFooter(bool closes) {
  if (closes)
    return "The X closes the workspace's windows, then deletes it. Apps still ask about anything "
           "unsaved, and a window left open moves to Main. Ctrl+X deletes it and moves its "
           "windows to Main instead.";
  return "The X deletes the workspace and moves its windows to Main. Ctrl+X closes them first.";
}

}  // namespace PageModels

}  // namespace vemble
