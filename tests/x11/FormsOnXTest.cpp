// Our form window (the settings window's frame) as a real Qt window on Xvfb: where the keyboard
// goes inside it when the program's requests and the window's own events interleave; the settings
// pages in it, dragged and typed into while the program changes them; and the real program's
// settings window among other programs' windows.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "input/HotkeyManager.h"
#include "platform/Forms.h"
#include "platform/Web.h"
#include "platform/qt/QtForms.h"
#include "platform/sim/SimForms.h"
#include "services/LinkRouter.h"
#include "settings/SettingsWindowController.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "support/RecordingPie.h"
#include "support/SimTest.h"
#include "tracking/MenuBarApps.h"
#include "workspaces/WorkspaceManager.h"
#include "x11/OnXFixtures.h"

namespace vemble::test {
namespace {

class FormsOnX : public QtAppOnX {
 protected:
  // Runs Qt's events until everything posted before the call has run: timers of the same
  // interval fire in the order they were started.
  static void drain() {
    bool done = false;
    QTimer::singleShot(0, [&done] { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  static QWidget* windowTitled(const std::string& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == QString::fromStdString(title)) return w;
    return nullptr;
  }
};

// A window comes up with the keyboard on none of its fields, but Ctrl+F handled before that
// was carried out (the program busy while the window came up) keeps the search field.
TEST_F(FormsOnX, TheSearchFieldAskedForAfterTheWindowCameUpKeepsTheKeyboard) {
  struct Case {
    const char* name;
    bool searchAfterShow;  // Ctrl+F before the window's clearing ran; else after it
    bool searchKept;
  };
  const Case cases[] = {{"asked while the window came up", true, true},
                        {"a clearing asked after the search", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::qt::QtForms forms;
    plat::FormWindowSpec spec;
    spec.title = std::string("forms-") + (c.searchAfterShow ? "early" : "late");
    spec.searchPlaceholder = "Search settings";
    auto window = forms.make(spec, [](const plat::FormEvent&) { return false; });
    if (c.searchAfterShow) {
      window->show();
      window->clearFocus();
      window->focusSearch(true);
    } else {
      window->show();
      window->focusSearch(true);
      drain();
      window->clearFocus();
    }
    drain();
    QWidget* top = windowTitled(spec.title);
    ASSERT_TRUE(top);
    QWidget* focus = top->focusWidget();
    EXPECT_EQ(focus && focus->objectName() == QStringLiteral("search"), c.searchKept);
  }
}

// A person's clicks on a page's switch or button, each one counted: the window runs its own events
// between the press and the release of a held button, and builds the page again after each
// change, under the pointer; a double click counts twice. The keyboard stays with nothing.
TEST_F(FormsOnX, EveryClickOnAPageControlCountsHoweverLongTheButtonIsHeld) {
  struct Case {
    const char* name;
    const char* control;
    bool held;         // the window's events run while the button is down
    bool doubleClick;  // the second click comes within the double-click interval
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"a switch let go at once", "switch", false, false, {"switch on", "switch off"}},
      {"a switch held", "switch", true, false, {"switch on", "switch off"}},
      {"a switch double-clicked at once", "switch", false, true, {"switch on", "switch off"}},
      {"a switch double-clicked, held", "switch", true, true, {"switch on", "switch off"}},
      {"a button held", "button", true, false, {"button", "button"}},
  };
  XTruth truth(server_->display());
  ASSERT_TRUE(truth.ok());
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Timestamps no later click can fall within, or that every one does.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(c.doubleClick ? 600000 : 0);
    auto page = [](bool on) {
      plat::FormNode toggle;
      toggle.kind = plat::FormNode::Kind::toggle;
      toggle.id = "switch";
      toggle.text = "Launch at login";
      toggle.on = on;
      plat::FormNode button;
      button.kind = plat::FormNode::Kind::button;
      button.id = "button";
      button.text = "Open System Settings…";
      plat::FormNode p;
      p.kind = plat::FormNode::Kind::column;
      p.children = {toggle, button};
      return p;
    };
    plat::qt::QtForms forms;
    plat::FormWindowSpec spec;
    spec.title = "forms-clicks-" + std::to_string(n++);
    spec.searchPlaceholder = "Search settings";
    std::vector<std::string> seen;
    std::unique_ptr<plat::FormWindow> window;
    bool on = false;
    window = forms.make(spec, [&](const plat::FormEvent& e) {
      if (e.kind == plat::FormEvent::Kind::value)
        seen.push_back(e.id + (e.value != 0 ? " on" : " off"));
      else if (e.kind == plat::FormEvent::Kind::click)
        seen.push_back(e.id);
      else
        return false;
      // The page answers every change by being built again, as the settings pages do.
      if (e.kind == plat::FormEvent::Kind::value) on = e.value != 0;
      window->setPage(page(on));
      return true;
    });
    window->setPage(page(on));
    window->show();
    window->clearFocus();
    QWidget* top = windowTitled(spec.title);
    ASSERT_TRUE(top);
    const auto id = static_cast<xcb_window_t>(top->winId());
    // Up, placed, and known to Qt where the server has it.
    ASSERT_TRUE(settle(
        [&] {
          auto r = truth.client(id);
          return r && truth.shown(id) && top->isActiveWindow() &&
                 top->mapToGlobal(QPoint(0, 0)) == QPoint(int(r->x), int(r->y));
        },
        5));
    drain();
    auto control = [&]() -> QWidget* {
      auto* w = top->findChild<QWidget*>(QString::fromUtf8(c.control));
      if (!w) return nullptr;
      auto* box = w->findChild<QCheckBox*>();
      return box ? box : w;
    };
    ASSERT_TRUE(control());
    const QPoint at = control()->mapToGlobal(control()->rect().center());
    truth.point(at.x(), at.y());
    ASSERT_TRUE(settle([&] { return QCursor::pos() == at; }, 5));
    auto click = [&] {
      truth.button(true);
      if (c.held) {
        ASSERT_TRUE(settle([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }, 5));
        drain();
      }
      truth.button(false);
    };
    click();
    ASSERT_TRUE(settle([&] { return !seen.empty(); }, 5)) << "the first click did nothing";
    click();
    settle([&] { return seen.size() >= 2; }, 5);
    drain();
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(top->focusWidget(), nullptr) << top->focusWidget()->objectName().toStdString();
    window.reset();
  }
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval);
}

// ---- The settings pages in a real window ----

// The three ways a desktop shows windows: no compositing manager, and the two the program meets
// most.
struct DrawMode {
  const char* name;
  std::vector<std::string> compositor;
};
const DrawMode kDrawModes[] = {
    {"plain", {}}, {"xcompmgr", {"xcompmgr", "-c"}}, {"picom", {"picom", "--backend", "xrender"}}};

bool compositorRuns(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "_NET_WM_CM_S0"), nullptr);
  auto* o =
      a ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr) : nullptr;
  const bool owned = o && o->owner != 0;
  free(a);
  free(o);
  xcb_disconnect(c);
  return owned;
}

