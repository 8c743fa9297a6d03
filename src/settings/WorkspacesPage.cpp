// The Workspaces page: one row per workspace (rename, reorder by dragging, options, delete), New
// Workspace, Delete All and the footer that explains them. Every change goes through the
// workspace manager; the rows are redrawn from a fresh snapshot.

#include <algorithm>
#include <map>
#include <optional>

#include "base/Text.h"
#include "platform/Alerts.h"
#include "platform/Apps.h"
#include "platform/Log.h"
#include "platform/Menus.h"
#include "platform/Platform.h"
#include "platform/Sounds.h"
#include "settings/PageModels.h"
#include "settings/Pages.h"
#include "store/SettingsManager.h"
#include "workspaces/ShortcutsList.h"
#include "workspaces/Workspace.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

using plat::FormEvent;
using plat::FormNode;
using Style = FormNode::Style;

constexpr std::string_view kWorkspacesLog = "Workspaces";

// "1 window", else "%lld windows".
std::string windowCount(int n) {
  return n == 1 ? "1 window" : std::to_string(n) + " windows";
}

// Two names joined with "and", more as "a, b, and c".
std::string listed(const std::vector<std::string>& names) {
  // An empty list gives an empty string and a single name stands alone.
  if (names.size() <= 1) return names.empty() ? "" : names.front();
  if (names.size() == 2) return names[0] + " and " + names[1];
  std::string out;
  for (size_t i = 0; i + 1 < names.size(); ++i) out += names[i] + ", ";
  return out + "and " + names.back();
}

// Gives null for an unknown id. The pointer leads into the manager's list, so use it at once and
// do not keep it across a call that creates or deletes workspaces.
const Workspace* workspace(const Uuid& id) {
  for (const Workspace& w : WorkspaceManager::shared().workspaces())
    if (w.id == id) return &w;
  return nullptr;
}

bool isPinnedID(const std::string& id) {
  return SettingsManager::shared().isPinned(id);
}

// One row's own state: what the name field holds, its options and whether they are open.
struct RowState {
  // Holds what is typed, which may differ from the workspace's name until `commit` applies or
  // discards it.
  std::string text;
  std::string shortcut;
  // `apps` have a rule that opens them in this workspace; `addable` are candidates the Add App
  // menu offers.
  std::vector<ListedApp> apps, addable;
  bool showDetails = false;
};

// `rows_` is the last snapshot of the workspaces, while `state_` keeps by id what the snapshot
// lacks, so typed names and open options survive a new one. User events enter through `act`, which
// changes the manager or the local state; `reload` and `reloadAllApps` then bring the page up to
// date, and `redraw` has `body` read again. Drags and focus are tracked by id, not position,
// because positions change.
class WorkspacesPage final : public SettingsPage {
 public:
  using SettingsPage::SettingsPage;

  void appeared() override {
    rows_ = WorkspaceRowModel::all();
    // The Shortcuts tool runs once for the page; every row offers what it lists.
    std::weak_ptr<bool> alive = this->alive();
    // The names may arrive later or after the page is gone, hence the check. Until then the picker
    // offers only None and the shortcut already set.
    ShortcutsList::load([this, alive](std::vector<std::string> names) {
      if (auto a = alive.lock(); !a || !*a) return;
      shortcutNames_ = std::move(names);
      redraw();
    });
    // Listed once and shared, so the candidates are not gathered again for each row.
    const std::vector<ListedApp> running = ListedApp::candidates();
    for (const WorkspaceRowModel& r : rows_) rowAppeared(r, running);
    // A change of pins is observed twice: here for the rows and below for the app lists, which
    // leave pinned apps out.
    for (std::string_view name : {activeWorkspaceChanged, pinnedChanged})
      observe(std::string(name), [this] { reload(); });
    for (std::string_view name : {appRulesChanged, pinnedChanged, runningAppsChanged})
      observe(std::string(name), [this] { reloadAllApps(); });
    // Both lists are read again when the program becomes active, to catch what changed meanwhile.
    onBecameActive([this] {
      reload();
      reloadAllApps();
    });
    redraw();
  }

  FormNode body() override;
  bool act(const FormEvent& e) override;

