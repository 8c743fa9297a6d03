// The settings window's real widgets, drawn offscreen in the light and the dark look: the pictures
// go to the gallery under the build folder for people to look at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "input/HotkeyManager.h"
#include "platform/qt/QtForms.h"
#include "platform/sim/SimForms.h"
#include "settings/PageModels.h"
#include "settings/SettingsWindowController.h"
#include "settings/ShortcutRecording.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "support/RecordingPie.h"
#include "support/SimTest.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "test_settings_gallery";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

class SettingsGallery : public SimTest {
 protected:
  // Real widgets are drawn while the program's main thread holds the simulation; on a loaded
  // machine under the sanitizers the first drawing (fonts) may take longer than the usual watchdog.
  SettingsGallery() : SimTest(plat::sim::World::Options{std::nullopt, 120}) {
    app();
    RecordingPie::install();
    Engine::setRunning(true);
    WorkspaceManager::shared().restoreSession({});
    HotkeyManager::shared().start();
    advance(0.01);
  }

  // Draws the page `page` beside the sidebar the simulated window shows.
  QImage drawPage(const std::string& file, plat::FormNode page, bool dark) {
    plat::sim::SimFormWindow& sim = *world().forms().last();
    sim.setPage(page);
    return draw(file, dark);
  }

  // Draws what the simulated window shows now in a real window, and writes it to the gallery.
  QImage draw(const std::string& file, bool dark) {
    plat::sim::SimFormWindow& sim = *world().forms().last();
    plat::qt::QtForms forms;
    auto real = forms.make(sim.spec(), [](const plat::FormEvent&) { return false; });
    real->setDark(dark);
    real->setTitle(sim.title());
    real->setSidebar(sim.list(), sim.footer());
    real->setPage(sim.page());
    real->setQuery(sim.query());
    real->show();
    QApplication::processEvents();
    QWidget* top = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == QString::fromStdString(sim.title())) top = w;
    EXPECT_NE(top, nullptr);
    if (!top) return {};
    QImage img = top->grab().toImage();
    const char* out = std::getenv("VEMBLE_GALLERY_OUT");
    QString dir = out ? QString::fromUtf8(out) : QDir::tempPath() + "/vemble-gallery";
    QDir().mkpath(dir);
    img.save(dir + "/" + QString::fromStdString(file) + (dark ? "-dark" : "-light") + ".png");
    real->close();
    return img;
  }
};

// A page's background, at a point no control covers (the window's bottom right corner).
QColor background(const QImage& img) {
  return img.pixelColor(img.width() - 3, img.height() - 3);
}

TEST_F(SettingsGallery, KeyRowsAndSearchResultsInBothLooks) {
  SettingsWindowController::shared().showSettings(SettingsPane::keyboard);
  advance(0);
  plat::sim::SimFormWindow& w = *world().forms().last();
  w.type("pie");
  for (bool dark : {false, true}) {
    QImage img = draw("settings-keys-search", dark);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(740, 600) * img.devicePixelRatio());
    const QColor want =
        dark ? QColor::fromRgbF(0.086f, 0.086f, 0.094f) : QColor::fromRgbF(0.955f, 0.955f, 0.965f);
    EXPECT_EQ(background(img).rgb(), want.rgb()) << (dark ? "dark" : "light");
  }
}

TEST_F(SettingsGallery, RecordingRefusalAndEmptyRows) {
  SettingsManager& s = SettingsManager::shared();
  s.setSwitcher(false, HotkeyAction::appPie);
  s.store(std::vector<int64_t>{}, HotkeyAction::previousWorkspace);
  s.setWorkspacePieKeys({{Shortcut::kCapsLock, 0x100000}, {40, 0x80000}, {38, 0x80000}});
  SettingsWindowController::shared().showSettings(SettingsPane::keyboard);
  advance(0);
  plat::sim::SimFormWindow& w = *world().forms().last();
  ASSERT_TRUE(w.click("ws:chip:1"));
  ShortcutRecording::shared().received(ShortcutRecording::Recorded::of(Shortcut{38, 0x80000}),
                                       HotkeyAction::workspacePie);
  for (bool dark : {false, true}) EXPECT_FALSE(draw("settings-keys-recording", dark).isNull());
}

TEST_F(SettingsGallery, SharedControls) {
  SettingsWindowController::shared().showSettings(SettingsPane::pieLook);
  advance(0);
  plat::FormNode page = SettingsWindowController::page(SettingsPane::pieLook);
  page.children.push_back(PageModels::percentSlider("size", "Size", 1.0, 0.8, 1.2));
  page.children.push_back(PageModels::percentSlider("volume", "Volume", 0.254, 0, 1));
  page.children.push_back(PageModels::percentSlider("over", "Beyond its end", 1.5, 0, 1));
  plat::FormNode apps;
  apps.kind = plat::FormNode::Kind::row;
  apps.children = {PageModels::appIcon("Music", 20), PageModels::appIcon("Spotify", 32)};
  page.children.push_back(apps);
  for (bool dark : {false, true}) EXPECT_FALSE(drawPage("settings-controls", page, dark).isNull());
}

