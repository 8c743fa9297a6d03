// The Keyboard page: every key of the program in six sections (the keys that open the pies, the
// keys that go to a workspace, the keys inside the pies), the sections of a pie shown only while
// that pie can be opened, the Caps Lock finding with its way to Input Monitoring, and the Hyper
// Key numbers switch.

#include <optional>
#include <string>

#include "input/CapsLockCheck.h"
#include "input/HotkeyManager.h"
#include "platform/InputDevices.h"
#include "platform/Platform.h"
#include "settings/KeyRows.h"
#include "settings/PageModels.h"
#include "settings/Pages.h"
#include "settings/ShortcutRecording.h"
#include "store/SettingsManager.h"

namespace vemble {

namespace {

using plat::FormEvent;
using plat::FormNode;
using Style = FormNode::Style;
using A = HotkeyAction;
using C = PieCommand;

class KeyboardPage final : public SettingsPage {
 public:
  using SettingsPage::SettingsPage;
  // Leaving the page ends a recording still under way.
  ~KeyboardPage() override {
    // Found, not made: the program may be going away with the window.
    if (auto* rec = plat::services().find<ShortcutRecording>()) rec->stop();
  }

  void appeared() override {
    SettingsManager& s = SettingsManager::shared();
    // The Workspace Pie page may have changed what deleting does since this page was made.
    hyperNumbers_ = s.hyperNumbers();
    deleteCloses_ = s.deleteClosesWindows();
    redraw();
    refreshCaps();
  }

  FormNode body() override {
    using namespace form;
    SettingsManager& s = SettingsManager::shared();
    const bool workspacePie = s.shortcut(A::workspacePie).has_value();
    const bool appPie = s.cmdTabAppPie() || s.shortcut(A::appPie).has_value();
    const bool windowPie = s.windowPieSwitcher() || s.shortcut(A::windowPie).has_value();

    FormNode page = column();
    std::vector<FormNode> openFooter;
    if (std::optional<FormNode> caps = capsLine()) openFooter.push_back(std::move(*caps));
    openFooter.push_back(label(PageModels::openPiesFooter(s.windowSwitcherKey()), Style::caption));
    page.children.push_back(
        section("Open the Pies",
                {KeyRows::workspaceKeysRow("Workspace pie"),
                 KeyRows::openKeysRow(A::appPie, std::nullopt, "App pie"),
                 KeyRows::openKeysRow(A::windowPie, std::nullopt, "Window pie")},
                std::move(openFooter)));

    page.children.push_back(section(
        "Go to a Workspace",
        {KeyRows::shortcutSetting(A::workspaceNumber, std::nullopt, "Main is 1", "Off"),
         KeyRows::shortcutSetting(A::previousWorkspace, std::nullopt,
                                  "Stops at the first workspace", "Off"),
         KeyRows::shortcutSetting(A::nextWorkspace, std::nullopt, "Stops at the last workspace",
                                  "Off"),
         toggle("kb.hyperNumbers", "Hyper Key + 1–9 goes to a workspace", hyperNumbers_,
                "With Raycast's Hyper Key on Caps Lock. While on, Raycast can't use Hyper + 1–9.")},
        {label("Click a shortcut, then press new keys; ✕ turns it off. Caps Lock works on its own "
               "or as a hyper key.",
               Style::caption)}));

    page.children.push_back(
        section("In Every Pie", {KeyRows::pieKeysRow(C::select, "Select the hovered item")},
                {label("Tab, ← and → move the selection and Esc closes the pie; those stay put.",
                       Style::caption)}));

    if (workspacePie) {
      const char* closes = "Delete it and close its windows";
      const char* toMain = "Delete it, its windows to Main";
      page.children.push_back(
          section("In the Workspace Pie",
                  {KeyRows::pieKeysRow(C::rename, "Rename the workspace under the pointer"),
                   KeyRows::pieKeysRow(C::delete_, deleteCloses_ ? closes : toMain),
                   KeyRows::pieKeysRow(C::deleteOther, deleteCloses_ ? toMain : closes),
                   KeyRows::pieKeysRow(C::openApps, "Open its apps that aren't running")}));
    }
    if (appPie)
      page.children.push_back(section(
          "In the App Pie",
          {KeyRows::pieKeysRow(C::hide, "Hide or show the selected app"),
           KeyRows::pieKeysRow(C::closeHere,
                               "Close its windows here, keep the app running (its red ✕)"),
           KeyRows::pieKeysRow(C::closeRecent, "Close its most recent window here"),
           KeyRows::pieKeysRow(
               C::quit,
               "Quit the selected app (if it's open in other workspaces, only closes it here)"),
           KeyRows::pieKeysRow(C::pin, "Pin or unpin the selected app (all workspaces)"),
           KeyRows::pieKeysRow(C::keep, "Keep the selected app in this workspace (or stop)"),
           KeyRows::pieKeysRow(C::openAppsHere,
                               "Open this workspace's apps that aren't running")}));
    if (windowPie)
      page.children.push_back(section(
          "In the Window Pie",
          {KeyRows::pieKeysRow(C::minimize, "Minimize the selected window, or bring it back"),
           KeyRows::pieKeysRow(C::close, "Close the selected window (its red ✕)")},
          {label("Click a key to change it, + to add another, ✕ to remove one. A key only counts "
                 "while that pie is open.",
                 Style::caption)}));
    return page;
  }

