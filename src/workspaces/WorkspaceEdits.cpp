// Creating a workspace with its name and colour, and the edits of one: its place in the list, name,
// colour, macOS shortcut and Safari profile. A refused edit changes and posts nothing.

#include <set>
#include <string>
#include <utility>

#include "base/Text.h"
#include "workspaces/ManagerShared.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using namespace manager;

namespace {
// The first name offered; numbered variants are built from it.
constexpr std::string_view kNewWorkspace = "New Workspace";
}  // namespace

Workspace WorkspaceManager::createWorkspace(const std::string& name) {
  Workspace w{Uuid::random(), name, {}, {}, nextColorIndex(), std::nullopt, std::nullopt};
  // Advanced after the colour was picked, so the new workspace used the old counter value.
  ++colorCounter_;
  std::vector<Workspace> list = workspaces_;
  list.push_back(w);
  setWorkspaces(std::move(list));
  postChanged();
  reachMilestone("workspace");
  return w;
}

std::string WorkspaceManager::nextNewWorkspaceName() const {
  std::string name(kNewWorkspace);
  // With "New Workspace" and "New Workspace (1)" taken, the result is "New Workspace (2)". A
  // number freed by a deletion is used again.
  for (int n = 1; isDuplicateName(name, std::nullopt); ++n)
    name = std::string(kNewWorkspace) + " (" + std::to_string(n) + ")";
  return name;
}

bool WorkspaceManager::isDuplicateName(std::string_view name,
                                       const std::optional<Uuid>& excludingID) const {
  // Both sides are lowercased, so "Work" and "WORK" collide, while a difference in spaces keeps
  // two names apart.
  std::string wanted = text::lowercased(name);
  for (const Workspace& w : workspaces_)
    if (text::lowercased(w.name) == wanted && (!excludingID || w.id != *excludingID)) return true;
  return false;
}

std::string WorkspaceManager::uniqueName(const std::string& base) const {
  std::string name = base;
  // The numbering starts at 2 because the plain base counts as the first: with "Work" taken the
  // result is "Work 2".
  for (int n = 2; isDuplicateName(name, std::nullopt); ++n) name = base + " " + std::to_string(n);
  return name;
}

// Main is created with colour -1, outside the palette, so it takes no colour from the others. With
// 0, 1 and 3 in use the answer is 2. With all eight in use and the counter at 10 it is 10 % 8 = 2,
// so colours then repeat in turn.
int64_t WorkspaceManager::nextColorIndex() const {
  std::set<int64_t> used;
  for (const Workspace& w : workspaces_) used.insert(w.colorIndex);
  for (int i = 0; i < WorkspacePalette::kCount; ++i)
    if (!used.contains(i)) return i;
  return colorCounter_ % WorkspacePalette::kCount;
}

// The target is the index the workspace has after the move. In Main, A, B, C a move from 1 to 3
// gives Main, B, C, A, and from 3 to 1 gives Main, C, A, B.
void WorkspaceManager::moveWorkspace(int from, int to) {
  int count = static_cast<int>(workspaces_.size());
  if (from == to || from < 0 || to < 0 || from >= count || to >= count) return;
  if (workspaces_[from].id == mainWorkspaceID_ || workspaces_[to].id == mainWorkspaceID_) return;
  std::vector<Workspace> list = workspaces_;
  Workspace moved = list[from];
  list.erase(list.begin() + from);
  // After the removal the list is one shorter, so the highest accepted target equals its end,
  // which is a valid place to insert.
  list.insert(list.begin() + to, std::move(moved));
  setWorkspaces(std::move(list));
  postChanged();
}

// The name is stored as given, without a check for duplicates; isDuplicateName with this id
// excluded answers that question for a caller.
void WorkspaceManager::renameWorkspace(const Uuid& id, const std::string& to) {
  if (id == mainWorkspaceID_ || !find(id)) return;
  std::vector<Workspace> list = workspaces_;
  for (Workspace& w : list)
    if (w.id == id) {
      w.name = to;
      break;
    }
  setWorkspaces(std::move(list));
  postChanged();
}

void WorkspaceManager::setColor(const Uuid& id, int64_t to) {
  // The cast turns a negative index into a very large one, so a single comparison refuses both -1
  // and an index past the palette.
  if (id == mainWorkspaceID_ || static_cast<uint64_t>(to) >= WorkspacePalette::colors().size())
    return;
  const Workspace* w = find(id);
  if (!w || w->colorIndex == to) return;
  std::vector<Workspace> list = workspaces_;
  for (Workspace& e : list)
    if (e.id == id) {
      e.colorIndex = to;
      break;
    }
  setWorkspaces(std::move(list));
  postChanged();
}

// Main may have a shortcut too. The change is saved through the list observer, but
// activeWorkspaceChanged is not posted.
void WorkspaceManager::setShortcut(const Uuid& id, const std::optional<std::string>& to) {
  if (!find(id)) return;
  std::vector<Workspace> list = workspaces_;
  for (Workspace& w : list)
    if (w.id == id) {
      w.shortcutName = to && !to->empty() ? to : std::nullopt;
      break;
    }
  setWorkspaces(std::move(list));
}

void WorkspaceManager::setSafariProfile(const Uuid& id, const std::optional<std::string>& to) {
  const Workspace* w = find(id);
  // An unchanged profile returns before the list is assigned, so it schedules no save.
  if (!w || w->safariProfile == to) return;
  std::vector<Workspace> list = workspaces_;
  for (Workspace& e : list)
    if (e.id == id) {
      e.safariProfile = to;
      break;
    }
  setWorkspaces(std::move(list));
}

}  // namespace vemble
