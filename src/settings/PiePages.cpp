// The Workspace Pie, App Pie and Window Pie pages: the keys that open the pie, shown in a row that
// leads to the Keyboard page where they are changed, and the options that belong to that pie
// alone (what deleting a workspace does, how long the switcher key is held before the pie shows,
// whether clicking the app in front hides it). Each option is written the moment it changes and
// read by the keys and the pies the next time they need it.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "settings/KeyRows.h"
#include "settings/PageModels.h"
#include "settings/Pages.h"
#include "settings/SettingsWindowController.h"
#include "settings/ShortcutRecording.h"
#include "store/SettingsManager.h"

namespace vemble {

namespace {

using plat::FormEvent;
using plat::FormNode;
using Style = FormNode::Style;
using A = HotkeyAction;

constexpr double kMaxDelay = 0.3;

// The "Shortcut" row: the keys that open the pie; the whole row leads to the Keyboard page.
FormNode shortcutLink(const std::vector<Shortcut>& keys) {
  using namespace form;
  FormNode link = KeyRows::recorderField(false, "pie.shortcut", "Open Keyboard");
  // A caption that wraps would be squeezed beside the keys: this one keeps to one line.
  FormNode words =
      column({label("Shortcut"),
              label("Change it, and the keys inside the pie, in Keyboard", Style::secondary)});
  link.children.push_back(std::move(words));
  FormNode space = stretch();
  link.children.push_back(space);
  // The keys in a row of their own keep their height when the texts take two lines.
  FormNode caps = row();
  if (keys.empty()) caps.children.push_back(label("Off", Style::secondary));
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) caps.children.push_back(label("or", Style::caption));
    for (const std::string& cap : keys[i].keycaps(false))
      caps.children.push_back(KeyRows::settingsKey(cap));
  }
  FormNode chevron = label("", Style::secondary);
  chevron.symbol = "chevron.right";
  caps.children.push_back(std::move(chevron));
  link.children.push_back(std::move(caps));
  return link;
}

// The first section of the App Pie and Window Pie pages: the keys that open the pie and how long
// the switcher key is held before it shows.
FormNode openKeysSection(A action, double delay) {
  using namespace form;
  SettingsManager& s = SettingsManager::shared();
  const bool switcherOn = action == A::appPie ? s.cmdTabAppPie() : s.windowPieSwitcher();
  const std::string name = ShortcutRecording::switcherName(action);

  FormNode words = column({label("Show the pie after")});
  if (!switcherOn) words.children.push_back(label("Only for " + name, Style::secondary));
  FormNode slider;
  slider.kind = FormNode::Kind::slider;
  slider.id = "pie.delay";
  slider.detail = PageModels::delayText(delay);
  slider.value = delay;
  slider.lower = 0;
  slider.upper = kMaxDelay;
  slider.step = 0.01;
  FormNode delayRow = row({std::move(words), std::move(slider)});
  delayRow.id = "pie.delayRow";
  // The delay is the switcher key's alone.
  delayRow.enabled = switcherOn;
  return section("", {shortcutLink(s.openKeys(action)), std::move(delayRow)},
                 {label(PageModels::openKeysFooter(action, name, switcherOn), Style::caption)});
}

// The slider's new value on its 0.01 s steps.
double delayStep(double value) {
  return std::clamp(std::round(value * 100) / 100, 0.0, kMaxDelay);
}

class PiePage : public SettingsPage {
 public:
  using SettingsPage::SettingsPage;

  bool act(const FormEvent& e) override {
    if (e.id != "pie.shortcut") return actOption(e);
    // On the next turn: showing another page drops this one, which is still answering the click.
    plat::mainLoop().post(
        [] { SettingsWindowController::shared().showSettings(SettingsPane::keyboard); },
        "settings page");
    return true;
  }

 protected:
  virtual bool actOption(const FormEvent& e) = 0;
};

class WorkspacePiePage final : public PiePage {
 public:
  using PiePage::PiePage;