TEST_F(SettingsGallery, EveryBuiltPageInBothLooks) {
  // A desktop with a few applications running, three workspaces, a rule and a shortcut.
  WorkspaceManager& wm = WorkspaceManager::shared();
  wm.createWorkspace("Mail");
  const Uuid codeID = wm.createWorkspace("Code").id;
  for (auto [id, name] :
       {std::pair{"org.mozilla.firefox", "Firefox"}, std::pair{"org.gnome.Evolution", "Evolution"},
        std::pair{"com.visualstudio.code", "Code"}, std::pair{"com.spotify.client", "Spotify"}}) {
    plat::sim::AppSpec spec = appSpec(id);
    spec.name = name;
    launchReady(spec);
  }
  wm.setAppWorkspace("com.visualstudio.code", codeID);
  wm.setShortcut(codeID, std::string("Focus Mode"));
  advance(0.5);
  const std::pair<SettingsPane, const char*> pages[] = {
      {SettingsPane::general, "settings-page-general"},
      {SettingsPane::pinned, "settings-page-pinned"},
      {SettingsPane::smartFreeze, "settings-page-pausing"},
      {SettingsPane::pieLook, "settings-page-pie-look"},
      {SettingsPane::about, "settings-page-about"},
      {SettingsPane::workspaces, "settings-page-workspaces"}};
  for (const auto& [pane, file] : pages) {
    SettingsWindowController::shared().showSettings(pane);
    advance(0);
    for (bool dark : {false, true}) EXPECT_FALSE(draw(file, dark).isNull()) << file;
  }
  // A row's options open, with the insertion line of a drag over the row below.
  plat::sim::SimFormWindow& w = *world().forms().last();
  const std::string code = WorkspaceManager::shared().workspaces().at(2).id.string();
  const std::string mail = WorkspaceManager::shared().workspaces().at(1).id.string();
  ASSERT_TRUE(w.click("ws.info:" + code));
  w.dragStep("ws.handle:" + mail, "start");
  w.dragStep("ws.row:" + code, "enter");
  const plat::FormNode* hovered = plat::sim::SimFormWindow::find(w.page(), "ws.row:" + code);
  ASSERT_NE(hovered, nullptr);
  EXPECT_EQ(hovered->value, 1);
  for (bool dark : {false, true})
    EXPECT_FALSE(draw("settings-page-workspaces-options", dark).isNull());
}

TEST_F(SettingsGallery, KeyAndPiePagesInBothLooks) {
  // Hyperkey has taken Caps Lock and the keyboard cannot be read yet; the app pie has a key of
  // its own beside Super+Tab, the workspace pie a second key, the window pie a shorter delay.
  launchReady("com.knollsoft.Hyperkey");
  SettingsManager& s = SettingsManager::shared();
  s.store(std::vector<int64_t>{0, 0x80000}, HotkeyAction::appPie);
  s.setWorkspacePieKeys({{Shortcut::kCapsLock, 0x100000}, {40, 0x80000}});
  s.defaults().set("windowPieDelay", 0.05);
  s.defaults().set("clickFrontAppHides", true);
  s.defaults().set("hyperNumbers", true);
  const std::pair<SettingsPane, const char*> pages[] = {
      {SettingsPane::keyboard, "settings-page-keyboard"},
      {SettingsPane::workspacePie, "settings-page-workspace-pie"},
      {SettingsPane::appPie, "settings-page-app-pie"},
      {SettingsPane::windowPie, "settings-page-window-pie"}};
  for (const auto& [pane, file] : pages) {
    SettingsWindowController::shared().showSettings(pane);
    // The Caps Lock check's report reaches the page.
    advance(0.1);
    for (bool dark : {false, true}) EXPECT_FALSE(draw(file, dark).isNull()) << file;
  }
  // The Keyboard page is taller than the window: its lower sections on their own.
  SettingsWindowController::shared().showSettings(SettingsPane::keyboard);
  advance(0.1);
  plat::FormNode page = SettingsWindowController::shared().currentPage();
  plat::FormNode& body = page.children.at(1);
  ASSERT_EQ(body.children.size(), 6u);
  body.children.erase(body.children.begin(), body.children.begin() + 3);
  for (bool dark : {false, true})
    EXPECT_FALSE(drawPage("settings-page-keyboard-pies", page, dark).isNull());
}

// The window manager holds Super+Tab: the app pie's row says so beside its caps.
TEST_F(SettingsGallery, AKeyAnotherProgramHoldsInBothLooks) {
  desk().input().holdElsewhere(48, 0x40000);
  advance(3.1);  // the keys ask for their shortcuts again
  SettingsWindowController::shared().showSettings(SettingsPane::keyboard);
  advance(0.1);
  for (bool dark : {false, true}) EXPECT_FALSE(draw("settings-page-keyboard-taken", dark).isNull());
}

TEST_F(SettingsGallery, ATextGivenAWidthIsBrokenIntoLinesNoWiderThanThat) {
  SettingsWindowController::shared().showSettings(SettingsPane::keyboard);
  advance(0);
  plat::sim::SimFormWindow& sim = *world().forms().last();
  const std::string words =
      "Quit the selected app (if it's open in other workspaces, only closes it here)";
  plat::FormNode text;
  text.kind = plat::FormNode::Kind::text;
  text.text = words;
  text.value = 150;
  plat::FormNode page;
  page.kind = plat::FormNode::Kind::column;
  page.children = {text};
  plat::qt::QtForms forms;
  auto real = forms.make(sim.spec(), [](const plat::FormEvent&) { return false; });
  real->setPage(page);
  real->show();
  QApplication::processEvents();
  QLabel* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->text().simplified() == QString::fromStdString(words)) found = l;
  ASSERT_NE(found, nullptr);
  const QStringList lines = found->text().split(QLatin1Char('\n'));
  EXPECT_GT(lines.size(), 2);
  const QFontMetricsF fm(found->font());
  for (const QString& line : lines)
    EXPECT_LE(fm.horizontalAdvance(line), 150) << line.toStdString();
  real->close();
}

TEST_F(SettingsGallery, EveryPageRowInTheSidebar) {
  SettingsWindowController::shared().showSettings(SettingsPane::appPie);
  advance(0);
  for (bool dark : {false, true}) EXPECT_FALSE(draw("settings-sidebar", dark).isNull());
}

}  // namespace
}  // namespace vemble::test

// Fontconfig keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libdbus-1.so\n";
}
