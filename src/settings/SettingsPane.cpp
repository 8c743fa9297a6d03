/*
 * Keeps the fixed facts about the settings panes and finds panes from text. Lookup comes in three
 * strengths: `fromRawValue` wants the exact raw value, `named` accepts loose spellings and
 * aliases, and `SettingsHit::find` searches titles and terms in sidebar order. The lists and
 * tables are built on first use and returned by reference, so callers share one copy. They are
 * separate from each other: a new pane needs its place in `all`, in one of the two groups, in the
 * raw value and title switches and in the search terms.
 */
#include "settings/SettingsPane.h"

#include <map>

#include "base/Text.h"

namespace vemble {

namespace SettingsPanes {

namespace {

using P = SettingsPane;

// Lowercases and keeps only letters and numbers, so spacing and punctuation don't matter: "Pie
// Look & Feel" becomes "pielookfeel". Working in UTF-32 tests whole characters, not the bytes of
// one.
std::string reducedPaneName(std::string_view s) {
  std::u32string kept;
  for (char32_t c : text::toUtf32(text::lowercased(s)))
    if (text::isLetterOrNumber(c)) kept.push_back(c);
  return text::fromUtf32(kept);
}

}  // namespace

// The panes that `fromRawValue` and `named` scan. The order matters to `named`, whose prefix pass
// returns the first match, and it differs from the sidebar's.
const std::vector<SettingsPane>& all() {
  static const std::vector<SettingsPane> panes = {
      P::general,      P::workspaces, P::pinned,    P::smartFreeze, P::keyboard,
      P::workspacePie, P::appPie,     P::windowPie, P::pieLook,     P::about};
  return panes;
}

const std::vector<SettingsPane>& appGroup() {
  static const std::vector<SettingsPane> group = {P::general, P::keyboard, P::about};
  return group;
}

const std::vector<SettingsPane>& featureGroup() {
  static const std::vector<SettingsPane> group = {P::workspaces, P::workspacePie, P::appPie,
                                                  P::windowPie,  P::pieLook,      P::pinned,
                                                  P::smartFreeze};
  return group;
}

// The app group followed by the feature group, joined once. Together their 3 and 7 panes are the
// ten of `all`; a pane left out of both groups would also be missing from the search.
const std::vector<SettingsPane>& sidebarOrder() {
  static const std::vector<SettingsPane> order = [] {
    std::vector<SettingsPane> o = appGroup();
    o.insert(o.end(), featureGroup().begin(), featureGroup().end());
    return o;
  }();
  return order;
}

// More than a label: `fromRawValue`, `named`, `SettingsHit::id` and some guide slugs are built on
// these strings, so changing one changes them all.
std::string_view rawValue(SettingsPane pane) {
  switch (pane) {
    case P::general:
      return "general";
    case P::workspaces:
      return "workspaces";
    case P::pinned:
      return "pinned";
    case P::smartFreeze:
      return "smartFreeze";
    case P::keyboard:
      return "keyboard";
    case P::workspacePie:
      return "workspacePie";
    case P::appPie:
      return "appPie";
    case P::windowPie:
      return "windowPie";
    case P::pieLook:
      return "pieLook";
    case P::about:
      return "about";
  }
  return "";
}

// Titles are also matched by `named` and `SettingsHit::find`, so a new title changes which words
// lead to the pane.
std::string_view title(SettingsPane pane) {
  switch (pane) {
    case P::general:
      return "General";
    case P::workspaces:
      return "Workspaces";
    case P::pinned:
      return "Pinned Apps";
    case P::smartFreeze:
      return "Dodar Idovav";
    case P::keyboard:
      return "Keyboard";
    case P::workspacePie:
      return "Workspace Pie";
    case P::appPie:
      return "App Pie";
    case P::windowPie:
      return "Window Pie";
    case P::pieLook:
      return "Pie Look & Feel";
    case P::about:
      return "About";
  }
  return "";
}

// Case counts here: "pieLook" is found, "pielook" is not. `named` is the forgiving one.
std::optional<SettingsPane> fromRawValue(std::string_view raw) {
  for (SettingsPane p : all())
    if (rawValue(p) == raw) return p;
  return std::nullopt;
}

// The cases spell out slugs that differ from the raw value; General, Workspaces and Keyboard fall
// to the default and use theirs. About has an empty slug, which makes its address the guide's
// root.
std::string_view guideSlug(SettingsPane pane) {
  switch (pane) {
    case P::pinned:
      return "pinned-apps";
    case P::smartFreeze:
      return "smart-freeze";
    case P::workspacePie:
      return "workspace-pie";
    case P::appPie:
      return "app-pie";
    case P::windowPie:
      return "window-pie";
    case P::pieLook:
      return "pies";
    case P::about:
      return "";
    default:
      return rawValue(pane);
  }
}

// No slash is added after `siteBase`, so it must end in one: "site/" with the Pie Look pane gives
// "site/guide/pies".
std::string guideURL(SettingsPane pane, std::string_view siteBase) {
  return std::string(siteBase) + "guide/" + std::string(guideSlug(pane));
}

// Each term is both matched and shown as the hit's text, so synonyms such as "Colour" appear as
// written. A term may stand under two panes, as "Show the pie after" does.
const std::vector<std::string>& searchTerms(SettingsPane pane) {
  static const std::map<SettingsPane, std::vector<std::string>> terms = {
      {P::general,
       {"Launch at login", "Show menu bar icon", "Show workspace name in the menu bar",
        "Colored menu bar icon", "Each display switches on its own", "Displays", "Monitors",
        "Swipe between workspaces", "Trackpad", "Fingers", "Open links in this workspace",
        "Browser", "Cover the edges of tucked-away windows", "Wallpaper", "Accessibility",
        "Permissions", "Screen Recording"}},
      {P::workspaces,
       {"Add, rename, reorder or delete workspaces", "Run Shortcut", "Apps that open here",
        "Always open an app in a workspace", "Workspace names", "Workspace color", "Colour"}},
      {P::pinned, {"Pin apps to all workspaces", "Spotify", "Music", "Unpin"}},
      {P::smartFreeze,
       {"Pause idle apps in other workspaces", "Running apps", "Always", "Never", "Battery",
        "Memory"}},
      {P::keyboard,
       {"Shortcuts",
        "Hotkeys",
        "Keys",
        "Workspace pie shortcut",
        "App pie shortcut",
        "Window pie shortcut",
        "⌘Tab",
        "Command Tab",
        "Go to workspace",
        "Previous workspace",
        "Next workspace",
        "Hyper Key + 1–9 goes to a workspace",
        "Caps Lock",
        "Select the hovered item",
        "Rename the workspace under the pointer",
        "Delete a workspace",
        "Open its apps",
        "Hide or show the selected app",
        "Close its windows here",
        "Quit the selected app",
        "Pin or unpin the selected app",
        "Keep the selected app",
        "Minimize the selected window",
        "Close the selected window"}},
      {P::workspacePie,
       {"Workspace pie", "Deleting a workspace closes its windows", "Switch workspaces"}},
      {P::appPie, {"App pie", "Show the pie after", "Click the app in front to hide it"}},
      {P::windowPie, {"Window pie", "Show the pie after", "Switch windows"}},
      {P::pieLook, {"Size", "Reach", "Animations", "Volume", "Sound", "Trackpad haptics"}},
      {P::about,
       {"Send Feedback", "Check for Updates Automatically", "Software Update", "Replay the Tour",
        "Reset Vemble", "Version"}},
  };
  // `at` throws for a pane without an entry, and the search asks for every pane in the sidebar, so
  // a new pane needs one here even if its list is empty.
  return terms.at(pane);
}

// Tries aliases, then exact names, then the start of a title. "Hotkeys" is an alias for Keyboard,
// "window-pie" equals a raw value once reduced, and "work" falls to the last pass, where
// Workspaces wins over Workspace Pie because it comes earlier in `all`.
std::optional<SettingsPane> named(std::string_view name) {
  std::string n = reducedPaneName(name);
  // Every title starts with an empty string, so without this a name of spaces or punctuation alone
  // would open the first pane.
  if (n.empty()) return std::nullopt;
  // Keys must be in reduced form, lowercase with no spaces or punctuation, because they are
  // compared with the reduced name.
  static const std::map<std::string, SettingsPane> aliases = {
      {"shortcuts", P::keyboard}, {"hotkeys", P::keyboard},  {"keys", P::keyboard},
      {"pies", P::pieLook},       {"piemenus", P::pieLook},  {"pie", P::pieLook},
      {"freeze", P::smartFreeze}, {"pinnedapps", P::pinned}, {"pin", P::pinned}};
  if (auto it = aliases.find(n); it != aliases.end()) return it->second;
  // A full pass of its own, so that an exact name wins over an earlier pane whose title merely
  // begins with it.
  for (SettingsPane p : all())
    if (text::lowercased(rawValue(p)) == n || reducedPaneName(title(p)) == n) return p;
  for (SettingsPane p : all())
    if (reducedPaneName(title(p)).starts_with(n)) return p;
  return std::nullopt;
}

}  // namespace SettingsPanes

// The raw value in front keeps equal terms apart: "Show the pie after" gets one id under App Pie
// and another under Window Pie.
std::string SettingsHit::id() const {
  return std::string(SettingsPanes::rawValue(pane)) + term;
}

// An entry is a hit when it contains each word of the query, in any order and even inside longer
// words: "pie show" finds "Show the pie after". The words must all fall in one entry, not be
// spread over a pane's terms. Hits come in sidebar order, a pane's title before its terms.
std::vector<SettingsHit> SettingsHit::find(std::string_view query) {
  std::vector<std::string> words;
  std::string lower = text::lowercased(query);
  size_t start = 0;
  // Splits on spaces only. For "pie  size", with two spaces, it takes "pie", skips the empty piece
  // at 4, takes "size" from 5 to 9, then sets `start` to 10, past the length of 9, and stops.
  while (start <= lower.size()) {
    size_t end = lower.find(' ', start);
    if (end == std::string::npos) end = lower.size();
    if (end > start) words.push_back(lower.substr(start, end - start));
    start = end + 1;
  }
  std::vector<SettingsHit> hits;
  // With no words the test below would pass for every entry, and a blank query would list
  // everything.
  if (words.empty()) return hits;
  for (SettingsPane pane : SettingsPanes::sidebarOrder()) {
    std::vector<std::string> entries = {std::string(SettingsPanes::title(pane))};
    const auto& terms = SettingsPanes::searchTerms(pane);
    entries.insert(entries.end(), terms.begin(), terms.end());
    for (const std::string& entry : entries) {
      // Lowercased for the comparison only; the hit keeps the entry as written.
      std::string e = text::lowercased(entry);
      bool all = true;
      for (const std::string& w : words)
        if (e.find(w) == std::string::npos) {
          all = false;
          break;
        }
      if (all) hits.push_back({entry, pane});
    }
  }
  return hits;
}

}  // namespace vemble