  bool act(const FormEvent& e) override {
    if (e.id == "kb.hyperNumbers") {
      hyperNumbers_ = e.value != 0;
      SettingsManager::shared().defaults().set("hyperNumbers", hyperNumbers_);
      HotkeyManager::shared().setHyperNumbers(hyperNumbers_);
    } else if (e.id == "kb.allowInput") {
      allowInputMonitoring();
      return true;
    } else {
      return false;
    }
    redraw();
    return true;
  }

 private:
  // Runs the Caps Lock check; the keys take its report first, then the page.
  void refreshCaps() {
    std::weak_ptr<bool> alive = this->alive();
    HotkeyManager::shared().refreshCapsLock([this, alive](const CapsLockCheck::Report& report) {
      if (auto a = alive.lock(); !a || !*a) return;
      blocked_ = CapsLockCore::blocked(report);
      redraw();
    });
  }

  void allowInputMonitoring() {
    if (plat::listenAccess().granted()) {
      refreshCaps();
      return;
    }
    std::weak_ptr<bool> alive = this->alive();
    CapsLockCheck::requestListenAccess([this, alive] {
      if (auto a = alive.lock(); a && *a)
        refreshCaps();
      else
        // The page is gone, but the keys still learn that they may read Caps Lock now.
        HotkeyManager::shared().refreshCapsLock();
    });
  }

  // The finding, while Caps Lock is one of the keys that open the workspace pie.
  std::optional<FormNode> capsLine() const {
    if (!blocked_) return std::nullopt;
    bool caps = false;
    for (const Shortcut& k : ShortcutRecording::workspaceKeys())
      caps = caps || k.key == Shortcut::kCapsLock;
    if (!caps) return std::nullopt;
    FormNode line = form::column(
        {form::label(PageModels::capsFindingText(*blocked_), FormNode::Style::warning)});
    line.id = "kb.caps";
    if (blocked_->needsAccess)
      line.children.push_back(form::button("kb.allowInput", "Allow Input Monitoring…"));
    return line;
  }

  bool hyperNumbers_ = SettingsManager::shared().hyperNumbers();
  bool deleteCloses_ = SettingsManager::shared().deleteClosesWindows();
  std::optional<CapsLockCore::Blocked> blocked_;
};

}  // namespace

std::unique_ptr<SettingsPage> makeKeyboardPage(std::function<void()> redraw) {
  return std::make_unique<KeyboardPage>(std::move(redraw));
}

}  // namespace vemble
