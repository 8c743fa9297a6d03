// Window and application membership against a plain model of the rules: each operation rewrites
// every workspace's list in order, as an assignment of the whole list would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "workspaces/WorkspaceFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

// Applies up to 3000 random operations to the real manager and to a small model in memory, and
// compares the two after each step. A Members value is a snapshot of one workspace, taken by
// membersOf from the manager or from the saved session. Its defaulted equality compares the lists
// element by element, so order counts as much as content.
struct Members {
  Uuid id;
  std::vector<WindowID> windows;
  std::vector<std::string> apps;
  friend bool operator==(const Members&, const Members&) = default;
};

std::vector<Members> membersOf(const std::vector<Workspace>& list) {
  std::vector<Members> out;
  for (const Workspace& w : list) out.push_back({w.id, w.windowIDs, w.bundleIDs});
  return out;
}

// The rules as written, one list at a time.
struct Model {
  std::vector<Members> list;

  // Null both for no target and for an id that no workspace has. The assign methods then only
  // erase, so either target leaves the item unassigned.
  Members* find(const std::optional<Uuid>& id) {
    for (Members& m : list)
      if (id && m.id == *id) return &m;
    return nullptr;
  }
  // Erasing comes first, so assigning to the workspace that already holds the window moves it to
  // the end: [5, 7] with 5 assigned again becomes [7, 5].
  void assignWindow(WindowID wid, const std::optional<Uuid>& to) {
    for (Members& m : list) std::erase(m.windows, wid);
    if (Members* t = find(to)) t->windows.push_back(wid);
  }
  void assignApp(const std::string& app, const std::optional<Uuid>& to) {
    for (Members& m : list) std::erase(m.apps, app);
    if (Members* t = find(to)) t->apps.push_back(app);
  }
  void remap(WindowID old, WindowID to) {
    // Without this return the search for `to` below would find the old entry itself and erase it.
    if (old == to) return;
    for (Members& m : list) {
      auto at = std::find(m.windows.begin(), m.windows.end(), old);
      if (at == m.windows.end()) continue;
      // The new id takes the old one's position unless the same list holds it already: in [3, 5,
      // 7], 3 to 9 gives [9, 5, 7] and 3 to 7 gives [5, 7].
      if (std::find(m.windows.begin(), m.windows.end(), to) != m.windows.end())
        m.windows.erase(at);
      else
        *at = to;
    }
  }
  std::optional<Uuid> owner(WindowID wid) const {
    for (const Members& m : list)
      if (std::find(m.windows.begin(), m.windows.end(), wid) != m.windows.end()) return m.id;
    return std::nullopt;
  }
  std::optional<Uuid> owner(const std::string& app) const {
    for (const Members& m : list)
      if (std::find(m.apps.begin(), m.apps.end(), app) != m.apps.end()) return m.id;
    return std::nullopt;
  }
};

class MembershipModelTest : public test::WorkspaceTest {};

TEST_F(MembershipModelTest, EveryOperationLeavesTheListsTheRulesGive) {
  loaded();
  for (const char* name : {"A", "B", "C"}) wm().createWorkspace(name);
  Model model{membersOf(wm().workspaces())};
  // The fixed seed makes each run the same, so a failing step number can be reproduced.
  std::mt19937 random(20240611);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto target = [&]() -> std::optional<Uuid> {
    // With four workspaces k runs from 0 to 5: 0 to 3 choose one, 4 means none, 5 the unknown id.
    int k = pick(static_cast<int>(model.list.size()) + 2);
    if (k < static_cast<int>(model.list.size())) return model.list[static_cast<size_t>(k)].id;
    if (k == static_cast<int>(model.list.size())) return std::nullopt;
    return *Uuid::parse("00000000-0000-4000-8000-0000000000AA");  // no such workspace
  };
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    // A small range of ids makes repeated assignments and remaps onto ids in use frequent.
    WindowID wid = static_cast<WindowID>(1 + pick(60));
    std::string app = "com.example." + std::to_string(pick(8));
    switch (pick(9)) {
      case 0:
      case 1:
      case 2: {
        std::optional<Uuid> to = target();
        wm().assignWindow(wid, to);
        model.assignWindow(wid, to);
        break;
      }
      case 3:
        wm().removeWindow(wid);
        model.assignWindow(wid, std::nullopt);
        break;
      case 4: {
        WindowID to = static_cast<WindowID>(1 + pick(60));
        wm().remapWindowID(wid, to);
        model.remap(wid, to);
        break;
      }
      case 5: {
        std::optional<Uuid> to = target();
        wm().assignApp(app, to);
        model.assignApp(app, to);
        break;
      }
      case 6:
        wm().removeApp(app);
        model.assignApp(app, std::nullopt);
        break;
      case 7: {
        // The list assigned whole: Main stays first.
        int from = 1 + pick(3), to = 1 + pick(3);
        wm().moveWorkspace(from, to);
        // The model has no rule for reordering and takes over the manager's new order.
        model.list = membersOf(wm().workspaces());
        break;
      }
      default:
        break;
    }
    ASSERT_EQ(membersOf(wm().workspaces()), model.list);
    // All ids are checked, since an operation may disturb the lookup of a window it did not name.
    for (WindowID w = 1; w <= 60; ++w) {
      ASSERT_EQ(wm().owner(w), model.owner(w)) << w;
      ASSERT_EQ(wm().isWindowTracked(w), model.owner(w).has_value()) << w;
    }
    ASSERT_EQ(wm().owner(std::string_view(app)), model.owner(app));
  }
  // What the save writes is the model too.
  Session s = saved();
  EXPECT_EQ(membersOf(s.workspaces), model.list);
}

}  // namespace
}  // namespace vemble