 private:
  // ---- The list ----
  void reload() {
    std::vector<WorkspaceRowModel> fresh = WorkspaceRowModel::all();
    // An unchanged snapshot ends here without a redraw; callers that changed only local state must
    // redraw themselves.
    if (fresh == rows_) return;
    // The old names are noted before `rows_` is replaced, to tell new rows and renamed ones from
    // the rest.
    std::map<Uuid, std::string> names;
    for (const WorkspaceRowModel& r : rows_) names[r.id] = r.name;
    rows_ = std::move(fresh);
    std::optional<std::vector<ListedApp>> running;
    for (const WorkspaceRowModel& r : rows_) {
      auto known = names.find(r.id);
      if (known == names.end()) {
        // Candidates are gathered only once a new row needs them, and then shared by further new
        // rows.
        if (!running) running = ListedApp::candidates();
        rowAppeared(r, *running);
      } else if (known->second != r.name) {
        state_[r.id].text = r.name;  // the field follows the snapshot's name
      }
    }
    redraw();
  }

  // Gives the row's position, or nothing when no id is set or its workspace is gone.
  std::optional<int> indexOf(const std::optional<Uuid>& id) const {
    if (!id) return std::nullopt;
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].id == *id) return static_cast<int>(i);
    return std::nullopt;
  }

  // Where the row draws the drop line: -1 top, 1 bottom, 0 none.
  int insertionEdge(const WorkspaceRowModel& row) const {
    // No line without a drag, on rows other than the drop target, or on the dragged row itself.
    if (dropTarget_ != row.id || !dragging_ || *dragging_ == row.id) return 0;
    auto from = indexOf(dragging_), target = indexOf(row.id);
    if (!from || !target) return 0;
    // Nothing goes above Main, so its line is at the bottom. The row at position 1 already sits
    // there, so it shows none.
    if (row.isMain) return *from == 1 ? 0 : 1;
    // The line shows where the row will land: dragging from 1 onto 3 puts it below row 3, from 3
    // onto 1 above row 1.
    return *target >= *from ? 1 : -1;
  }

  bool drop(const WorkspaceRowModel& row, const std::string& dropped) {
    bool moved = false;
    // Only the drag that started at one of our handles moves anything: text dropped from
    // elsewhere, or after a drag that ended outside the rows, is not a reorder.
    if (dragging_ && dropped == dragging_->string()) {
      auto from = indexOf(dragging_), target = indexOf(row.id);
      if (from && target) {
        // Position 0 belongs to Main, so a drop on Main (target 0) becomes a move to 1.
        WorkspaceManager::shared().moveWorkspace(*from, std::max(*target, 1));
        reload();
        moved = true;
      }
    }
    // The drag is over whether or not something moved, so the drop line must go.
    dragging_.reset();
    dropTarget_.reset();
    redraw();
    return moved;
  }

  void newWorkspace() {
    WorkspaceManager& wm = WorkspaceManager::shared();
    const Workspace w = wm.createWorkspace(wm.nextNewWorkspaceName());
    plat::logf(kWorkspacesLog, plat::Level::Default, "blank workspace %{private}@", w.name);
    // Must come before the focus is set: it brings the new row and its name into the page, and
    // only then is there a field to focus.
    reload();
    setFocused(w.id);
  }

  void setFocused(std::optional<Uuid> id) {
    if (focused_ == id) return;
    const std::optional<Uuid> left = focused_;
    // Set before the commit, which may redraw; otherwise the field being left would be drawn as
    // focused again.
    focused_ = id;
    // The focus leaving a name field applies it.
    if (left) commit(*left);
    redraw();
  }

  void confirmDelete(const WorkspaceRowModel& row) {
    plat::AlertSpec spec;
    spec.style = plat::AlertSpec::Style::Warning;
    spec.message = "Delete “" + row.name + "”?";
    spec.info = "Its windows move to Main. Nothing is closed.";
    spec.buttons = {{"Delete", plat::AlertButton::Role::Destructive},
                    {"Cancel", plat::AlertButton::Role::Cancel}};
    spec.asSheetOnSettings = true;
    const Uuid id = row.id;
    // Button 0 is Delete, the first in the list above.
    if (plat::alerts().runModal(spec).button == 0) WorkspaceManager::shared().deleteWorkspace(id);
  }

  void confirmDeleteAll() {
    plat::AlertSpec spec;
    spec.style = plat::AlertSpec::Style::Warning;
    spec.message = "Delete all workspaces?";
    spec.info =
        "Every workspace except Main is deleted. Their windows move to Main; nothing is "
        "closed.";
    spec.buttons = {{"Delete All", plat::AlertButton::Role::Destructive},
                    {"Cancel", plat::AlertButton::Role::Cancel}};
    spec.asSheetOnSettings = true;
    if (plat::alerts().runModal(spec).button != 0) return;
    WorkspaceManager& wm = WorkspaceManager::shared();
    // Deleting changes the manager's list, so the loop walks a copy.
    const std::vector<Workspace> copy = wm.workspaces();
    for (const Workspace& w : copy)
      if (w.id != wm.mainWorkspaceID()) wm.deleteWorkspace(w.id);
    reload();
  }

  std::string footer() const {
    SettingsManager& s = SettingsManager::shared();
    std::string out;
    // The first sentence is left out when the number shortcut is off.
    if (auto number = s.shortcut(HotkeyAction::workspaceNumber)) {
      std::string caps = text::joined(number->keycaps(true), " ");
      // Removes the joining spaces and any inside a cap, so "A" and "B" read "AB".
      caps.erase(std::remove(caps.begin(), caps.end(), ' '), caps.end());
      out += caps + " goes to a workspace by its number. ";
    }
    out +=
        "Drag ≡ to reorder (or drag it in the workspace pie). Deleting a workspace here moves "
        "its windows to Main. ";
    // The setting decides what a plain ✕ does, and ⌥ does the opposite, so each branch names a
    // different pie command's key. Without a key the brackets are left out.
    if (s.deleteClosesWindows()) {
      out += "In the workspace pie, the ✕";
      if (auto key = s.pieKeyName(PieCommand::delete_)) out += " (or " + *key + ")";
      out += " closes them first; ⌥ keeps them.";
    } else {
      out += "In the workspace pie, ⌥ on the ✕";
      if (auto key = s.pieKeyName(PieCommand::deleteOther)) out += " (or " + *key + ")";
      out += " closes them first.";
    }
    return out;
  }

  // ---- One row ----
  void rowAppeared(const WorkspaceRowModel& row, const std::vector<ListedApp>& running) {
    // Creates the state on first use. An existing one gets its name, shortcut and apps anew but
    // keeps its options open or closed.
    RowState& st = state_[row.id];
    st.text = row.name;
    const Workspace* w = workspace(row.id);
    st.shortcut = w && w->shortcutName ? *w->shortcutName : "";
    reloadApps(row.id, running);
  }

  // `running`: the applications one could add, listed once for every row.
  void reloadApps(const Uuid& id, const std::vector<ListedApp>& running) {
    RowState& st = state_[id];
    st.apps.clear();
    for (const std::string& bundleID : SettingsManager::shared().apps(id))
      st.apps.emplace_back(bundleID);
    sortByName(st.apps);
    st.addable.clear();
    const auto rules = SettingsManager::shared().appWorkspaceRules();
    for (const ListedApp& app : running) {
      auto rule = rules.find(app.id);
      // A rule that holds a workspace id already sends the app somewhere, here or elsewhere, so it
      // is not offered. A rule with another value does not exclude it.
      if (rule != rules.end() && Uuid::parse(rule->second)) continue;
      if (isPinnedID(app.id)) continue;
      st.addable.push_back(app);
    }
  }

  // Refills every row, since a rule given to one workspace takes the app out of the others' menus.
  void reloadAllApps() {
    const std::vector<ListedApp> running = ListedApp::candidates();
    for (const WorkspaceRowModel& r : rows_) reloadApps(r.id, running);
    redraw();
  }

  void commit(const Uuid& id) {
    const WorkspaceRowModel* row = rowOf(id);
    if (!row) return;
    // A reference into a `std::map` stays valid when entries are added, so it holds even if
    // `reload` adds rows.
    RowState& st = state_[id];
    const std::string t = text::trimmed(st.text);
    // An empty or unchanged name, or any text for Main, is not applied, and the field returns to
    // the current name. For example, "  Work " is applied as "Work", while blanks alone restore
    // the old name.
    if (!t.empty() && t != row->name && !row->isMain) {
      WorkspaceManager& wm = WorkspaceManager::shared();
      const std::string name = wm.isDuplicateName(t, id) ? wm.uniqueName(t) : t;
      wm.renameWorkspace(id, name);
      // The snapshot now has a different name, so this also puts the final one, trimmed and
      // perhaps made unique, into the field.
      reload();
    } else {
      st.text = row->name;
    }
  }

  const WorkspaceRowModel* rowOf(const Uuid& id) const {
    for (const WorkspaceRowModel& r : rows_)
      if (r.id == id) return &r;
    return nullptr;
  }

  // With shortcut "S" and apps A and B the line reads: Runs “S” · Opens A and B. With neither
  // there is no line at all.
  std::optional<std::string> extrasLine(const RowState& st) const {
    std::vector<std::string> parts;
    if (!st.shortcut.empty()) parts.push_back("Runs “" + st.shortcut + "”");
    if (!st.apps.empty()) {
      std::vector<std::string> names;
      for (const ListedApp& a : st.apps) names.push_back(a.name);
      parts.push_back("Opens " + listed(names));
    }
    if (parts.empty()) return std::nullopt;
    return text::joined(parts, " · ");
  }

  void chooseApp(const WorkspaceRowModel& row) {
    auto path = plat::filePanels().chooseApplication(
        "/usr/share/applications", "Choose an app whose new windows always open in " + row.name);
    // No path means nothing was chosen.
    if (!path) return;
    // A bundle's own identifier is tried first; the file name of a desktop entry serves only when
    // there is none.
    auto stored = plat::apps().infoPlist(*path, "CFBundleIdentifier");
    std::optional<std::string> bundleID = stored ? asString(*stored) : std::nullopt;
    // A desktop entry is named by its file: "org.mozilla.firefox.desktop" is that application.
    constexpr std::string_view kEntry = ".desktop";
    if (!bundleID && path->ends_with(kEntry)) {
      // For "/usr/share/applications/foo.desktop" this leaves "foo.desktop", and the next line
      // "foo". A path without a slash is taken whole, as `npos` + 1 is 0.
      std::string file = path->substr(path->rfind('/') + 1);
      bundleID = file.substr(0, file.size() - kEntry.size());
    }
    if (!bundleID || bundleID->empty()) return;
    // This program, the ignored applications and pinned ones get no rule; the beep tells the user
    // the choice was not taken.
    if (*bundleID == plat::apps().self().bundleID() ||
        WorkspaceManager::ignoredBundleIDs().count(*bundleID) || isPinnedID(*bundleID)) {
      plat::sounds().beep();
      return;
    }
    // Nothing is redrawn here: the app lists are filled again when `appRulesChanged` arrives.
    WorkspaceManager::shared().setAppWorkspace(*bundleID, row.id);
  }

  FormNode rowNode(const WorkspaceRowModel& row);
  FormNode details(const WorkspaceRowModel& row, RowState& st);

  std::vector<WorkspaceRowModel> rows_;
  std::map<Uuid, RowState> state_;
  // The user's shortcuts as the Shortcuts tool listed them when the page came on screen.
  std::vector<std::string> shortcutNames_;
  // `dragging_` lasts from a handle's drag start to its end or drop, `dropTarget_` is the row
  // under the drag, and `focused_` is the row whose name field has the focus.
  std::optional<Uuid> dragging_, dropTarget_, focused_;
};

