// The pausing page: the feature's switch and, per running application, whether it may be paused
// when idle, whenever out of sight, or never, with the ones paused now marked.

#include "freeze/SmartFreeze.h"
#include "settings/PageModels.h"
#include "settings/Pages.h"
#include "store/SettingsManager.h"

namespace vemble {

namespace {

using plat::FormEvent;
using plat::FormNode;
using Style = FormNode::Style;
using Mode = SettingsManager::FreezeMode;

// The page draws from its own copies in enabled_ and apps_, never straight from the settings. Each
// change in act() therefore goes three ways: into the copy, into SettingsManager and into a
// redraw. Leave out the copy and the next redraw shows the old value again.
class FreezePage final : public SettingsPage {
 public:
  using SettingsPage::SettingsPage;

  void appeared() override {
    enabled_ = SettingsManager::shared().smartFreezeEnabled();
    apps_ = FreezeAppRow::running();
    // Paused marks can change while the page is open, so the whole list is read again on each
    // state change. The switch is not part of this: enabled_ is read only on appearing and then
    // follows act().
    observe(std::string(SmartFreeze::stateChanged), [this] {
      apps_ = FreezeAppRow::running();
      redraw();
    });
    redraw();
  }

  FormNode body() override {
    using namespace form;
    FormNode page = column();
    page.children.push_back(form::section(
        "", {toggle("freeze.enabled", "Pause idle apps in other workspaces", enabled_)},
        {label("An app hidden in another workspace for 2 minutes, using 500 MB or more and doing "
               "nothing (no sound, camera, running command or work in progress) is paused. It "
               "resumes instantly when you go back to it.",
               Style::caption)}));
    std::vector<FormNode> rows;
    for (const FreezeAppRow& app : apps_) {
      FormNode line = form::row({});
      line.children.push_back(PageModels::appIcon(app.name, 20, app.icon));
      line.children.push_back(label(app.name));
      if (app.paused) line.children.push_back(label("Paused", Style::caption));
      line.children.push_back(stretch());
      // The app's id travels inside the control's id, and act() cuts it off again after the
      // prefix.
      line.children.push_back(
          picker("freeze.mode:" + app.id, "", std::string(rawValue(app.mode)),
                 {{"smart", "Smart"}, {"always", "Always"}, {"never", "Never"}}));
      rows.push_back(std::move(line));
    }
    FormNode apps = form::section(
        "Running Apps", std::move(rows),
        {label("Smart pauses only when idle. Always skips the idle checks. Never keeps the app "
               "running; chat, mail, music, sync and VPN apps start as Never.",
               Style::caption)});
    apps.id = "freeze.apps";
    // With the feature off the list stays visible but disabled, and the stored modes are left as
    // they are.
    apps.enabled = enabled_;
    page.children.push_back(std::move(apps));
    return page;
  }

  bool act(const FormEvent& e) override {
    if (e.id == "freeze.enabled") {
      enabled_ = e.value != 0;
      SettingsManager::shared().setSmartFreezeEnabled(enabled_);
      redraw();
      return true;
    }
    const std::string prefix = "freeze.mode:";
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test.
    if (e.id.rfind(prefix, 0) != 0) return false;
    const std::string id = e.id.substr(prefix.size());
    auto mode = freezeMode(e.text);
    // An unknown mode is still this page's event: it is reported as handled, with nothing stored
    // or redrawn.
    if (!mode) return true;
    // Changing the row in place lets the redraw show the new mode without listing the running apps
    // again. If the app has left the list meanwhile, no row matches and the mode is still stored
    // below.
    for (FreezeAppRow& app : apps_)
      if (app.id == id) app.mode = *mode;
    SettingsManager::shared().setFreezeMode(*mode, id);
    redraw();
    return true;
  }

 private:
  bool enabled_ = true;
  std::vector<FreezeAppRow> apps_;
};

}  // namespace

std::unique_ptr<SettingsPage> makeFreezePage(std::function<void()> redraw) {
  return std::make_unique<FreezePage>(std::move(redraw));
}

}  // namespace vemble