  void appeared() override {
    deleteCloses_ = SettingsManager::shared().deleteClosesWindows();
    redraw();
  }

  FormNode body() override {
    using namespace form;
    FormNode page = column();
    page.children.push_back(section("", {shortcutLink(ShortcutRecording::workspaceKeys())}));
    page.children.push_back(section(
        "Options",
        {toggle("pie.deleteCloses", "Deleting a workspace closes its windows", deleteCloses_)},
        {label(PageModels::deleteFooter(deleteCloses_), Style::caption)}));
    return page;
  }

 private:
  bool actOption(const FormEvent& e) override {
    if (e.id != "pie.deleteCloses") return false;
    deleteCloses_ = e.value != 0;
    SettingsManager::shared().defaults().set("deleteClosesWindows", deleteCloses_);
    redraw();
    return true;
  }

  bool deleteCloses_ = SettingsManager::shared().deleteClosesWindows();
};

class AppPiePage final : public PiePage {
 public:
  using PiePage::PiePage;
  ~AppPiePage() override {
    // Found, not made: the program may be going away with the window.
    if (auto* rec = plat::services().find<ShortcutRecording>()) rec->stop();
  }

  void appeared() override {
    delay_ = SettingsManager::shared().cmdTabPieDelay();
    clickHides_ = storedClickHides();
    redraw();
  }

  FormNode body() override {
    using namespace form;
    FormNode page = column();
    page.children.push_back(openKeysSection(A::appPie, delay_));
    page.children.push_back(section(
        "Options", {toggle("pie.clickHides", "Click the app in front to hide it", clickHides_)},
        {label("Clicking the app you're already in hides it, so whatever was behind it comes "
               "forward, as Alt+H does.",
               Style::caption)}));
    return page;
  }

 private:
  static bool storedClickHides() {
    std::optional<Value> v = SettingsManager::shared().defaults().get("clickFrontAppHides");
    return v && asBool(*v) == true;
  }

  bool actOption(const FormEvent& e) override {
    plat::Defaults& d = SettingsManager::shared().defaults();
    if (e.id == "pie.delay") {
      const double delay = delayStep(e.value);
      if (delay == delay_) return true;
      delay_ = delay;
      d.set("cmdTabPieDelay", delay_);
    } else if (e.id == "pie.clickHides") {
      clickHides_ = e.value != 0;
      d.set("clickFrontAppHides", clickHides_);
    } else {
      return false;
    }
    redraw();
    return true;
  }

  double delay_ = SettingsManager::shared().cmdTabPieDelay();
  bool clickHides_ = storedClickHides();
};

class WindowPiePage final : public PiePage {
 public:
  using PiePage::PiePage;
  ~WindowPiePage() override {
    // Found, not made: the program may be going away with the window.
    if (auto* rec = plat::services().find<ShortcutRecording>()) rec->stop();
  }

  void appeared() override {
    delay_ = SettingsManager::shared().windowPieDelay();
    redraw();
  }

  FormNode body() override {
    FormNode page = form::column();
    page.children.push_back(openKeysSection(A::windowPie, delay_));
    return page;
  }

 private:
  bool actOption(const FormEvent& e) override {
    if (e.id != "pie.delay") return false;
    const double delay = delayStep(e.value);
    if (delay == delay_) return true;
    delay_ = delay;
    SettingsManager::shared().defaults().set("windowPieDelay", delay_);
    redraw();
    return true;
  }

  double delay_ = SettingsManager::shared().windowPieDelay();
};

}  // namespace

std::unique_ptr<SettingsPage> makeWorkspacePiePage(std::function<void()> redraw) {
  return std::make_unique<WorkspacePiePage>(std::move(redraw));
}
std::unique_ptr<SettingsPage> makeAppPiePage(std::function<void()> redraw) {
  return std::make_unique<AppPiePage>(std::move(redraw));
}
std::unique_ptr<SettingsPage> makeWindowPiePage(std::function<void()> redraw) {
  return std::make_unique<WindowPiePage>(std::move(redraw));
}

}  // namespace vemble
