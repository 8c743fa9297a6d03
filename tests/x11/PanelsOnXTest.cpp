// Our panels as real windows on Xvfb: cut to their content's shape when no compositing manager
// runs, blended per pixel when one does. Screenshots of both are written beside the test's
// temporary files for people to look at.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Panels.h"
#include "platform/host/EmptyDesktop.h"
#include "platform/host/HostClock.h"
#include "platform/qt/QtMainLoop.h"
#include "platform/qt/QtPanels.h"
#include "x11/OnXFixtures.h"
#include "x11/X11Desk.h"
#include "x11/XServer.h"

namespace vemble::test {
namespace {

// An opaque red disc on the left, a white square at 40 % on the right, nothing elsewhere.
class DiscAndVeil final : public gfx::View {
 public:
  void draw(gfx::Canvas& c, double) const override {
    c.fill(gfx::Path::ofEllipse({10, 10, 80, 80}), gfx::Rgba::rgb8(255, 0, 0));
    c.fill(gfx::Path::ofRect({110, 10, 80, 80}), gfx::Rgba::rgb8(255, 255, 255, 102));
  }
  Size idealSize(double) const override { return {200, 100}; }
};

class PanelsOnX : public QtAppOnX {
 protected:
  void SetUp() override {
    QtAppOnX::SetUp();
    if (IsSkipped()) return;
    // A known desktop colour behind the panel.
    waitFor(server_->spawn({"xsetroot", "-solid", "#3060a0"}));
  }

  static void waitFor(pid_t pid) {
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
  }
  // The corner of the screen every panel of these tests stands in, at the screen's coordinates: a
  // grab of the whole screen, taken every turn of a wait, would cost more than the panels.
  static QImage screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 500, 450).toImage();
  }
  static QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
};

TEST_F(PanelsOnX, APanelIsCutToItsShapeWithoutACompositorAndBlendedWithOne) {
  plat::host::HostClock clock;
  plat::qt::QtMainLoop main;
  plat::qt::QtPanels panels(clock, main);
  const double h = QGuiApplication::primaryScreen()->geometry().height();
  // Window-server (100, 100) as screen space.
  const ScreenRect frame{100, h - 100 - 100, 200, 100};
  const QRgb desktop = 0x3060a0, red = 0xff0000;
  auto shot = [&](const char* name) {
    QImage img = screen();
    img.save(QString::fromStdString(::testing::TempDir() + "vemble-panel-" + name + ".png"));
    return img;
  };

  ASSERT_FALSE(plat::qt::QtPanels::compositing());
  auto panel = panels.make({.level = 101});
  panel->setFrame(frame);
  panel->setContent(std::make_shared<DiscAndVeil>());
  panel->orderFront();
  ASSERT_TRUE(settle([&] { return at(screen(), 150, 150) == red; })) << "the disc never showed";
  QImage plain = shot("plain");
  EXPECT_EQ(at(plain, 150, 150), red);
  EXPECT_EQ(at(plain, 102, 102), desktop) << "outside the disc the desktop shows";
  EXPECT_EQ(at(plain, 250, 150), desktop) << "a veil below half alpha is cut away";
  panel->orderOut();
  ASSERT_TRUE(settle([&] { return at(screen(), 150, 150) == desktop; }));

  if (access("/usr/bin/xcompmgr", X_OK) != 0) GTEST_SKIP() << "xcompmgr is not installed";
  pid_t compositor = server_->spawn({"xcompmgr"});
  ASSERT_TRUE(settle([] { return plat::qt::QtPanels::compositing(); }));
  // The compositor paints the desktop itself (grey without a background picture of its own).
  QRgb under = 0;
  settle([&] {
    under = at(screen(), 250, 150);
    return under != desktop;
  });
  panel->orderFront();
  const bool shown = settle([&] {
    QImage img = screen();
    return at(img, 150, 150) == red && at(img, 250, 150) != under;
  });
  QImage blended = shot("composited");
  kill(compositor, SIGTERM);
  waitFor(compositor);
  ASSERT_TRUE(shown) << "the panel never showed";
  EXPECT_EQ(at(blended, 102, 102), under) << "outside the disc the desktop shows";
  // 40 % white over what is below.
  const QRgb v = at(blended, 250, 150);
  EXPECT_NEAR(qRed(v), qRed(under) + (255 - qRed(under)) * 0.4, 3);
  EXPECT_NEAR(qGreen(v), qGreen(under) + (255 - qGreen(under)) * 0.4, 3);
  EXPECT_NEAR(qBlue(v), qBlue(under) + (255 - qBlue(under)) * 0.4, 3);
}