// A compositing manager of the mode on the shared server for as long as it lives; none for the
// plain mode.
class ModeCompositor {
 public:
  ModeCompositor(XServer& server, const DrawMode& mode) : display_(server.display()) {
    if (mode.compositor.empty()) return;
    pid_ = server.spawn(mode.compositor);
    for (int i = 0; i < 500 && pid_ > 0 && !compositorRuns(display_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~ModeCompositor() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    for (int i = 0; i < 500 && compositorRuns(display_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Running as the mode asks.
  bool ok(const DrawMode& mode) const {
    return mode.compositor.empty() || compositorRuns(display_);
  }

 private:
  std::string display_;
  pid_t pid_ = 0;
};

// A QApplication on the shared X server, made before the simulated world (whose drawing would
// otherwise make an offscreen one of its own) and ended after it.
class QtBeforeTheWorld {
 protected:
  QtBeforeTheWorld() : server_(XServer::shared()) {
    if (!server_) return;
    display_ = std::make_unique<ScopedEnv>("DISPLAY", server_->display());
    qpa_ = std::make_unique<ScopedEnv>("QT_QPA_PLATFORM", "xcb");
    endQtCore();
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }

  XServer* server_ = nullptr;
  std::unique_ptr<ScopedEnv> display_, qpa_;
  int argc_ = 1;
  char name_[9] = "test_x11";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// The settings window's pages on the simulated desktop, drawn in a real window on the X server
// and used with the real pointer and keyboard.
class SettingsPagesOnX : public QtBeforeTheWorld, public SimTest {
 protected:
  SettingsPagesOnX() : SimTest(plat::sim::World::Options{std::nullopt, 120}) {}

  void SetUp() override {
    if (!server_) GTEST_SKIP() << "no X server here: " << XServer::why();
    truth_ = std::make_unique<XTruth>(server_->display());
    ASSERT_TRUE(truth_->ok());
    plat::get().forms = &forms_;
    RecordingPie::install();
    Engine::setRunning(true);
    WorkspaceManager::shared().restoreSession({});
    WorkspaceManager::shared().createWorkspace("Two");
    // Applications starting reach the pages as they reach them in the program.
    MenuBarApps::shared().watchRunningApps();
    advance(0.01);
  }

  // Runs Qt's events and the program's queued work until `done`, for at most `seconds`.
  bool pump(const std::function<bool()>& done, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
      QCoreApplication::processEvents();
      advance(0);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  void settleFor(double seconds) {
    pump([] { return false; }, seconds);
  }

  // Opens the window on `pane`; the window, up where the server has it and active.
  QWidget* show(SettingsPane pane) {
    SettingsWindowController::shared().showSettings(pane);
    const QString title = QString::fromUtf8(std::string(SettingsPanes::title(pane)).c_str());
    QWidget* top = nullptr;
    const bool up = pump([&] {
      top = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title) top = w;
      if (!top) return false;
      const auto id = static_cast<xcb_window_t>(top->winId());
      auto r = truth_->client(id);
      if (!r || !truth_->shown(id)) return false;
      if (truth_->inputFocus() != id) truth_->activate(id);
      return top->isActiveWindow() &&
             top->mapToGlobal(QPoint(0, 0)) == QPoint(int(r->x), int(r->y));
    });
    EXPECT_TRUE(up) << "no " << title.toStdString() << " window";
    settleFor(0.2);
    return up ? top : nullptr;
  }

  void pointAt(QPoint at) {
    truth_->point(at.x(), at.y());
    pump([&] { return QCursor::pos() == at; }, 2);
  }
  void clickAt(QPoint at) {
    pointAt(at);
    truth_->button(true);
    pump([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }, 2);
    truth_->button(false);
    pump([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }, 2);
    settleFor(0.1);
  }

  // Where the slider's knob stands at `position`, in its own coordinates.
  static QRect knob(QSlider* s, int position) {
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.state |= QStyle::State_Horizontal;
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.tickPosition = s->tickPosition();
    opt.tickInterval = s->tickInterval();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    opt.sliderPosition = position;
    opt.sliderValue = position;
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
  }

  // Drags the knob with the real pointer from where it stands onto the place of `position`, in
  // the small steps of a hand, and lets go there. False when the slider went away meanwhile.
  bool drag(QPointer<QSlider> s, int position) {
    const QPoint from = s->mapToGlobal(knob(s, s->value()).center());
    const QPoint to = s->mapToGlobal(knob(s, position).center());
    pointAt(from);
    truth_->button(true);
    pump([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }, 2);
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) pointAt(from + (to - from) * i / kSteps);
    truth_->button(false);
    pump([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }, 2);
    settleFor(0.1);
    return !s.isNull();
  }

  plat::qt::QtForms forms_;
  std::unique_ptr<XTruth> truth_;
};

// X key codes of the keys the typing test uses.
constexpr uint8_t kFormKeyShift = 50, kFormKeyControl = 37, kFormKeyA = 38, kFormKeyW = 25,
                  kFormKeyO = 32, kFormKeyR = 27, kFormKeyK = 45, kFormKeyS = 39, kFormKeyH = 43,
                  kFormKeyP = 33, kFormKeyB = 56, kFormKeyReturn = 36, kFormKeyUp = 111,
                  kFormKeyDown = 116;

// Each kind of slider dragged by the real pointer stores the value under the pointer where it is
// let go: the page redraws at every step of the drag, and the knob stays under the hand.
TEST_F(SettingsPagesOnX, ADraggedSliderStoresTheValueWhereItIsLetGo) {
  SettingsManager& s = SettingsManager::shared();
  struct Case {
    SettingsPane pane;
    const char* id;
    double lower, upper;                     // the slider's range
    double target;                           // where it is let go, as a share of the track
    std::function<double()> stored;          // the setting it writes
    std::function<double(double)> expected;  // that setting for the slider's value
  };
  const Case cases[] = {
      // A percentage, continuous.
      {SettingsPane::pieLook, "look.size", 0.8, 1.2, 0.15, [&] { return s.pieMenuScale(); },
       [](double v) { return v * 1.1; }},
      {SettingsPane::pieLook, "look.volume", 0, 1, 0.85, [&] { return s.soundVolume(); },
       [](double v) { return v; }},
      // Stops.
      {SettingsPane::pieLook, "look.reach", 0, 7, 1.0 / 7, [&] { return s.pieReach(); },
       [](double v) { return SettingsManager::pieReachStops().at(size_t(std::lround(v))); }},
      // Steps of a hundredth of a second.
      {SettingsPane::appPie, "pie.delay", 0, 0.3, 25.0 / 30, [&] { return s.cmdTabPieDelay(); },
       [](double v) { return std::round(v * 100) / 100; }},
  };
  bool back = false;
  for (const DrawMode& mode : kDrawModes) {
    SCOPED_TRACE(mode.name);
    ModeCompositor compositor(*server_, mode);
    if (!compositor.ok(mode)) {
      ADD_FAILURE() << "the compositing manager did not start";
      continue;
    }
    // There and back again, mode after mode.
    back = !back;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      QWidget* top = show(c.pane);
      ASSERT_TRUE(top);
      QPointer<QSlider> slider = top->findChild<QSlider*>(QString::fromUtf8(c.id));
      ASSERT_TRUE(slider);
      const double share = back ? c.target : 1 - c.target;
      const int to = static_cast<int>(std::lround(share * slider->maximum()));
      ASSERT_NE(slider->value(), to);
      const double before = c.stored();
      ASSERT_TRUE(drag(slider, to)) << "the slider was made again under the pointer";
      // Where the pointer let go: the knob's place, give or take a pixel's worth of values.
      const int perPixel = slider->maximum() / slider->width() + 1;
      EXPECT_LE(std::abs(slider->value() - to), perPixel) << slider->value() << " for " << to;
      const double value = c.lower + (c.upper - c.lower) * slider->value() / slider->maximum();
      EXPECT_NEAR(c.stored(), c.expected(value), 1e-9) << "was " << before;
    }
  }
}

// A workspace's name typed while an application starts (and the page redraws every row for it)
// keeps every character and the keyboard: Return renames the workspace to the whole name.
TEST_F(SettingsPagesOnX, ANameTypedWhileAnAppStartsKeepsEveryCharacterAndTheFocus) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  int n = 0;
  for (const DrawMode& mode : kDrawModes) {
    SCOPED_TRACE(mode.name);
    ModeCompositor compositor(*server_, mode);
    if (!compositor.ok(mode)) {
      ADD_FAILURE() << "the compositing manager did not start";
      continue;
    }
    const Workspace& second = wm.workspaces().at(1);
    const std::string key = second.id.string(), was = second.name;
    QWidget* top = show(SettingsPane::workspaces);
    ASSERT_TRUE(top);
    // The row's options open, so that the app starting shows in its "Add App" menu.
    QWidget* info = top->findChild<QWidget*>(QString::fromStdString("ws.info:" + key));
    ASSERT_TRUE(info);
    if (!top->findChild<QWidget*>(QString::fromStdString("ws.details:" + key)))
      clickAt(info->mapToGlobal(info->rect().center()));
    ASSERT_TRUE(pump([&] {
      return top->findChild<QWidget*>(QString::fromStdString("ws.details:" + key)) != nullptr;
    }));
    QPointer<QLineEdit> field =
        top->findChild<QLineEdit*>(QString::fromStdString("ws.name:" + key));
    ASSERT_TRUE(field);
    clickAt(field->mapToGlobal(field->rect().center()));
    ASSERT_TRUE(pump([&] { return field && field->hasFocus(); })) << "the field took no focus";
    truth_->key(kFormKeyControl, true);
    truth_->type({kFormKeyA});
    truth_->key(kFormKeyControl, false);
    ASSERT_TRUE(pump([&] { return field && field->selectedText().toStdString() == was; }));
    truth_->key(kFormKeyShift, true);
    truth_->type({kFormKeyW});
    truth_->key(kFormKeyShift, false);
    truth_->type({kFormKeyO, kFormKeyR});
    ASSERT_TRUE(pump([&] { return field && field->text() == QStringLiteral("Wor"); }));

    const std::string app = "org.example.app" + std::to_string(n++);
    plat::sim::AppSpec spec = appSpec(app);
    spec.name = "Started " + std::to_string(n);
    launchReady(spec);
    advance(0.5);
    // The page drew the new app in the row's menu, around the field being typed in.
    EXPECT_TRUE(pump([&] {
      for (QAction* a : top->findChildren<QAction*>())
        if (a->text().toStdString() == *spec.name) return true;
      return false;
    })) << "the page never redrew for the app";
    ASSERT_TRUE(field) << "the field was made again while it was typed in";
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text().toStdString(), "Wor");
    EXPECT_EQ(wm.workspaces().at(1).name, was) << "half a name was stored";

    truth_->type({kFormKeyK, kFormKeyS, kFormKeyH, kFormKeyO, kFormKeyP, kFormKeyReturn});
    EXPECT_TRUE(pump([&] { return wm.workspaces().at(1).name == "Workshop"; }))
        << wm.workspaces().at(1).name;
    EXPECT_TRUE(field && field->hasFocus());
    // Named back for the next mode.
    wm.renameWorkspace(wm.workspaces().at(1).id, "Two");
    settleFor(0.1);
  }
}

// ---- The real program's settings window ----

// The program on the shared server under each mode: the window a second start opens leaves the
// keyboard to no field and takes its first click; a key field recording lets the keyboard go when
// another program is clicked, so that what is typed there reaches it and nothing is stored; Ctrl+W
// closes the window.
class SettingsWindowOnX : public ProgramOnX {
 protected:
  // The window a second start opens, up and shown.
  std::optional<xcb_window_t> secondStart(const std::string& title) {
    pid_t again = spawnWith({vembleBinary()}, env(), -1);
    EXPECT_GT(again, 0);
    auto status = exitOf(again, 20);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    std::optional<xcb_window_t> window;
    // Under load the window takes about as long to come up as a launch.
    waitUntil([&] { return (window = truth_->byTitle(title)) && truth_->shown(*window); }, 30);
    return window;
  }
  std::string stored() const { return contentsOf(settingsFile()); }
};

TEST_F(SettingsWindowOnX, TakesItsFirstClickLetsTheKeyboardGoAndClosesOnCtrlW) {
  const std::string typed = folder_ + "/typed";
  const auto term = client({"xterm", "-T", "typing-term", "-geometry", "50x6+30+640", "-e", "sh",
                            "-c", "cat > '" + typed + "'"},
                           "typing-term");
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launchTourSeen();
  ASSERT_GT(vemble, 0);
  std::string expectedTyped;
  for (const DrawMode& mode : kDrawModes) {
    SCOPED_TRACE(mode.name);
    ModeCompositor compositor(*server_, mode);
    ASSERT_TRUE(compositor.ok(mode)) << "the compositing manager did not start";
    // Opened from elsewhere: the pointer away from it, the keyboard in the terminal.
    auto at = truth_->client(term);
    ASSERT_TRUE(at);
    truth_->click(at->x + 40, at->y + 30);

    // The first click on a switch of a freshly opened window lands, as soon as it shows.
    std::optional<xcb_window_t> window = secondStart("General");
    ASSERT_TRUE(window) << "no settings window";
    auto inside = truth_->client(*window);
    ASSERT_TRUE(inside);
    // It comes up with no field holding the keyboard: Down and Up move between the pages.
    ASSERT_TRUE(waitUntil([&] {
      if (truth_->inputFocus() != *window) truth_->activate(*window);
      return truth_->inputFocus() == *window;
    }));
    truth_->type({kFormKeyDown});
    EXPECT_TRUE(waitUntil([&] { return truth_->byTitle("Keyboard").has_value(); }, 5))
        << "Down went to a field";
    truth_->type({kFormKeyUp});
    EXPECT_TRUE(waitUntil([&] { return truth_->byTitle("General").has_value(); }, 5));
    const bool colored = stored().find("\"coloredMenuBarIcon\": true") != std::string::npos;
    const std::string want = std::string("\"coloredMenuBarIcon\": ") + (colored ? "false" : "true");
    truth_->click(inside->x + 713, inside->y + 139);
    EXPECT_TRUE(waitUntil([&] { return stored().find(want) != std::string::npos; }, 5))
        << "the first click did nothing";
    save(shot(), "settings-" + std::string(mode.name) + "-general");

    // A key field records and takes the keyboard; a click into the terminal ends that.
    command("vemble://settings?tab=keyboard");
    ASSERT_TRUE(waitUntil([&] { return truth_->byTitle("Keyboard").has_value(); }, 30));
    settle();
    ASSERT_FALSE(truth_->keyboardTaken());
    truth_->click(inside->x + 650, inside->y + 419);
    ASSERT_TRUE(waitUntil([&] { return truth_->keyboardTaken(); }))
        << "the program never took the keyboard to record";
    save(shot(), "settings-" + std::string(mode.name) + "-recording");
    truth_->click(at->x + 40, at->y + 30);
    EXPECT_TRUE(waitUntil([&] { return !truth_->keyboardTaken(); }, 5))
        << "the recording kept the keyboard once another program had it";
    truth_->type({kFormKeyA, kFormKeyB, kFormKeyReturn});
    expectedTyped += "ab\n";
    EXPECT_TRUE(waitUntil([&] { return contentsOf(typed) == expectedTyped; }, 5))
        << "the terminal got \"" << contentsOf(typed) << "\"";
    EXPECT_EQ(stored().find("nextWorkspace"), std::string::npos) << "a key was stored";

    // Ctrl+W closes the window, left on General for the next mode's second start.
    command("vemble://settings?tab=general");
    ASSERT_TRUE(waitUntil([&] { return truth_->byTitle("General").has_value(); }, 30));
    ASSERT_TRUE(waitUntil([&] {
      truth_->activate(*window);
      return truth_->inputFocus() == *window;
    }));
    truth_->key(kFormKeyControl, true);
    truth_->type({kFormKeyW});
    truth_->key(kFormKeyControl, false);
    EXPECT_TRUE(waitUntil([&] { return !truth_->shown(*window); }, 5)) << "Ctrl+W left it open";
  }
  quit(vemble);
}

// ---- The default browser, read off the main thread ----

// The General page asks which program opens web links (as does every link passed on). xdg-mime's
// answer is read off the main thread: the page opens while the answer is still on its way, shows
// it once it came, and a change made outside the program shows too.
TEST(DefaultBrowserOnX, ThePageOpensWhileTheAnswerIsOnItsWayAndFollowsChanges) {
  if (::access("/usr/bin/xdg-mime", X_OK) != 0) GTEST_SKIP() << "no xdg-mime here";
  namespace fs = std::filesystem;
  const std::string base =
      (fs::temp_directory_path() / ("vemble-default-browser-" + std::to_string(::getpid())))
          .string();
  fs::create_directories(base + "/data/applications");
  fs::create_directories(base + "/bin");
  for (const char* id : {"vemble", "firefox"})
    std::ofstream(base + "/data/applications/" + id + ".desktop")
        << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=/bin/true %u\n"
        << "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n";
  // Every xdg-mime the program starts waits at the gate, then answers as the real one.
  const std::string gate = base + "/gate";
  {
    std::ofstream tool(base + "/bin/xdg-mime");
    tool << "#!/bin/sh\nwhile [ ! -e '" << gate << "' ]; do sleep 0.02; done\n"
         << "exec /usr/bin/xdg-mime \"$@\"\n";
  }
  fs::permissions(base + "/bin/xdg-mime", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  ScopedEnv data("XDG_DATA_HOME", base + "/data"), dirs("XDG_DATA_DIRS", base + "/none"),
      desktop("XDG_CURRENT_DESKTOP", "X-Generic"), browser("BROWSER", ""),
      tools("PATH", base + "/bin:" + (path ? path : "/usr/bin:/bin"));
  ::unsetenv("BROWSER");
  std::string why;
  std::unique_ptr<X11Desk> desk = X11Desk::make(&why);
  if (!desk) GTEST_SKIP() << "no X server here: " << why;
  auto setDefault = [](const std::string& entry) {
    return std::system(("/usr/bin/xdg-mime default " + entry +
                        " x-scheme-handler/http x-scheme-handler/https")
                           .c_str()) == 0;
  };
  ASSERT_TRUE(setDefault("vemble.desktop"));

  // The gate opens once the page is built, or, for a program that waits, after a while: before
  // the program would give up on the tool (5 s) and go on without its answer.
  std::atomic<bool> built{false}, opened{false};
  std::thread opener([&] {
    for (int i = 0; i < 400 && !built; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    opened = true;
    std::ofstream(gate) << "";
  });
  const plat::FormNode page = SettingsWindowController::page(SettingsPane::general);
  const bool beforeTheAnswer = !opened;
  built = true;
  opener.join();
  EXPECT_TRUE(beforeTheAnswer) << "the page waited for xdg-mime";
  EXPECT_NE(plat::sim::SimFormWindow::find(page, "general.links"), nullptr);

  EXPECT_TRUE(desk->waitFor([] { return LinkRouter::isOn(); }, 10))
      << "the program never learnt it opens the links";
  ASSERT_TRUE(setDefault("firefox.desktop"));
  EXPECT_TRUE(desk->waitFor([] { return !LinkRouter::isOn(); }, 10))
      << "a change made outside the program never showed";
  EXPECT_EQ(plat::browsers().defaultOpener(), "firefox");
  desk.reset();
  std::error_code ec;
  fs::remove_all(base, ec);
}

// ---- The program's own activation and window closing ----

// What the X11 backend tells of the program's own windows: its activation as one of them takes the
// focus, its resignation as another program's window does, and the closing of one of them.
TEST(OwnWindowsOnX, ActivationResignationAndClosingReachTheirObservers) {
  XServer* server = XServer::shared();
  if (!server) GTEST_SKIP() << "no X server here: " << XServer::why();
  // The desk's application draws real windows on the server.
  ScopedEnv display("DISPLAY", server->display()), qpa("QT_QPA_PLATFORM", "xcb");
  endQtCore();
  std::string why;
  std::unique_ptr<X11Desk> desk = X11Desk::make(&why);
  if (!desk) GTEST_SKIP() << why;
  std::vector<std::string> seen;
  std::vector<plat::Token> tokens;
  for (auto [event, name] : {std::pair{plat::AppEvent::BecameActive, "active"},
                             std::pair{plat::AppEvent::ResignedActive, "resigned"},
                             std::pair{plat::AppEvent::AnyWindowWillClose, "closed"}})
    tokens.push_back(
        plat::appEvents().observe(event, [&seen, name = name] { seen.push_back(name); }));
  auto saw = [&](const std::vector<std::string>& want) {
    return desk->waitFor([&] { return seen == want; }, 10);
  };

  plat::qt::QtForms forms;
  plat::FormWindowSpec spec;
  spec.title = "own-window";
  auto window = forms.make(spec, [](const plat::FormEvent&) { return false; });
  window->show();
  std::optional<xcb_window_t> own;
  ASSERT_TRUE(
      desk->waitFor([&] { return (own = desk->truth().byTitle("own-window")).has_value(); }, 10));
  desk->truth().activate(*own);
  EXPECT_TRUE(saw({"active"})) << testing::PrintToString(seen);

  std::optional<Desk::Client> other = desk->start("own-other", {100, 100, 300, 200});
  ASSERT_TRUE(other);
  desk->truth().activate(other->window);
  EXPECT_TRUE(saw({"active", "resigned"})) << testing::PrintToString(seen);

  desk->truth().activate(*own);
  EXPECT_TRUE(saw({"active", "resigned", "active"})) << testing::PrintToString(seen);
  // Closed while it is the active window: it closed, and the program is no longer active.
  window->close();
  EXPECT_TRUE(desk->waitFor(
      [&] {
        return seen.size() == 5 && seen[3] != seen[4] &&
               (seen[3] == "closed" || seen[3] == "resigned") &&
               (seen[4] == "closed" || seen[4] == "resigned");
      },
      10))
      << testing::PrintToString(seen);
  // Another program's windows come and go without a word to the program.
  desk->kill(*other);
  desk->waitFor([] { return false; }, 0.5);
  EXPECT_EQ(seen.size(), 5u) << testing::PrintToString(seen);
  window.reset();
  tokens.clear();
  desk.reset();
  endQtCore();
}

}  // namespace
}  // namespace vemble::test
