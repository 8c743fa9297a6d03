// An open pie takes the press that picks on a real X desktop (Xvfb and openbox): the real `vemble`
// program opens pies one after another through its URL scheme, xdotool points at an item and
// clicks it or presses Space, and the switch the pick makes (a terminal on screen, the others
// away) tells that the press reached the pie, every time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QImage>

#include "x11/OnXFixtures.h"

namespace vemble::test::piepress {
namespace {

// The program on the shared X server, the pointer in the middle of the screen where the pies open.
class PiePressOnX : public PiesOnX {};

// Three workspaces, a terminal in each; the workspace pie, opened over and over and left open,
// picks the item pointed at by the press. A press lost by the pie leaves it open and the desktop
// where it was, which the next round's switch tells apart from a pick.
struct Press {
  const char* name;
  std::vector<std::string> xdotool;
};

TEST_F(PiePressOnX, EveryPressOnAnOpenPiePicksTheItemPointedAt) {
  const auto mainTerm = term("press-main", 80, 80);
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launchTourSeen();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {mainTerm}));
  const auto twoTerm = term("press-two", 900, 80);
  settle();
  command("vemble://switch?name=Main");
  ASSERT_TRUE(switched({mainTerm}, {twoTerm}));
  settle();

  const std::vector<xcb_window_t> terms = {mainTerm, twoTerm};
  // Each round picks the workspace not shown, so each pick must switch.
  int shown = 0;
  for (const Press& press : {Press{"click", {"click", "1"}}, Press{"Space", {"key", "space"}}})
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(std::string(press.name) + ", round " + std::to_string(round));
      const int target = 1 - shown;
      const QImage before = still();
      openPie("workspace", before);
      point(slot(target, 2));
      ASSERT_TRUE(xdotool(press.xdotool));
      ASSERT_TRUE(
          switched({terms[static_cast<size_t>(target)]}, {terms[static_cast<size_t>(shown)]}))
          << "the " << press.name << " on workspace " << target << " was lost";
      shown = target;
      ASSERT_TRUE(xdotool({"mousemove", std::to_string(kX), std::to_string(kY)}));
      settle();
    }
  quit(vemble);
}

}  // namespace
}  // namespace vemble::test::piepress