// Without a compositing manager the server cannot blend: a panel that draws nothing, stands at
// alpha 0 or has faded its content out shows nothing at all, never a black box, and shows its disc
// again once it draws, stands at alpha 1 or has faded back in.
TEST_F(PanelsOnX, WithoutACompositorAPanelThatShowsNothingLeavesTheDesktopBare) {
  plat::host::HostClock clock;
  plat::qt::QtMainLoop main;
  plat::qt::QtPanels panels(clock, main);
  const double h = QGuiApplication::primaryScreen()->geometry().height();
  const ScreenRect frame{100, h - 100 - 100, 200, 100};
  const QRgb desktop = 0x3060a0, red = 0xff0000;
  ASSERT_FALSE(plat::qt::QtPanels::compositing());
  auto bare = [&] {
    QImage img = screen();
    for (int y = 100; y < 200; ++y)
      for (int x = 100; x < 300; ++x)
        if (at(img, x, y) != desktop) return false;
    return true;
  };
  auto fade = [&](plat::Panel& p, double from, double to) {
    panels.animator().run(
        p.rootLayer(), {.key = "fade",
                        .seconds = 0.2,
                        .timing = anim::Timing::linear(),
                        .changes = {{.prop = plat::LayerProp::Opacity, .from = from, .to = to}}});
  };
  struct Case {
    const char* name;
    std::function<void(plat::Panel&)> hide, show;
  };
  const Case cases[] = {
      {"without content", [](plat::Panel& p) { p.setContent(nullptr); },
       [](plat::Panel& p) { p.setContent(std::make_shared<DiscAndVeil>()); }},
      {"at alpha 0", [](plat::Panel& p) { p.setAlpha(0); }, [](plat::Panel& p) { p.setAlpha(1); }},
      {"faded out", [&](plat::Panel& p) { fade(p, 1, 0); }, [&](plat::Panel& p) { fade(p, 0, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto panel = panels.make({.level = 101});
    panel->setFrame(frame);
    panel->setContent(std::make_shared<DiscAndVeil>());
    panel->orderFront();
    ASSERT_TRUE(settle([&] { return at(screen(), 150, 150) == red; })) << "the disc never showed";
    c.hide(*panel);
    EXPECT_TRUE(settle(bare)) << "the panel still shows";
    c.show(*panel);
    EXPECT_TRUE(settle([&] { return at(screen(), 150, 150) == red; }))
        << "the disc never came back";
    EXPECT_EQ(at(screen(), 102, 102), desktop) << "outside the disc the desktop shows";
    panel->orderOut();
    ASSERT_TRUE(settle(bare));
  }
}

// The shape follows the frames an animation draws, not only its end: a panel that opens clear and
// fades in at once shows its disc while the animation still runs.
TEST_F(PanelsOnX, WithoutACompositorTheShapeFollowsARunningAnimation) {
  plat::host::HostClock clock;
  plat::qt::QtMainLoop main;
  plat::qt::QtPanels panels(clock, main);
  const double h = QGuiApplication::primaryScreen()->geometry().height();
  const QRgb red = 0xff0000;
  ASSERT_FALSE(plat::qt::QtPanels::compositing());
  auto panel = panels.make({.level = 101});
  panel->setFrame({100, h - 100 - 100, 200, 100});
  panel->setContent(std::make_shared<DiscAndVeil>());
  // Clear at its start, whole a tenth of a second later, running for 100 seconds.
  panels.animator().run(
      panel->rootLayer(),
      {.key = "fade",
       .seconds = 100,
       .timing = anim::Timing::keyframed({}, {0, 0.001, 1}),
       .changes = {{.prop = plat::LayerProp::Opacity, .to = 1, .values = {0, 1, 1}}}});
  panel->orderFront();
  EXPECT_TRUE(settle([&] { return at(screen(), 150, 150) == red; })) << "the disc never showed";
  EXPECT_TRUE(panels.animator().running(panel->rootLayer(), "fade"));
  panel->orderOut();
}

// The disc, counting how often it is drawn.
class CountedDisc final : public gfx::View {
 public:
  explicit CountedDisc(int& draws) : draws_(draws) {}
  void draw(gfx::Canvas& c, double) const override {
    ++draws_;
    c.fill(gfx::Path::ofEllipse({10, 10, 80, 80}), gfx::Rgba::rgb8(255, 0, 0));
  }
  Size idealSize(double) const override { return {100, 100}; }

 private:
  int& draws_;
};

// Without a compositing manager a change of alpha only cuts the shape anew: the picture is not
// drawn again for it (a wide soft shadow fading in would hold the main thread on every frame), and
// a panel below half opacity, which shows nothing, is not drawn at all.
TEST_F(PanelsOnX, WithoutACompositorAFadeDrawsThePictureOnce) {
  plat::host::HostClock clock;
  plat::qt::QtMainLoop main;
  plat::qt::QtPanels panels(clock, main);
  const double h = QGuiApplication::primaryScreen()->geometry().height();
  ASSERT_FALSE(plat::qt::QtPanels::compositing());
  auto turn = [] {
    for (int i = 0; i < 10; ++i) {
      QCoreApplication::processEvents();
      usleep(20000);
    }
  };
  int draws = 0;
  auto panel = panels.make({.level = 101});
  panel->setFrame({100, h - 100 - 100, 100, 100});
  panel->setContent(std::make_shared<CountedDisc>(draws));
  panel->setAlpha(0.2);
  panel->orderFront();
  turn();
  EXPECT_EQ(draws, 0) << "drawn where it shows nothing";
  for (double alpha : {0.4, 0.6, 0.8, 1.0}) {
    panel->setAlpha(alpha);
    turn();
  }
  EXPECT_TRUE(settle([&] { return at(screen(), 150, 150) == 0xff0000; }))
      << "the disc never showed";
  EXPECT_EQ(draws, 1);
  // A change of what it shows is drawn.
  panel->display();
  turn();
  EXPECT_EQ(draws, 2);
  panel->orderOut();
}

// A panel drawn through its layer tree, casting its shadow only where a compositing manager can
// show it: without one the window is the frame alone, so that no black band shows around it.
TEST_F(PanelsOnX, LayersAndAShadowShowOnARealWindow) {
  plat::host::HostClock clock;
  plat::qt::QtMainLoop main;
  plat::qt::QtPanels panels(clock, main);
  const double h = QGuiApplication::primaryScreen()->geometry().height();
  const QRgb red = 0xff0000, green = 0x00ff00;
  auto panel = panels.make({.level = 101, .hasShadow = true});
  panel->setFrame({300, h - 300 - 100, 200, 100});
  panel->setShadow(plat::PanelShadow{.radius = 3, .offset = {0, 8}, .opacity = 0.8});
  plat::Layer& card = panel->rootLayer().add("card");
  card.setFrame({0, 0, 200, 100});
  card.setBackground(gfx::Rgba::rgb8(255, 0, 0));
  plat::Layer& dot = card.add("dot");
  dot.setFrame({150, 25, 50, 50});
  dot.setBackground(gfx::Rgba::rgb8(0, 255, 0));
  panel->orderFront();
  ASSERT_TRUE(settle([&] { return at(screen(), 320, 350) == red; })) << "the card never showed";
  QImage plain = screen();
  EXPECT_EQ(at(plain, 480, 350), green) << "the sublayer over its parent";
  const QRgb desktop = at(plain, 320, 290);
  EXPECT_EQ(at(plain, 320, 404), desktop) << "no shadow without a compositor";
  // The content size keeps the top left corner.
  panel->setContentSize({100, 100});
  card.setFrame({0, 0, 100, 100});
  ASSERT_TRUE(settle([&] { return at(screen(), 450, 350) == desktop; }));
  EXPECT_EQ(at(screen(), 320, 320), red);
  panel->orderOut();

  if (access("/usr/bin/xcompmgr", X_OK) != 0) GTEST_SKIP() << "xcompmgr is not installed";
  pid_t compositor = server_->spawn({"xcompmgr"});
  ASSERT_TRUE(settle([] { return plat::qt::QtPanels::compositing(); }));
  QRgb under = 0;
  settle([&] {
    under = at(screen(), 350, 405);
    return under != desktop;
  });
  panel->orderFront();
  const bool shown = settle([&] {
    QImage img = screen();
    return at(img, 320, 320) == red && qGray(at(img, 350, 405)) < qGray(under) - 20;
  });
  QImage shadowed = screen();
  shadowed.save(QString::fromStdString(::testing::TempDir() + "vemble-panel-shadow.png"));
  kill(compositor, SIGTERM);
  waitFor(compositor);
  ASSERT_TRUE(shown) << "the shadow never showed below the panel";
  EXPECT_EQ(at(shadowed, 350, 290), under) << "nothing above it (the shadow falls down)";
}

// With several X screens what counts is a compositing manager on the panel's own screen: one on
// another screen cannot blend the panel's pixels, and one on its screen can.
TEST(PanelsOnXScreens, TheCompositorCheckAsksThePanelsOwnScreen) {
  std::unique_ptr<XServer> server = XServer::withScreens(2);
  if (!server) GTEST_SKIP() << "no X server with two screens here";
  ScopedEnv display("DISPLAY", server->display() + ".1");
  ScopedEnv qpa("QT_QPA_PLATFORM", "xcb");
  endQtCore();
  int argc = 1;
  char name[] = "test_x11";
  char* argv[] = {name, nullptr};
  auto app = std::make_unique<QApplication>(argc, argv);
  {
    plat::host::HostClock clock;
    plat::qt::QtMainLoop main;
    plat::qt::QtPanels panels(clock, main);
    auto panel = panels.make({.level = 101});
    panel->setFrame({10, 10, 100, 100});
    const auto window = static_cast<xcb_window_t>(panel->number());

    xcb_connection_t* c = xcb_connect(server->display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    std::vector<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
      roots.push_back(it.data->root);
    ASSERT_EQ(roots.size(), 2u);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->root, roots[1]) << "the panel lives on the screen the display names";
    std::free(tree);
    // Takes a screen's selection as a compositing manager does.
    auto own = [&](int screen) {
      const xcb_window_t owner = xcb_generate_id(c);
      xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, roots[static_cast<size_t>(screen)], 0, 0, 1,
                        1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
      const std::string atomName = "_NET_WM_CM_S" + std::to_string(screen);
      xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
          c, xcb_intern_atom(c, 0, static_cast<uint16_t>(atomName.size()), atomName.c_str()),
          nullptr);
      ASSERT_NE(atom, nullptr);
      xcb_set_selection_owner(c, owner, atom->atom, XCB_CURRENT_TIME);
      std::free(atom);
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };

    EXPECT_FALSE(plat::qt::QtPanels::compositing(panel->number()));
    own(0);
    EXPECT_FALSE(plat::qt::QtPanels::compositing(panel->number())) << "another screen's manager";
    EXPECT_FALSE(plat::qt::QtPanels::compositing()) << "the display names screen 1";
    own(1);
    EXPECT_TRUE(plat::qt::QtPanels::compositing(panel->number()));
    EXPECT_TRUE(plat::qt::QtPanels::compositing());
    // The selections end with their owner's connection.
    xcb_disconnect(c);
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
      gone = !plat::qt::QtPanels::compositing(panel->number());
      if (!gone) usleep(10000);
    }
    EXPECT_TRUE(gone);
  }
  app.reset();
}

}  // namespace
}  // namespace vemble::test

