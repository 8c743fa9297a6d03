/*
 * Builds the status menu and the main menu as plain Entry values, without touching any user
 * interface. The status menu is a function of Inputs alone: rows are appended from top to bottom,
 * optional sections bring their own separators, and a last pass sets which items are enabled.
 * Small helpers make the entries, so the shown shortcut text is derived from the key and flags in
 * one place. The main menu is a fixed tree that takes no input and keeps the default enabled
 * state.
 */
#include "app/core/StatusMenu.h"

#include <algorithm>
#include <cctype>

#include "input/core/Modifiers.h"

namespace vemble::StatusMenu {

namespace {

Entry menuItem(std::string title, std::string action, std::string key = {}, uint64_t mods = 0) {
  Entry e;
  e.title = std::move(title);
  e.action = std::move(action);
  e.key = std::move(key);
  // Flags without a key are dropped, so an entry with no shortcut has zero modifiers and empty
  // text.
  e.modifiers = e.key.empty() ? 0 : mods;
  e.keyText = keyText(e.key, e.modifiers);
  return e;
}

// Same as menuItem, but the action goes along the responder chain instead of to the delegate.
Entry chainItem(std::string title, std::string action, std::string key = {}, uint64_t mods = 0) {
  Entry e = menuItem(std::move(title), std::move(action), std::move(key), mods);
  e.toDelegate = false;
  return e;
}

Entry topMenu(std::string title, std::vector<Entry> items) {
  Entry e;
  e.title = std::move(title);
  e.submenu = std::move(items);
  return e;
}

}  // namespace

std::string keyText(std::string_view key, uint64_t modifiers) {
  if (key.empty()) return {};
  std::string text = mods::names(modifiers);
  if (!text.empty()) text += "+";
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF. Key "q" with Command gives "Super+Q".
  for (char c : key) text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool validate(std::string_view action, bool updaterCanCheck) {
  return action != "checkForUpdates" || updaterCanCheck;
}

std::vector<Entry> statusMenu(const Inputs& in) {
  std::vector<Entry> m;
  if (in.pendingVersion) {
    m.push_back(menuItem("Update to Vemble " + *in.pendingVersion + "…", "checkForUpdates"));
    m.push_back(Entry::sep());
  }
  if (!in.trusted) {
    Entry warn = menuItem("⚠ Grant Accessibility Access…", "openAXSettings");
    warn.warning = true;
    m.push_back(warn);
    m.push_back(Entry::sep());
  }

  const uint64_t numberMods = kCommand | kOption | kControl | kShift;
  // One stored shortcut stands for the whole row of digits, so its key must be a digit and its
  // flags must include Control, Option or Command. Shift alone (0x20000) gives zero here and turns
  // the number keys off.
  bool numberKeys = in.workspaceNumber &&
                    (in.workspaceNumber->second & (kControl | kOption | kCommand)) != 0 &&
                    in.digitKeys.contains(in.workspaceNumber->first);
  for (size_t i = 0; i < in.workspaces.size(); ++i) {
    const WorkspaceRow& w = in.workspaces[i];
    Entry e = menuItem(w.name, "switchWorkspace:");
    e.represented = w.id;
    bool current = in.active && *in.active == w.id;
    // Badges count from 1 and go on past 9, while the key equivalents stop at the ninth row.
    e.badge = Badge{static_cast<int64_t>(i) + 1, w.colorIndex, current, in.dark};
    if (numberKeys && i < 9) {
      e.key = std::to_string(i + 1);
      // Only the four modifier flags pass; any other bit in the stored flags is cleared before it
      // reaches the entry.
      e.modifiers = in.workspaceNumber->second & numberMods;
      e.keyText = keyText(e.key, e.modifiers);
    }
    m.push_back(e);
  }

  m.push_back(Entry::sep());
  m.push_back(menuItem("New Workspace…", "newWorkspace"));
  m.push_back(menuItem("Manage Workspaces…", "openWorkspaceSettings"));

  if (in.front && in.front->bundleID && in.front->regular &&
      !in.ignoredBundleIDs.contains(*in.front->bundleID)) {
    const std::string& id = *in.front->bundleID;
    std::string name = in.front->name.value_or(id);
    bool pinned = std::find(in.pinned.begin(), in.pinned.end(), id) != in.pinned.end();
    m.push_back(Entry::sep());
    // The suffix applies to the pin title only; the rule item below uses the plain name.
    std::string pinName = in.menuBarBundleIDs.contains(id) ? name + " Settings" : name;
    Entry pin = menuItem("Pin " + pinName + " to All Workspaces", "togglePinned:");
    pin.represented = id;
    pin.checked = pinned;
    m.push_back(pin);
    // Having no active workspace and having one that is not in the list both end as end(), so one
    // test below covers both.
    auto active = in.active ? std::find_if(in.workspaces.begin(), in.workspaces.end(),
                                           [&](const auto& w) { return w.id == *in.active; })
                            : in.workspaces.end();
    if (!pinned && id != in.selfBundleID && active != in.workspaces.end()) {
      Entry rule = menuItem("Always Open " + name + " in " + active->name, "toggleAppRule:");
      rule.represented = id;
      // A rule that points to another workspace leaves this item unchecked.
      rule.checked = in.frontRule && *in.frontRule == active->id;
      m.push_back(rule);
    }
  }

  m.push_back(Entry::sep());
  m.push_back(menuItem("Check for Updates…", "checkForUpdates"));
  m.push_back(menuItem("Send Feedback…", "sendFeedback"));
  m.push_back(menuItem("Vemble Guide", "openGuide"));
  m.push_back(menuItem("Settings…", "openSettings", ",", kCommand));
  m.push_back(chainItem("Quit Vemble", "terminate:", "q", kCommand));

  // Runs after all rows are added so that both update items, the pending version at the top and
  // the check below, follow the updater's state.
  for (Entry& e : m)
    if (!e.separator) e.enabled = validate(e.action, in.updaterCanCheck);
  return m;
}

std::vector<Entry> mainMenu() {
  return {
      topMenu("Vemble",
              {menuItem("About Vemble", "openAboutFromMenu"), Entry::sep(),
               menuItem("Settings…", "openSettingsFromMenu", ",", kCommand), Entry::sep(),
               chainItem("Hide Vemble", "hide:", "h", kCommand),
               chainItem("Hide Others", "hideOtherApplications:", "h", kCommand | kOption),
               chainItem("Show All", "unhideAllApplications:"), Entry::sep(),
               chainItem("Quit Vemble", "terminate:", "q", kCommand)}),
      topMenu("Edit",
              {chainItem("Undo", "undo:", "z", kCommand),
               chainItem("Redo", "redo:", "z", kCommand | kShift), Entry::sep(),
               chainItem("Cut", "cut:", "x", kCommand), chainItem("Copy", "copy:", "c", kCommand),
               chainItem("Paste", "paste:", "v", kCommand),
               chainItem("Select All", "selectAll:", "a", kCommand)}),
      topMenu("Window", {chainItem("Close", "performClose:", "w", kCommand),
                         chainItem("Minimize", "performMiniaturize:", "m", kCommand)}),
      topMenu("Help", {menuItem("Vemble Guide", "openGuide")}),
  };
}

}  // namespace vemble::StatusMenu
