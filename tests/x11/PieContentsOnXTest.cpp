// What the pies hold on a real X desktop (Xvfb and openbox) with stock clients, used the way a
// user does: the real `vemble` program opens a pie at the pointer, xdotool moves the pointer onto
// an item and presses keys or types, and the X server's own answers (where the windows are, what
// the screen shows, which window has the keyboard) tell what happened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>

#include "pie/core/PieGeometry.h"
#include "workspaces/SessionRecords.h"
#include "x11/OnXFixtures.h"
#include "x11/WindowMaker.h"

namespace vemble::test::piecontents {
namespace {

// The program on the shared X server, the pointer in the middle of the screen where the pies open.
class PieContentsOnX : public PiesOnX {
 protected:
  // The workspaces' names in the session the program stored, in their order.
  std::vector<std::string> storedNames() {
    std::optional<Session> session = savedSession();
    std::vector<std::string> names;
    if (session)
      for (const Workspace& w : session->workspaces) names.push_back(w.name);
    return names;
  }
};

// Pixels of the box `half` around `at` whose colour is far from `body`.
int unlike(const QImage& image, QPoint at, QRgb body, int half = 10) {
  int n = 0;
  for (int y = at.y() - half; y <= at.y() + half; ++y)
    for (int x = at.x() - half; x <= at.x() + half; ++x) {
      QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(body)) + std::abs(qGreen(p) - qGreen(body)) +
              std::abs(qBlue(p) - qBlue(body)) >
          60)
        ++n;
    }
  return n;
}

// Pixels of the box `half` around `at` that are clearly blue.
int bluish(const QImage& image, QPoint at, int half = 14) {
  int n = 0;
  for (int y = at.y() - half; y <= at.y() + half; ++y)
    for (int x = at.x() - half; x <= at.x() + half; ++x) {
      QRgb p = image.pixel(x, y);
      if (qBlue(p) > qRed(p) + 50 && qBlue(p) > qGreen(p) + 50) ++n;
    }
  return n;
}

// Pixels of the box `half` around `at` that are clearly orange.
int orange(const QImage& image, QPoint at, int half = 14) {
  int n = 0;
  for (int y = at.y() - half; y <= at.y() + half; ++y)
    for (int x = at.x() - half; x <= at.x() + half; ++x) {
      QRgb p = image.pixel(x, y);
      if (qRed(p) > 200 && qGreen(p) > 50 && qGreen(p) < 150 && qBlue(p) < 60) ++n;
    }
  return n;
}

// Three workspaces, a terminal in each: the pie's items are the workspaces in their order, and
// picking one (pointed at, the pie's key let go) brings its terminal on screen and takes the others
// away; the
// "+" makes a blank workspace.
TEST_F(PieContentsOnX, TheWorkspacePieListsTheRealWorkspacesAndAPickSwitches) {
  const auto mainTerm = term("pies-main", 80, 80);
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launchTourSeen();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {mainTerm}));
  const auto twoTerm = term("pies-two", 900, 80);
  command("vemble://new?name=Three");
  ASSERT_TRUE(switched({}, {mainTerm, twoTerm}));
  const auto threeTerm = term("pies-three", 80, 600);
  settle();
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({mainTerm}, {twoTerm, threeTerm}));
  settle();

  const std::vector<xcb_window_t> terms = {mainTerm, twoTerm, threeTerm};
  // Picked out of order, so that a pie listing them in any other order, or more or fewer of them,
  // brings the wrong terminal.
  for (int target : {2, 1, 0, 1}) {
    const QImage before = still();
    const QImage open = holdPie("workspace", before);
    save(open, "pies-workspace-" + std::to_string(target));
    pick(slot(target, 3));
    std::vector<xcb_window_t> off;
    for (int i = 0; i < 3; ++i)
      if (i != target) off.push_back(terms[static_cast<size_t>(i)]);
    ASSERT_TRUE(switched({terms[static_cast<size_t>(target)]}, off))
        << "the pie's item " << target + 1 << " did not switch to its workspace";
    settle();
  }

  // The "+" in the gap makes a blank workspace and goes there.
  const QImage before = still();
  holdPie("workspace", before);
  const double a = RingLayout::of(1.1, std::nullopt, 3, 4, 400).gapAngle(0);
  const double r = PieDims::kMiddle * 1.1;
  pick(QPoint(kX + static_cast<int>(std::lround(r * std::cos(a))),
              kY - static_cast<int>(std::lround(r * std::sin(a)))));
  EXPECT_TRUE(switched({}, terms)) << "the new workspace is not blank";
  EXPECT_TRUE(waitUntil([&] { return storedNames().size() == 4; }))
      << ::testing::PrintToString(storedNames());
  quit(vemble);
}

