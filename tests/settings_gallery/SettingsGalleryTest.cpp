// The settings window's real widgets, drawn offscreen in the light and the dark look: the pictures
// go to the gallery under the build folder for people to look at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  QImage drawPage(const std::string& file, plat::FormNode page, bool dark,
                  const std::function<void(QWidget*, const QImage&)>& judge = {}) {
    plat::sim::SimFormWindow& sim = *world().forms().last();
    sim.setPage(page);
    return draw(file, dark, judge);
  }

  // Draws what the simulated window shows now in a real window, and writes it to the gallery;
  // `judge` looks at the picture with the window's widgets at hand.
  QImage draw(const std::string& file, bool dark,
              const std::function<void(QWidget* top, const QImage& picture)>& judge = {}) {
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
    if (judge) judge(top, img);
    real->close();
    return img;
  }
};

const QColor kAccent(0, 122, 255);

QColor pageColour(bool dark) {
  return dark ? QColor::fromRgbF(0.086f, 0.086f, 0.094f) : QColor::fromRgbF(0.955f, 0.955f, 0.965f);
}

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The pixels of the picture under `w` that are within `tolerance` of `colour`.
int pixelsNear(QWidget* top, const QImage& img, QWidget* w, QColor colour, int tolerance = 40) {
  const qreal ratio = img.devicePixelRatio();
  const QRect area(w->mapTo(top, QPoint(0, 0)) * ratio, w->size() * ratio);
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (img.rect().contains(x, y) && near(img.pixelColor(x, y), colour, tolerance)) ++n;
  return n;
}

// The pixels under `w` that differ from the page's colour: something is drawn there.
int drawnPixels(QWidget* top, const QImage& img, QWidget* w, bool dark) {
  return w->width() * w->height() * img.devicePixelRatio() * img.devicePixelRatio() -
         pixelsNear(top, img, w, pageColour(dark), 6);
}

// Every button that shows a symbol draws it: an icon of its own, never a stand-in character.
void expectSymbolsDrawn(QWidget* top, const QImage& img, bool dark) {
  int symbols = 0;
  for (QToolButton* b : top->findChildren<QToolButton*>()) {
    if (!b->isVisible() || b->objectName() == "toolbar" || !b->text().isEmpty()) continue;
    ++symbols;
    EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    EXPECT_GT(drawnPixels(top, img, b, dark), 8) << b->objectName().toStdString();
  }
  for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
    for (const char* standIn : {"?", "⊖", "↺", "✉", "✓", "≡"})
      EXPECT_FALSE(b->text().startsWith(QString::fromUtf8(standIn)))
          << b->objectName().toStdString();
  EXPECT_GT(symbols, 0);
}

QLabel* labelShowing(QWidget* top, const std::string& text) {
  for (QLabel* l : top->findChildren<QLabel*>())
    if (l->isVisible() && l->text().simplified() == QString::fromStdString(text).simplified())
      return l;
  return nullptr;
}