namespace vemble::test {
namespace {

class Plate final : public gfx::View {
 public:
  void draw(gfx::Canvas& c, double) const override {
    c.fill(gfx::Path::ofRect({0, 0, 300, 72}), gfx::Rgba::rgb8(240, 240, 240));
  }
  Size idealSize(double) const override { return {300, 72}; }
};

// A panel that can become key takes the keyboard without a window manager's help: typed text
// lands in its field, Return reaches its owner, and another window taking the focus resigns it.
TEST_F(PanelsOnX, AKeyPanelsFieldTakesTypedTextReturnAndTheLossOfFocus) {
  plat::host::HostClock clock;
  plat::qt::QtMainLoop main;
  plat::qt::QtPanels panels(clock, main);
  const double h = QGuiApplication::primaryScreen()->geometry().height();
  auto panel = panels.make({.level = 101, .ignoresMouse = false, .canBecomeKey = true});
  std::vector<plat::FieldKey> keys;
  int resigned = 0;
  panel->addTextField({.frame = {60, 14, 222, 20}, .placeholder = "Workspace name"},
                      [&](plat::FieldKey k) { keys.push_back(k); });
  plat::Token resign = panel->onResignKey([&] { ++resigned; });
  panel->setFrame({100, h - 100 - 72, 300, 72});
  panel->setContent(std::make_shared<Plate>());
  panel->setFieldText("Old name");
  panel->makeKey();
  panel->focusField(true);
  ASSERT_TRUE(settle([&] { return panel->isKey(); })) << "the panel never took the keyboard";

  waitFor(server_->spawn({"xdotool", "type", "--delay", "20", "Mail"}));
  ASSERT_TRUE(settle([&] { return panel->fieldText() == "Mail"; }))
      << "the field holds " << panel->fieldText();
  waitFor(server_->spawn({"xdotool", "key", "Return"}));
  ASSERT_TRUE(settle([&] { return !keys.empty(); }));
  EXPECT_EQ(keys, std::vector<plat::FieldKey>{plat::FieldKey::submit});

  QWidget other;
  other.setGeometry(600, 400, 200, 150);
  other.show();
  other.activateWindow();
  EXPECT_TRUE(settle([&] { return resigned > 0; })) << "the panel never heard it lost the keys";
  EXPECT_FALSE(panel->isKey());
}

// Bringing the program forward, as it does to keep the keyboard with its focus sink on an empty
// workspace, gives the keyboard to none of its panels: not to a key panel that did not ask for it,
// nor to one that never takes it (the switch card).
TEST_F(PanelsOnX, BringingTheProgramForwardGivesNoPanelTheKeyboard) {
  plat::host::HostClock clock;
  plat::qt::QtMainLoop main;
  plat::qt::QtPanels panels(clock, main);
  XTruth truth(server_->display());
  ASSERT_TRUE(truth.ok());
  const double h = QGuiApplication::primaryScreen()->geometry().height();
  auto key = panels.make({.level = 101, .ignoresMouse = false, .canBecomeKey = true});
  auto card = panels.make({.level = 101, .ignoresMouse = true, .canBecomeKey = false});
  double y = h - 300;
  for (plat::Panel* p : {key.get(), card.get()}) {
    p->setFrame({100, y, 300, 72});
    p->setContent(std::make_shared<Plate>());
    p->orderFront();
    y += 100;
  }
  ASSERT_TRUE(settle([&] { return key->visible() && card->visible(); }));

  plat::host::HostSelfApp self(main);
  self.activate(true);
  // Nothing to wait for: a while for a wrong activation to land.
  for (int i = 0; i < 25; ++i) {
    QCoreApplication::processEvents();
    usleep(20000);
  }
  EXPECT_FALSE(key->isKey());
  EXPECT_FALSE(card->isKey());
  const xcb_window_t focus = truth.inputFocus();
  EXPECT_NE(focus, static_cast<xcb_window_t>(key->number()));
  EXPECT_NE(focus, static_cast<xcb_window_t>(card->number()));
}

}  // namespace
}  // namespace vemble::test
