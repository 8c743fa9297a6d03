// The Pinned Apps page: the apps pinned to every workspace, unpinned from their rows, pinned from
// the running ones.

#include "settings/PageModels.h"
#include "settings/Pages.h"
#include "store/SettingsManager.h"
#include "workspaces/Workspace.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

using plat::FormEvent;
using plat::FormNode;
using Style = FormNode::Style;

// Shows two snapshots, `pinned_` and `running_`, that only `reload` changes. A click goes to
// WorkspaceManager and leaves them alone; the rows follow when an observer runs `reload`.
class PinnedPage final : public SettingsPage {
 public:
  using SettingsPage::SettingsPage;

  // Each call adds its observers to `tokens_` without removing earlier ones, so it is meant to run
  // once per page object.
  void appeared() override {
    reload();
    for (std::string_view name : {pinnedChanged, runningAppsChanged})
      observe(std::string(name), [this] { reload(); });
    onBecameActive([this] { reload(); });
  }

  FormNode body() override {
    using namespace form;
    std::vector<FormNode> rows;
    if (pinned_.empty()) rows.push_back(label("None", Style::secondary));
    for (const ListedApp& app : pinned_) {
      // The app's id rides behind the prefix, so `act` can tell the rows apart without a table.
      // The button has no title, hence the app's name in its help text.
      FormNode unpin = button("pinned.unpin:" + app.id, "", "minus.circle.fill");
      unpin.help = "Unpin: " + app.name;
      rows.push_back(row({PageModels::appIcon(app, 20), label(app.name), stretch(), unpin}));
    }
    FormNode add;
    add.kind = FormNode::Kind::menu;
    add.id = "pinned.add";
    add.text = "Add App";
    add.symbol = "plus";
    for (const ListedApp& app : addable())
      add.children.push_back(button("pinned.pin:" + app.id, app.name));
    // With no running app left to pin, the menu stays in place but can't be opened for nothing.
    add.enabled = !add.children.empty();
    rows.push_back(row({add, stretch()}));
    return column(
        {form::section("", std::move(rows),
                       {label("Pinned apps belong to no workspace: switching never hides or "
                              "shows them, they stay as you left them. They're never paused.",
                              Style::caption)})});
  }

  // Splits an id into its action and app: "pinned.unpin:abc" unpins "abc". `rfind` from position 0
  // matches at the start only, and neither prefix begins with the other, so their order doesn't
  // matter.
  bool act(const FormEvent& e) override {
    for (auto [prefix, pin] : {std::pair{"pinned.unpin:", false}, std::pair{"pinned.pin:", true}}) {
      const std::string p = prefix;
      if (e.id.rfind(p, 0) == 0) {
        WorkspaceManager::shared().setPinned(e.id.substr(p.size()), pin);
        return true;
      }
    }
    return false;
  }

 private:
  // Rebuilds both lists before the redraw, so that `body` and `addable` compare lists taken at the
  // same moment.
  void reload() {
    pinned_.clear();
    for (const std::string& id : SettingsManager::shared().pinnedBundleIDs())
      pinned_.emplace_back(id);
    running_ = ListedApp::candidates();
    redraw();
  }

  // The running apps that aren't pinned, in their own order: A, B, C running with B pinned gives
  // A, C.
  std::vector<ListedApp> addable() const {
    std::vector<ListedApp> out;
    for (const ListedApp& r : running_) {
      bool taken = false;
      for (const ListedApp& p : pinned_) taken = taken || p.id == r.id;
      if (!taken) out.push_back(r);
    }
    return out;
  }

  std::vector<ListedApp> pinned_, running_;
};

}  // namespace

std::unique_ptr<SettingsPage> makePinnedPage(std::function<void()> redraw) {
  return std::make_unique<PinnedPage>(std::move(redraw));
}

}  // namespace vemble