// The application pie on a workspace with a terminal (its icon named by the system's desktop entry
// and found in the user's icon theme) and a client that publishes its own icon, while another
// application waits on a second workspace: two items, each drawn with its own icon, none for the
// other workspace's application; picking the terminal's item brings it forward.
TEST_F(PieContentsOnX, TheAppPieShowsTheClientsOfTheActiveWorkspaceWithTheirIcons) {
  // xterm's entry names the icon "mini.xterm"; the user's theme has it as an orange square.
  const std::string icons = folder_ + "/data/icons/hicolor/48x48/apps";
  std::filesystem::create_directories(icons);
  QImage square(48, 48, QImage::Format_ARGB32);
  square.fill(QColor(255, 94, 0));
  ASSERT_TRUE(square.save(QString::fromStdString(icons + "/mini.xterm.png"), "PNG"));

  const auto logo =
      client({"xlogo", "-title", "pies-logo", "-geometry", "200x200+1100+600"}, "pies-logo");
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launchTourSeen();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Work");
  ASSERT_TRUE(switched({}, {logo}));
  const auto xterm = term("pies-term", 60, 60);
  makers_.push_back(std::make_unique<WindowMaker>(*server_, *truth_));
  WindowMaker& maker = *makers_.back();
  ASSERT_TRUE(maker.ok());
  auto own = maker.open("pies-own-icon", {900, 60, 300, 200});
  ASSERT_TRUE(own);
  maker.setIcons("pies-own-icon");
  truth_->activate(*own);
  settle();
  settle();

  const QImage before = still();
  const QImage open = holdPie("app", before);
  save(open, "pies-app");
  // The ring's body where no item is: the top of a ring of two.
  const QPoint top(kX, kY - static_cast<int>(std::lround(PieDims::kMiddle * 1.1)));
  const QRgb body = open.pixel(top);
  EXPECT_NE(body, before.pixel(top)) << "the ring does not show at the pointer";
  EXPECT_LT(unlike(open, top, body), 20) << "an item sits at the top: more than two applications";
  const QPoint first = slot(0, 2), second = slot(1, 2);
  // The client's own picture (blue at half strength) on one of them, the terminal's on the other.
  const bool ownFirst = bluish(open, first) > bluish(open, second);
  const QPoint ownAt = ownFirst ? first : second, termAt = ownFirst ? second : first;
  EXPECT_GT(bluish(open, ownAt), 100) << "the client's own icon is not drawn";
  EXPECT_GT(orange(open, termAt), 100) << "the terminal's icon is not drawn";
  EXPECT_LT(orange(open, ownAt), 10);
  ASSERT_FALSE(HasFailure());

  pick(termAt);
  EXPECT_TRUE(waitUntil([&] {
    const xcb_window_t focus = truth_->inputFocus();
    auto f = truth_->client(focus), t = truth_->client(xterm);
    return focus == xterm || (f && t && f->x == t->x && f->y == t->y);
  })) << "the terminal did not come forward";
  EXPECT_TRUE(onScreen(xterm));
  EXPECT_FALSE(onScreen(logo)) << "the pick switched away";
  quit(vemble);
}

// The rename card on a workspace item: Return on the hovered item opens it, the name typed with
// xdotool replaces the old one, and the program finds the workspace by its new name from then on,
// and keeps it in its stored settings.
TEST_F(PieContentsOnX, TheRenameCardTakesTypedTextAndTheNewNameIsStored) {
  const auto mainTerm = term("rename-main", 80, 80);
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launchTourSeen();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Draft");
  ASSERT_TRUE(switched({}, {mainTerm}));
  const auto draftTerm = term("rename-draft", 900, 80);
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({mainTerm}, {draftTerm}));
  settle();

  const QImage before = still();
  openPie("workspace", before);
  point(slot(1, 2));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  // The card comes up with the keyboard's focus in its field, as the user waits to see.
  ASSERT_TRUE(waitUntil([&] {
    auto focused = truth_->client(truth_->inputFocus());
    return focused && focused->w == 300 && focused->h == 72;
  })) << "the rename card did not take the keyboard";
  save(shot(), "pies-rename-card");
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "Garden"}));
  save(shot(), "pies-rename-typed");
  ASSERT_TRUE(xdotool({"key", "Return"}));
  settle();

  // Nothing switched: the card renames only.
  EXPECT_TRUE(onScreen(mainTerm));
  const std::vector<std::string> renamed = {"Main", "Garden"};
  EXPECT_TRUE(waitUntil([&] { return storedNames() == renamed; }))
      << "the new name was not stored: " << ::testing::PrintToString(storedNames());
  command("vemble://switch?name=Garden");
  EXPECT_TRUE(switched({draftTerm}, {mainTerm})) << "no workspace named Garden";
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({mainTerm}, {draftTerm}));
  command("vemble://switch?name=Draft");
  settle();
  EXPECT_TRUE(onScreen(mainTerm)) << "the old name still finds the workspace";
  quit(vemble);
}

}  // namespace
}  // namespace vemble::test::piecontents
