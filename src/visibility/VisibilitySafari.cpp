// Safari profiles per workspace: the profiles the File menu offers, the profile a window belongs
// to by its title or its toolbar, and the profile remembered for a workspace.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"
#include "windows/WindowHelpers.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using visibility::kLog;

namespace {

constexpr std::string_view kSafari = "com.apple.Safari";
// Caps how many elements one search opens. safariProfile passes it by reference through the
// recursion, so the sum over all branches is limited, not each branch.
constexpr int kTreeBudget = 300;
// The window itself is depth 0 and elements at depth 6 are still opened, so text is compared down
// to seven levels below the window.
constexpr int kTreeDepth = 6;
constexpr std::string_view kProfileSeparator = " \xE2\x80\x94 ";  // space, em dash, space

// A failed read and a value of another type both give an empty list, so callers loop over the
// result without checking for errors.
std::vector<plat::AXElement> safariChildren(const plat::AXElement& e) {
  auto v = plat::accessibility().copy(e, plat::ax::kChildren);
  if (!v.ok()) return {};
  if (auto* list = std::get_if<std::vector<plat::AXElement>>(&v.value)) return *list;
  return {};
}

// Length in characters, not bytes.
size_t charCount(const std::string& s) {
  size_t n = 0;
  // In UTF-8 a byte of the form 10xxxxxx continues a character already counted. An "é" takes two
  // bytes but adds one.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Depth-first search for an element whose title, description or value equals one of the names
// exactly. Each child's own text is compared before its subtree is entered. The budget falls by
// one per element opened, not per child compared; when it runs out, the remaining calls return
// nothing.
std::optional<std::string> searchTree(const plat::AXElement& element, int depth, int& budget,
                                      const std::vector<std::string>& names) {
  if (budget <= 0 || depth > kTreeDepth) return std::nullopt;
  --budget;
  for (const plat::AXElement& child : safariChildren(element)) {
    // Page content is skipped with its whole subtree: text in a web page could equal a profile
    // name, and walking the page would use up the budget.
    if (axString(child, plat::ax::kRole) == std::optional<std::string>("AXWebArea")) continue;
    for (std::string_view attribute :
         {plat::ax::kTitle, plat::ax::kDescription, plat::ax::kValue}) {
      if (auto text = axString(child, attribute)) {
        if (std::find(names.begin(), names.end(), *text) != names.end()) return *text;
      }
    }
    if (auto found = searchTree(child, depth + 1, budget, names)) return found;
  }
  return std::nullopt;
}

}  // namespace

// Reads the third menu of the menu bar and returns its enabled "New … Window" entries as profile
// name and menu element. The titles are matched in English, so with other menu titles the list is
// empty, as it is when the menu bar cannot be read.
std::vector<WindowVisibility::ProfileItem> WindowVisibility::safariProfileItems(
    const plat::AppInfo& app) {
  plat::Accessibility& ax = plat::accessibility();
  auto bar = ax.copy(ax.application(app.pid), plat::ax::kMenuBar);
  const plat::AXElement* menuBar = bar.ok() ? std::get_if<plat::AXElement>(&bar.value) : nullptr;
  if (!menuBar) return {};
  std::vector<plat::AXElement> menus = safariChildren(*menuBar);
  if (menus.size() < 3) return {};
  std::vector<plat::AXElement> candidates;
  for (const plat::AXElement& menu : safariChildren(menus[2]))
    for (const plat::AXElement& item : safariChildren(menu)) {
      candidates.push_back(item);
      // Entries one submenu deeper are candidates too, so the profile entries are found whether
      // they stand in the menu itself or in a submenu of it.
      for (const plat::AXElement& sub : safariChildren(item))
        for (const plat::AXElement& subItem : safariChildren(sub)) candidates.push_back(subItem);
    }
  std::vector<ProfileItem> out;
  for (const plat::AXElement& c : candidates) {
    std::optional<std::string> title = axString(c, plat::ax::kTitle);
    // "New " and " Window" take 11 characters together, so a longer title has a name of at least
    // one character. The check also keeps out "New Window": its 10 characters pass both text tests
    // by sharing the one space, and the length computed below would wrap around.
    if (!title || charCount(*title) <= 11 || !title->starts_with("New ") ||
        !title->ends_with(" Window"))
      continue;
    auto enabled = ax.copy(c, plat::ax::kEnabled);
    const bool* on = enabled.ok() ? std::get_if<bool>(&enabled.value) : nullptr;
    if (!on || !*on) continue;
    // These lengths are in bytes, which is right because the prefix and suffix are plain ASCII.
    // "New Work Window" has 15 bytes, so 15 - 4 - 7 leaves the 4 bytes of "Work".
    std::string name = title->substr(4, title->size() - 4 - 7);
    // The private window entry has the same shape as a profile entry but names no profile.
    if (name == "Private") continue;
    out.push_back({std::move(name), c});
  }
  return out;
}

std::optional<std::string> WindowVisibility::safariProfile(const plat::AXElement& window,
                                                           const std::vector<std::string>& names) {
  std::vector<std::string> ordered = names;
  // Longest first, because one name can begin another. With profiles "Work" and "Work — Home", the
  // title "Work — Home — News" matches both prefixes, and the longer one has to win.
  std::stable_sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
    return charCount(a) > charCount(b);
  });
  if (auto title = axString(window, plat::ax::kTitle))
    for (const std::string& n : ordered)
      if (title->starts_with(n + std::string(kProfileSeparator))) return n;
  // The tree is walked when no title prefix matched, as this costs many more Accessibility calls
  // than reading one title.
  int budget = kTreeBudget;
  return searchTree(window, 0, budget, ordered);
}