FormNode WorkspacesPage::rowNode(const WorkspaceRowModel& row) {
  using namespace form;
  RowState& st = state_[row.id];
  const std::string key = row.id.string();
  FormNode handle = button("ws.handle:" + key, "", "line.3.horizontal");
  if (row.isMain) {
    // Main cannot be moved, but its handle is hidden rather than left out, so every row has the
    // same parts.
    handle.hidden = true;
    handle.enabled = false;
  } else {
    handle.help = "Drag to reorder";
    // The row's id as text, the form `drop` compares with the dragged workspace's id.
    handle.detail = key;
  }
  FormNode icons = form::row({});
  for (const auto& icon : row.icons) icons.children.push_back(PageModels::appIcon("", 13, icon));
  FormNode badge;
  badge.kind = FormNode::Kind::keycap;
  badge.text = std::to_string(row.number);
  icons.children.push_back(badge);
  FormNode name;
  if (row.isMain) {
    name = label(row.name);
  } else {
    name.kind = FormNode::Kind::field;
    name.id = "ws.name:" + key;
    // Taken from the row's state, not the snapshot, so a redraw does not lose unapplied text.
    name.text = st.text;
    name.detail = "Name";
    name.on = focused_ == row.id;
  }
  FormNode line = form::row({handle, icons, name, stretch()});
  if (auto extras = extrasLine(st)) line.children.push_back(label(*extras, Style::caption));
  if (row.isCurrent) line.children.push_back(label("Current", Style::caption));
  line.children.push_back(label(windowCount(row.windows), Style::caption));
  FormNode info = button("ws.info:" + key, "", "info.circle");
  info.help = row.name + "'s options";
  line.children.push_back(info);
  // Carries the workspace's id, from which `act` finds the row under a drag.
  line.id = "ws.row:" + key;
  line.on = true;  // takes drops
  line.value = insertionEdge(row);
  if (!st.showDetails) return line;
  return column({line, details(row, st)});
}