// A square picture of one colour, with its pixels.
std::shared_ptr<const plat::Image> solid(uint32_t argb, int side) {
  auto image = std::make_shared<plat::Image>();
  image->tag = "solid";
  image->pixelWidth = image->pixelHeight = side;
  image->pixels = std::make_shared<const std::vector<uint32_t>>(size_t(side) * side, argb);
  return image;
}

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
  ASSERT_TRUE(ShortcutRecording::shared().problem().has_value());
  const std::string refusal = ShortcutRecording::shared().problem()->second;
  for (bool dark : {false, true}) {
    draw("settings-keys-recording", dark, [&](QWidget* top, const QImage& img) {
      // The refusal in red under the row's title.
      QLabel* problem = labelShowing(top, refusal);
      ASSERT_NE(problem, nullptr) << refusal;
      EXPECT_GT(pixelsNear(top, img, problem, QColor(220, 50, 47), 60), 20);
      // The chip being recorded in its accent frame, reading "Press keys…".
      QWidget* chip = top->findChild<QWidget*>("ws:chip:1");
      ASSERT_NE(chip, nullptr);
      EXPECT_GT(pixelsNear(top, img, chip, kAccent, 30), 100);
      EXPECT_NE(labelShowing(chip, "Press keys…"), nullptr);
      // The other chips in their quiet frames.
      EXPECT_EQ(pixelsNear(top, img, top->findChild<QWidget*>("ws:chip:0"), kAccent, 30), 0);
      // An action turned off reads "Off", the app pie without keys "None".
      EXPECT_NE(labelShowing(top, "None"), nullptr);
      EXPECT_NE(labelShowing(top->findChild<QWidget*>("chip:previousWorkspace"), "Off"), nullptr);
      expectSymbolsDrawn(top, img, dark);
    });
  }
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
  plat::FormNode drawn = PageModels::appIcon("Player", 32, solid(0xFFD02020, 64));
  drawn.id = "icon.drawn";
  plat::FormNode tile = PageModels::appIcon("Music", 32);
  tile.id = "icon.tile";
  apps.children = {tile, drawn};
  page.children.push_back(apps);
  for (bool dark : {false, true}) {
    drawPage("settings-controls", page, dark, [&](QWidget* top, const QImage& img) {
      // The values as whole percentages beside their sliders, the value beyond the range as it is.
      for (const char* value : {"100%", "25%", "150%"})
        EXPECT_NE(labelShowing(top, value), nullptr) << value;
      // An app's own picture fills its cell; an app without one shows the tile with its initial.
      QWidget* own = top->findChild<QWidget*>("icon.drawn");
      QWidget* none = top->findChild<QWidget*>("icon.tile");
      ASSERT_TRUE(own && none);
      EXPECT_EQ(own->size(), QSize(32, 32));
      EXPECT_GT(pixelsNear(top, img, own, QColor(0xD0, 0x20, 0x20), 8), 32 * 32 * 3 / 4);
      EXPECT_EQ(pixelsNear(top, img, none, QColor(0xD0, 0x20, 0x20), 40), 0);
      EXPECT_GT(drawnPixels(top, img, none, dark), 32 * 32 / 2) << "no tile";
    });
  }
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
  // The program's own icon, a picture of one colour.
  desk().setSelfIcon(*solid(0xFF20A040, 128));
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
    for (bool dark : {false, true})
      draw(file, dark, [&, pane = pane, file = file](QWidget* top, const QImage& img) {
        EXPECT_EQ(background(img).rgb(), pageColour(dark).rgb()) << file;
        // The page's title, in the page's text colour.
        QLabel* title = labelShowing(top, std::string(SettingsPanes::title(pane)));
        ASSERT_NE(title, nullptr) << file;
        EXPECT_GT(drawnPixels(top, img, title, dark), 50) << file;
        if (pane == SettingsPane::about) {
          // The program's icon over its rings.
          QWidget* stage = nullptr;
          for (QWidget* w : top->findChildren<QWidget*>())
            if (w->isVisible() && w->height() == 128 && w->width() > 200) stage = w;
          ASSERT_NE(stage, nullptr);
          EXPECT_GT(pixelsNear(top, img, stage, QColor(0x20, 0xA0, 0x40), 8), 60 * 60);
        }
        if (pane == SettingsPane::workspaces) expectSymbolsDrawn(top, img, dark);
      });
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
    draw("settings-page-workspaces-options", dark, [&](QWidget* top, const QImage& img) {
      // The drop line in the accent colour along the hovered row's bottom edge only.
      QWidget* row = top->findChild<QWidget*>(QString::fromStdString("ws.row:" + code));
      ASSERT_NE(row, nullptr);
      EXPECT_GT(pixelsNear(top, img, row, kAccent, 20), row->width());
      QWidget* other = top->findChild<QWidget*>(QString::fromStdString("ws.row:" + mail));
      ASSERT_NE(other, nullptr);
      EXPECT_EQ(pixelsNear(top, img, other, kAccent, 20), 0);
      // The options: the colours to pick and the picker of shortcuts.
      EXPECT_NE(top->findChild<QWidget*>(QString::fromStdString("ws.details:" + code)), nullptr);
      EXPECT_NE(labelShowing(top, "Run Shortcut"), nullptr);
      expectSymbolsDrawn(top, img, dark);
    });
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
    for (bool dark : {false, true})
      draw(file, dark, [&, pane = pane, file = file](QWidget* top, const QImage& img) {
        EXPECT_EQ(background(img).rgb(), pageColour(dark).rgb()) << file;
        // Key caps drawn as caps: a modifier's word is one, on every page that shows keys.
        QLabel* cap = nullptr;
        for (QLabel* l : top->findChildren<QLabel*>("keycap"))
          if (l->isVisible() && (l->text() == "Alt" || l->text() == "Super" || l->text() == "Ctrl"))
            cap = l;
        ASSERT_NE(cap, nullptr) << file;
        EXPECT_GT(drawnPixels(top, img, cap, dark), 50) << file;
        if (pane == SettingsPane::keyboard) expectSymbolsDrawn(top, img, dark);
      });
  }
  // The Keyboard page is taller than the window: its lower sections on their own.
  SettingsWindowController::shared().showSettings(SettingsPane::keyboard);
  advance(0.1);
  plat::FormNode page = SettingsWindowController::shared().currentPage();
  plat::FormNode& body = page.children.at(1);
  ASSERT_EQ(body.children.size(), 6u);
  body.children.erase(body.children.begin(), body.children.begin() + 3);
  for (bool dark : {false, true})
    drawPage("settings-page-keyboard-pies", page, dark, [&](QWidget* top, const QImage& img) {
      for (const char* header : {"In the Workspace Pie", "In the App Pie", "In the Window Pie"})
        EXPECT_NE(labelShowing(top, header), nullptr) << header;
      EXPECT_EQ(labelShowing(top, "Open the Pies"), nullptr);
      expectSymbolsDrawn(top, img, dark);
    });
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
  for (bool dark : {false, true})
    draw("settings-sidebar", dark, [&](QWidget* top, const QImage& img) {
      // Only the page shown is drawn on the accent colour, its title in white.
      int accented = 0, rows = 0;
      for (QWidget* row : top->findChildren<QWidget*>()) {
        if (!row->objectName().startsWith("pane:")) continue;
        ++rows;
        const int accent = pixelsNear(top, img, row, kAccent, 12);
        QLabel* title = nullptr;
        for (QLabel* l : row->findChildren<QLabel*>())
          if (!l->text().isEmpty()) title = l;
        ASSERT_NE(title, nullptr);
        if (title->text() == "App Pie") {
          EXPECT_GT(accent, row->width() * row->height() / 2);
          EXPECT_GT(pixelsNear(top, img, title, Qt::white, 40), 20);
          ++accented;
        } else {
          EXPECT_EQ(accent, 0) << title->text().toStdString();
        }
      }
      EXPECT_EQ(accented, 1);
      EXPECT_EQ(rows, 10);
    });
}

}  // namespace
}  // namespace vemble::test

// Fontconfig keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libdbus-1.so\n";
}