// Judges the workspace by its most recently used window. When that window shows no known profile,
// nothing is stored and the profile remembered earlier stays.
std::optional<std::string> WindowVisibility::rememberSafariProfile(
    const plat::AppInfo& app, const Uuid& workspace, const std::vector<ProfileItem>& items) {
  if (PauseCalls::isFrozen(app.pid)) return std::nullopt;
  WorkspaceManager& wm = WorkspaceManager::shared();
  std::vector<WindowEntry> windows;
  for (const WindowEntry& w : trackableWindowList(app.pid))
    if (wm.owner(w.id) == std::optional<Uuid>(workspace)) windows.push_back(w);
  if (windows.empty()) return std::nullopt;
  const std::vector<WindowID>& mru = WindowTracker::shared().windowMRU();
  auto rankOf = [&](WindowID w) {
    // A window missing from the list gets the list's size as its rank, so it sorts behind every
    // window that is in it.
    return static_cast<size_t>(std::find(mru.begin(), mru.end(), w) - mru.begin());
  };
  std::stable_sort(windows.begin(), windows.end(), [&](const WindowEntry& a, const WindowEntry& b) {
    return rankOf(a.id) < rankOf(b.id);
  });
  std::vector<std::string> names;
  for (const ProfileItem& i : items) names.push_back(i.name);
  std::optional<std::string> profile = safariProfile(windows.front().element, names);
  if (profile) wm.setSafariProfile(workspace, *profile);
  return profile;
}

void WindowVisibility::rememberSafariProfile(const Uuid& leaving) {
  if (!Engine::running()) return;
  for (const plat::AppInfo& app : plat::apps().running()) {
    if (app.bundleID != std::optional<std::string>(kSafari) || app.terminated) continue;
    // Tested before the menus are read, because safariProfileItems makes no such check itself.
    if (PauseCalls::isFrozen(app.pid)) return;
    std::vector<ProfileItem> items = safariProfileItems(app);
    if (!items.empty()) rememberSafariProfile(app, leaving, items);
    return;
  }
}

// Prefers the profile seen now in the workspace's windows and falls back to the remembered one.
// The menu element is returned without being pressed. A remembered profile that the menu no longer
// offers gives nothing.
std::optional<plat::AXElement> WindowVisibility::safariProfileItem(const plat::AppInfo& app,
                                                                   const Uuid& workspace) {
  if (!app.bundleID || !app.bundleID->starts_with(kSafari)) return std::nullopt;
  std::vector<ProfileItem> items = safariProfileItems(app);
  if (items.empty()) return std::nullopt;
  std::optional<std::string> profile = rememberSafariProfile(app, workspace, items);
  if (!profile)
    for (const Workspace& w : WorkspaceManager::shared().workspaces())
      if (w.id == workspace) profile = w.safariProfile;
  if (!profile) return std::nullopt;
  for (const ProfileItem& i : items)
    if (i.name == *profile) {
      plat::logf(kLog, plat::Level::Default, "open here: Safari profile %{private}@", *profile);
      return i.item;
    }
  return std::nullopt;
}

}  // namespace vemble