FormNode WorkspacesPage::details(const WorkspaceRowModel& row, RowState& st) {
  using namespace form;
  const std::string key = row.id.string();
  FormNode box = column();
  box.id = "ws.details:" + key;
  // Main gets neither colors here nor the delete button at the end.
  if (!row.isMain) {
    FormNode dots = form::row({label("Color"), stretch()});
    const auto& names = WorkspacePalette::names();
    for (size_t i = 0; i < names.size(); ++i) {
      // The palette index is the last part of the id; `act` reads it back as the new color.
      FormNode dot = button("ws.color:" + key + ":" + std::to_string(i), names[i]);
      dot.on = static_cast<int64_t>(i) == row.colorIndex;
      // The chosen colour reads in the accent.
      if (dot.on) dot.style = Style::link;
      dots.children.push_back(dot);
    }
    box.children.push_back(form::section("", {dots}));
  }
  std::vector<std::pair<std::string, std::string>> choices = {{"", "None"}};
  const bool listedHere =
      std::find(shortcutNames_.begin(), shortcutNames_.end(), st.shortcut) != shortcutNames_.end();
  // A shortcut that is set but not in the list, because the names have not arrived or it no longer
  // exists, is still offered, so the picker can show the current choice.
  if (!st.shortcut.empty() && !listedHere) choices.emplace_back(st.shortcut, st.shortcut);
  // A divider with an empty title; `act` treats choosing "-" as no change.
  if (!shortcutNames_.empty()) choices.emplace_back("-", "");
  for (const std::string& n : shortcutNames_) choices.emplace_back(n, n);
  box.children.push_back(
      form::section("", {picker("ws.shortcut:" + key, "Run Shortcut", st.shortcut, choices)},
                    {label("Runs each time you switch to " + row.name + ".", Style::caption)}));
  std::vector<FormNode> apps;
  for (const ListedApp& app : st.apps) {
    // The app's id goes last because `act` splits only at the first two colons, so the rest stays
    // whole.
    FormNode remove = button("ws.removeApp:" + key + ":" + app.id, "", "minus.circle.fill");
    remove.help = "Remove " + app.name;
    FormNode line = form::row({});
    if (app.icon) line.children.push_back(PageModels::appIcon(app, 18));
    line.children.push_back(label(app.name));
    line.children.push_back(stretch());
    line.children.push_back(remove);
    apps.push_back(line);
  }
  FormNode add;
  add.kind = FormNode::Kind::menu;
  add.id = "ws.addApp:" + key;
  add.text = "Add App";
  for (const ListedApp& app : st.addable)
    add.children.push_back(button("ws.ruleApp:" + key + ":" + app.id, app.name));
  // The divider is added only when there are apps above it to set apart from Choose App….
  if (!st.addable.empty()) {
    FormNode divider;
    divider.kind = FormNode::Kind::gap;
    add.children.push_back(divider);
  }
  add.children.push_back(button("ws.chooseApp:" + key, "Choose App…"));
  apps.push_back(form::row({add, stretch()}));
  box.children.push_back(form::section(
      "Apps That Open Here", std::move(apps),
      {label("Every new window of these apps goes to " + row.name + ".", Style::caption)}));
  if (!row.isMain) {
    FormNode del = button("ws.delete:" + key, "Delete Workspace…");
    del.style = Style::problem;
    box.children.push_back(del);
  }
  return box;
}

FormNode WorkspacesPage::body() {
  using namespace form;
  std::vector<FormNode> lines;
  for (const WorkspaceRowModel& r : rows_) lines.push_back(rowNode(r));
  FormNode buttons = form::row({button("ws.new", "New Workspace", "plus"), stretch()});
  // Main is always kept, so Delete All needs at least one row besides it.
  if (rows_.size() >= 2) {
    FormNode all = button("ws.deleteAll", "Delete All…");
    all.style = Style::problem;
    buttons.children.push_back(all);
  }
  lines.push_back(buttons);
  // The options' button is drawn, not written: no font need have "ⓘ".
  FormNode options = label(
      "holds a workspace's options: its color, a Shortcut to run on switching in, and apps "
      "that always open there.",
      Style::caption);
  options.symbol = "info.circle";
  return column({form::section("", std::move(lines),
                               {label(footer(), Style::caption), form::gap(6), options})});
}

bool WorkspacesPage::act(const FormEvent& e) {
  // "<verb>:<uuid>[:<rest>]"
  const size_t colon = e.id.find(':');
  // An id of another kind is declined, which lets the window offer a click to the key rows.
  if (e.id.rfind("ws.", 0) != 0) return false;
  // For "ws.color:<uuid>:3" the verb is "ws.color", `id` the uuid and `extra` "3". An id without a
  // colon is all verb.
  const std::string verb = e.id.substr(0, colon);
  if (verb == "ws.new") {
    newWorkspace();
    return true;
  }
  if (verb == "ws.deleteAll") {
    confirmDeleteAll();
    return true;
  }
  if (colon == std::string::npos) return false;
  const std::string rest = e.id.substr(colon + 1);
  const size_t second = rest.find(':');
  auto id = Uuid::parse(rest.substr(0, second));
  const std::string extra = second == std::string::npos ? "" : rest.substr(second + 1);
  if (!id) return false;
  const WorkspaceRowModel* found = rowOf(*id);
  // The workspace has gone since the page was drawn; the event counts as handled and changes
  // nothing.
  if (!found) return true;
  // A copy, because `reload` replaces `rows_` and would leave the pointer dangling.
  const WorkspaceRowModel row = *found;
  RowState& st = state_[row.id];
  WorkspaceManager& wm = WorkspaceManager::shared();
  if (e.kind == FormEvent::Kind::drag) {
    // Only a handle starts a drag, and never Main's.
    if (e.key == "start" && verb == "ws.handle" && !row.isMain) {
      dragging_ = row.id;
    } else if (e.key == "end") {
      dragging_.reset();
      dropTarget_.reset();
    } else if (e.key == "enter") {
      dropTarget_ = row.id;
    } else if (e.key == "leave") {
      // Cleared only if this row is still the target: when the next row's enter arrives before
      // this leave, the newer target must stay.
      if (dropTarget_ == row.id) dropTarget_.reset();
    } else if (e.key == "drop") {
      drop(row, e.text);
      // Returns at once because `drop` has already redrawn.
      return true;
    }
    redraw();
    return true;
  }
  if (verb == "ws.name") {
    st.text = e.text;
    // Cleared directly rather than through `setFocused`, which would commit the name a second
    // time.
    if (focused_ == row.id) focused_.reset();
    commit(row.id);
    redraw();
  } else if (verb == "ws.info") {
    st.showDetails = !st.showDetails;
    redraw();
  } else if (verb == "ws.color") {
    wm.setColor(row.id, std::stoll(extra));
    reload();
  } else if (verb == "ws.shortcut") {
    // Choosing None sends an empty text, stored as no shortcut. The redraw after "-" puts the
    // picker back on the kept choice.
    st.shortcut = e.text == "-" ? st.shortcut : e.text;
    wm.setShortcut(row.id, st.shortcut.empty() ? std::nullopt : std::optional(st.shortcut));
    redraw();
  } else if (verb == "ws.removeApp") {
    // Here `extra` is the application's id, and giving no workspace removes its rule.
    wm.setAppWorkspace(extra, std::nullopt);
  } else if (verb == "ws.ruleApp") {
    wm.setAppWorkspace(extra, row.id);
  } else if (verb == "ws.chooseApp") {
    chooseApp(row);
  } else if (verb == "ws.delete") {
    // The options are closed before the alert appears, and stay closed if the user cancels.
    st.showDetails = false;
    redraw();
    confirmDelete(row);
  } else {
    // An unknown verb, or a plain click on a handle, is left to the caller.
    return false;
  }
  return true;
}

}  // namespace

// The class is private to this unit, so this is how a page is made; `redraw` is what the page
// calls to have its `body` shown again.
std::unique_ptr<SettingsPage> makeWorkspacesPage(std::function<void()> redraw) {
  return std::make_unique<WorkspacesPage>(std::move(redraw));
}

}  // namespace vemble
